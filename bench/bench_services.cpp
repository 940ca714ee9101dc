// The reference services against a bare Boost.Beast server that answers the
// same bytes, measured in the same run with the rounds of the two
// interleaved (the median of the rounds' ratios), and under load:
//   catalogue_list_ratio   a page of 16 stores nearest first
//                          (getEventStoreListByMainCategory)
//   resync_1000_ratio      a re-sync of 1,000 unchanged point cards
//                          (syncPointCards)
//   loaded_p99_ms          the 99th percentile of eight clients' list
//                          requests while 1,000 kept connections rest and
//                          24 sockets send a byte of a head now and then
//   loaded_rss_mb          the services' resident memory at that load
//   idle_rss_mb            the same before the load
//   catalogue_list_N_ratio the first ratio with N stores in the catalogue
//   *_cpu_ratio            the two ratios above in processor time instead
//                          of elapsed time (the bare server's serving threads
//                          against all the services' threads): on a machine
//                          shared with other work, the figures that hold still
//
//   bench_services [path/to/loyalty-server]     (or LOYALTY_SERVER in the environment)

#include "BenchHttp.h"
#include "Crypto.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <QDir>
#include <ctime>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using BenchHttp::Client;
using BenchHttp::Exchange;
using BenchHttp::fail;
using BenchHttp::kCompanyKey;
using BenchHttp::kForm;
using BenchHttp::kSkey;

std::string post(int port, const Exchange &exchange)
{
    Client client(port);
    return client.post(exchange);
}

// Seconds for `count` requests on one kept connection.
double timeRequests(int port, const Exchange &exchange, int count, const std::string &expected)
{
    Client client(port);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        if (client.post(exchange).size() != expected.size())
            fail("unexpected answer for " + exchange.path);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of every thread of a process so far, in seconds.
double processCpu(qint64 pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

// Processor time the bare server's serving threads have used, in nanoseconds.
std::atomic<long long> bareCpuNs{0};

struct Ratios
{
    double elapsed = 0;
    double cpu = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The ratio of the services' rate to the bare server's: the median of the
// rounds' ratios, each round timing both one after the other, so a moment of
// load elsewhere on the machine moves one round, not the figure.
Ratios ratio(int servicePort, qint64 servicePid, int barePort, const std::function<Exchange()> &make,
             const std::string &expected, int count, int rounds)
{
    std::vector<double> elapsed;
    std::vector<double> cpu;
    for (int round = 0; round < rounds; ++round) {
        const Exchange exchange = make(); // a fresh pass key each round
        const double serviceCpuBefore = processCpu(servicePid);
        const double service = timeRequests(servicePort, exchange, count, expected);
        const double serviceCpu = processCpu(servicePid) - serviceCpuBefore;
        const long long bareBefore = bareCpuNs;
        const double bare = timeRequests(barePort, exchange, count, expected);
        const double bareCpu = double(bareCpuNs - bareBefore) / 1e9;
        elapsed.push_back(bare / service);
        cpu.push_back(bareCpu / serviceCpu);
    }
    return {median(elapsed), median(cpu)};
}

long long threadCpuNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The bare server: Beast's parser and serializer, a thread per connection,
// the same bytes for the same paths, nothing else.
class BareServer
{
public:
    BareServer(std::string listAnswer, std::string syncAnswer)
        : m_list(std::move(listAnswer)), m_sync(std::move(syncAnswer)), m_acceptor(m_io)
    {
        const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        m_acceptor.open(endpoint.protocol());
        m_acceptor.bind(endpoint);
        m_acceptor.listen();
        m_thread = std::thread([this] { acceptLoop(); });
    }
    ~BareServer()
    {
        m_stopping = true;
        boost::system::error_code ignored;
        Client wake(port()); // the accept loop sees the flag
        m_acceptor.close(ignored);
        m_thread.join();
        for (auto &connection : m_connections) // their clients are gone: each ends at its next read
            connection.join();
    }
    int port() const { return m_acceptor.local_endpoint().port(); }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            boost::system::error_code ec;
            tcp::socket socket(m_io);
            m_acceptor.accept(socket, ec);
            if (ec || m_stopping)
                return;
            m_connections.emplace_back([this, socket = std::move(socket)]() mutable { serve(std::move(socket)); });
        }
    }
    void serve(tcp::socket socket)
    {
        socket.set_option(tcp::no_delay(true));
        boost::beast::flat_buffer buffer;
        boost::system::error_code ec;
        long long start = threadCpuNs();
        while (true) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(4 * 1024 * 1024);
            bareCpuNs += threadCpuNs() - start;
            http::read_header(socket, buffer, parser, ec); // waiting for the client is not serving
            start = threadCpuNs();
            if (!ec)
                http::read(socket, buffer, parser, ec);
            if (ec)
                return;
            http::response<http::string_body> response{http::status::ok, 11};
            response.set(http::field::content_type, "application/json; charset=utf-8");
            response.body() = parser.get().target().find("syncPointCards") != boost::beast::string_view::npos ? m_sync : m_list;
            response.keep_alive(parser.get().keep_alive());
            response.prepare_payload();
            http::write(socket, response, ec);
            if (ec || !response.keep_alive()) {
                bareCpuNs += threadCpuNs() - start;
                return;
            }
        }
    }

    const std::string m_list;
    const std::string m_sync;
    asio::io_context m_io;
    tcp::acceptor m_acceptor;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    std::vector<std::thread> m_connections;
};

std::string syncPath(std::int64_t member)
{
    return "/MerchantApps/service/thirdParty/syncPointCards/" + std::to_string(member) + "/" + kCompanyKey + "/"
        + Crypto::passKeyFor(Crypto::nowMs());
}

double rssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Eight clients' request times (ms) while many connections rest and a few drip.
std::vector<double> loadedLatencies(int port, const Exchange &list, const std::string &expected, qint64 pid,
                                    double &rss)
{
    asio::io_context io;
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    const std::string head = "GET /catalogue/getBannerList.json?SKEY=" + kSkey + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // 1,000 kept connections: one request each, then they rest.
    std::vector<std::unique_ptr<tcp::socket>> idle;
    for (int i = 0; i < 1000; ++i) {
        auto socket = std::make_unique<tcp::socket>(io);
        socket->connect(endpoint);
        asio::write(*socket, asio::buffer(head));
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> answer;
        http::read(*socket, buffer, answer);
        idle.push_back(std::move(socket));
    }
    // 24 slow sockets: a byte of a head every 200 ms, never the whole of it.
    std::vector<std::unique_ptr<tcp::socket>> slow;
    for (int i = 0; i < 24; ++i) {
        slow.push_back(std::make_unique<tcp::socket>(io));
        slow.back()->connect(endpoint);
    }
    std::atomic<bool> measuring{true};
    std::thread drip([&] {
        for (std::size_t at = 0; measuring; at = (at + 1) % (head.size() - 4)) {
            for (auto &socket : slow) {
                boost::system::error_code ignored;
                asio::write(*socket, asio::buffer(head.data() + at, 1), ignored);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<std::vector<double>> times(8);
    std::vector<std::thread> clients;
    for (auto &mine : times)
        clients.emplace_back([&, out = &mine] {
            Client client(port);
            for (int i = 0; i < 250; ++i) {
                const auto start = Clock::now();
                if (client.post(list).size() != expected.size())
                    fail("unexpected answer under load");
                out->push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        });
    for (auto &client : clients)
        client.join();
    rss = rssMb(pid);
    measuring = false;
    drip.join();
    std::vector<double> all;
    for (const auto &mine : times)
        all.insert(all.end(), mine.begin(), mine.end());
    return all;
}

// The services on a data folder of their own, started and read for their ports.
struct Services
{
    QProcess process;
    int loyaltyPort = 0;
    int cataloguePort = 0;

    void start(const QString &serverPath, const QString &dataDir)
    {
        process.setStandardErrorFile(QProcess::nullDevice());
        // Resting and dripping connections are kept for the whole run.
        process.start(serverPath, {QStringLiteral("--data-dir"), dataDir, QStringLiteral("--loyalty-port"),
                                   QStringLiteral("0"), QStringLiteral("--catalogue-port"), QStringLiteral("0"),
                                   QStringLiteral("--idle-timeout-ms"), QStringLiteral("600000"),
                                   QStringLiteral("--request-timeout-ms"), QStringLiteral("600000")});
        if (!process.waitForStarted(10000) || !process.waitForReadyRead(120000))
            fail("the services did not start");
        const auto match = QRegularExpression(QStringLiteral("listening loyalty=(\\d+) catalogue=(\\d+)"))
                               .match(QString::fromUtf8(process.readLine()));
        if (!match.hasMatch())
            fail("no listening line");
        loyaltyPort = match.captured(1).toInt();
        cataloguePort = match.captured(2).toInt();
    }
    void stop()
    {
        process.terminate();
        if (!process.waitForFinished(30000))
            process.kill();
        process.waitForFinished(10000);
    }
    ~Services()
    {
        if (process.state() != QProcess::NotRunning)
            stop();
    }
};

// Copies of the demo's first store, spread over the city, up to `total` stores.
void addStores(const QString &dataDir, int total)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QDir(dataDir).filePath(QStringLiteral("loyalty-server.db")).toUtf8();
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK)
        fail("cannot open the services' database");
    const char *copy =
        "INSERT INTO stores (storeID, merchantId, mainCategoryID, subCategoryID, isVip, lat, lon, searchText, doc,"
        " reservable, openMinute, closeMinute, restWeekdays, seats)"
        " SELECT ?1, merchantId, mainCategoryID, subCategoryID, isVip, ?2, ?3, searchText,"
        " json_set(doc, '$.storeID', ?1, '$.lat', ?2, '$.lon', ?3), reservable, openMinute, closeMinute,"
        " restWeekdays, seats FROM stores WHERE storeID = (SELECT MIN(storeID) FROM stores)";
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, copy, -1, &insert, nullptr) != SQLITE_OK)
        fail(std::string("cannot add stores: ") + sqlite3_errmsg(db));
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM stores", -1, &count, nullptr);
    sqlite3_step(count);
    const int existing = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    std::srand(20261213);
    for (int i = existing; i < total; ++i) {
        sqlite3_bind_int64(insert, 1, 1000000 + i);
        sqlite3_bind_double(insert, 2, 31.0 + 0.5 * std::rand() / RAND_MAX);
        sqlite3_bind_double(insert, 3, 121.2 + 0.6 * std::rand() / RAND_MAX);
        if (sqlite3_step(insert) != SQLITE_DONE)
            fail(std::string("cannot add a store: ") + sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("cannot commit the stores");
    sqlite3_close(db);
}

const Exchange kList{"/catalogue/getEventStoreListByMainCategory.json",
                     "SKEY=" + kSkey + "&mainCategoryID=0&subCategoryID=0&baseLat=31.2304&baseLon=121.4737"
                                       "&startIndex=0&endIndex=15",
                     kForm};

// The list's ratio with `stores` stores in the catalogue.
double listRatioWith(const QString &serverPath, int stores)
{
    QTemporaryDir data;
    {
        Services seeding; // the first start writes the demo data
        seeding.start(serverPath, data.path());
    }
    addStores(data.path(), stores);
    Services services;
    services.start(serverPath, data.path());
    const std::string answer = post(services.cataloguePort, kList);
    BareServer bare(answer, answer);
    return ratio(services.cataloguePort, services.process.processId(), bare.port(), [] { return kList; }, answer,
                 300, 9)
        .elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString serverPath = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("LOYALTY_SERVER");
    if (serverPath.isEmpty())
        fail("give the loyalty-server path as the first argument or in LOYALTY_SERVER");
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    QTemporaryDir data;
    Services services;
    services.start(serverPath, data.path());
    QProcess &server = services.process;
    const int loyaltyPort = services.loyaltyPort;
    const int cataloguePort = services.cataloguePort;

    // The member whose cards are synchronised, mapped as the phone does.
    const auto login = nlohmann::json::parse(
        post(cataloguePort, {"/catalogue/memberLogin.json", "SKEY=" + kSkey + "&account=demo&password=demo123", kForm}));
    const std::string outer = login.value("memberID", std::string());
    const std::int64_t member = std::stoll(post(
        loyaltyPort, {"/MerchantApps/service/thirdParty/mapMemberId/" + kCompanyKey + "/" + Crypto::passKeyFor(Crypto::nowMs()),
                      "outerMemberId=" + outer + "&account=demo", kForm}));
    nlohmann::json cards = nlohmann::json::array();
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        // As the phone uploads them: every value a text.
        cards.push_back({{"cardKey", "bench-card-" + n}, {"name", "Noodle stamp card"},
                         {"memberId", std::to_string(member)}, {"member", "demo"}, {"eventId", "1"},
                         {"point", std::to_string(i % 10)}, {"isUsed", "0"}, {"isDeleted", "0"},
                         {"merchantId", "1001"}, {"lastUpdatedTime", std::to_string(1700000000000LL + i)},
                         {"lastUpdatedUserId", ""}, {"lastUpdatedUser", "Alice"}, {"picture", "card1.png"},
                         {"detailPic", "card1_detail.png"}, {"startTime", "1700000000000"},
                         {"endTime", "1900000000000"}, {"storeName", "Bund Noodle House"},
                         {"brief", "Ten stamps, one bowl free"}, {"detail", "Collect a stamp with every bowl."},
                         {"totalPoints", "10"}, {"storeId", "1"}, {"enableStoreIds", "1"}});
    }
    const std::string upload = cards.dump();
    const Exchange &list = kList;
    const std::string listAnswer = post(cataloguePort, list);
    const std::string syncAnswer = post(loyaltyPort, {syncPath(member), upload, "text/plain"});
    if (nlohmann::json::parse(syncAnswer).size() < 1000)
        fail("the cards were not taken");

    Ratios listRatio;
    Ratios resyncRatio;
    {
        BareServer bare(listAnswer, syncAnswer);
        listRatio = ratio(cataloguePort, server.processId(), bare.port(), [&] { return list; }, listAnswer, 300, 9);
        resyncRatio = ratio(loyaltyPort, server.processId(), bare.port(),
                            [&] { return Exchange{syncPath(member), upload, "text/plain"}; }, syncAnswer, 8, 9);
    }
    const double idleRss = rssMb(server.processId());
    double loadedRss = 0;
    std::vector<double> times = loadedLatencies(cataloguePort, list, listAnswer, server.processId(), loadedRss);
    std::sort(times.begin(), times.end());
    std::printf("catalogue_list_ratio: %.3f\n", listRatio.elapsed);
    std::printf("resync_1000_ratio: %.3f\n", resyncRatio.elapsed);
    std::printf("catalogue_list_cpu_ratio: %.3f\n", listRatio.cpu);
    std::printf("resync_1000_cpu_ratio: %.3f\n", resyncRatio.cpu);
    std::printf("loaded_p99_ms: %.2f\n", times[times.size() * 99 / 100]);
    std::printf("loaded_rss_mb: %.1f\n", loadedRss);
    std::printf("idle_rss_mb: %.1f\n", idleRss);
    services.stop();
    // The same page with many stores in the catalogue.
    for (const int stores : {2000, 100000})
        std::printf("catalogue_list_%d_ratio: %.3f\n", stores, listRatioWith(serverPath, stores));
    return 0;
}
