// The services on PostgreSQL against the same services on SQLite, measured
// in the same run (rounds interleaved, the median of the rounds' ratios):
//   list_pg_sqlite_ratio   time of a catalogue page of 16 stores nearest first
//   sync_pg_sqlite_ratio   time of a sync of 20 point cards, each one newer
//   logs_pg_sqlite_ratio   time of an upload of one new point card log
//                          (above 1: PostgreSQL's request costs more)
// and the throughput of eight clients (a catalogue page, then a log upload,
// in turn) against one PostgreSQL instance and against two on the same
// database:
//   one_instance_rps, two_instances_rps, two_one_ratio, sqlite_rps, cores
// with where the processor time went meanwhile (shares of the sum of the
// services' processes, PostgreSQL's and this program's clients):
//   *_services_cpu_share, *_database_cpu_share, *_clients_cpu_share
//
//   bench_storage [path/to/loyalty-server]   (or LOYALTY_SERVER in the environment)
// The PostgreSQL cluster is LOYALTY_TEST_POSTGRES (./dev.sh test makes one;
// a database of its own is made in it and dropped at the end).

#include "BenchHttp.h"
#include "Crypto.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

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

#include <unistd.h>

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

// Runs one SQL statement through the psql command-line client against a connection address. -X
// skips the user's startup file, so only the given statement runs. Returns true only when psql
// finished within 60 seconds with exit code 0, so a timeout counts as failure.
bool psql(const QString &address, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), address,
                                           QStringLiteral("-c"), sql});
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

// One loyalty-server; stopped when this ends.
class Instance
{
public:
    // Both ports are passed as 0 and read back from the first line the server prints, "listening
    // loyalty=N catalogue=M". Any other first line, or no output within 30 seconds, ends the
    // program through fail. The caller's options are appended after the fixed ones, which is how a
    // --database address is passed.
    Instance(const QString &program, const QStringList &options)
    {
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start(program, QStringList{QStringLiteral("--data-dir"), m_data.path(), QStringLiteral("--loyalty-port"),
                                            QStringLiteral("0"), QStringLiteral("--catalogue-port"), QStringLiteral("0"),
                                            QStringLiteral("--per-address"), QStringLiteral("1000")}
                                    + options);
        if (!m_server.waitForStarted(10000) || !m_server.waitForReadyRead(30000))
            fail("the services did not start");
        const auto match = QRegularExpression(QStringLiteral("listening loyalty=(\\d+) catalogue=(\\d+)"))
                               .match(QString::fromUtf8(m_server.readLine()));
        if (!match.hasMatch())
            fail("no listening line");
        loyalty = match.captured(1).toInt();
        catalogue = match.captured(2).toInt();
    }
    // Terminates the server and waits for it to exit before the members are destroyed. The
    // temporary data folder is therefore removed only after the process using it has stopped.
    ~Instance()
    {
        m_server.terminate();
        m_server.waitForFinished(10000);
    }
    int loyalty = 0;
    int catalogue = 0;
    qint64 pid() const { return m_server.processId(); }

private:
    // Declared before m_server, so the folder exists when the constructor passes its path and is
    // destroyed after the process member.
    QTemporaryDir m_data;
    QProcess m_server;
};

// The key depends on the current time in milliseconds, so each exchange builds its own key when it
// is made rather than sharing one.
std::string passKey()
{
    return Crypto::passKeyFor(Crypto::nowMs());
}

// Asks for sixteen stores, indexes 0 to 15 inclusive, nearest the given point first. The same
// exchange is reused unchanged for every catalogue request.
const Exchange kList{"/catalogue/getEventStoreListByMainCategory.json",
                     "SKEY=" + kSkey + "&mainCategoryID=0&subCategoryID=0&baseLat=31.2304&baseLon=121.4737"
                                       "&startIndex=0&endIndex=15",
                     kForm};

// Maps an outer member id to the server's own member id. The reply body is taken as a decimal
// integer, and std::stoll throws if it is not one.
std::int64_t mapMember(const Instance &at, const std::string &outer)
{
    Client client(at.loyalty);
    return std::stoll(client.post({"/MerchantApps/service/thirdParty/mapMemberId/" + kCompanyKey + "/" + passKey(),
                                   "outerMemberId=" + outer, kForm}));
}

nlohmann::json card(std::int64_t member, const std::string &key, std::int64_t time)
{
    // Every value is sent as a JSON string, including the member id and the time.
    return {{"cardKey", key},           {"name", "Noodle stamp card"},
            {"memberId", std::to_string(member)}, {"eventId", "1"},
            {"merchantId", "1001"},       {"lastUpdatedTime", std::to_string(time)},
            {"totalPoints", "10"},        {"storeId", "1"},
            {"enableStoreIds", "1"},      {"detail", "Collect a stamp with every bowl."}};
}

// Builds twenty cards with keys prefix0 to prefix19, all carrying the same time. Callers pass a
// larger time on each call, so every card in the batch is newer than the stored one.
Exchange cardSync(std::int64_t member, const std::string &prefix, std::int64_t time)
{
    nlohmann::json cards = nlohmann::json::array();
    for (int i = 0; i < 20; ++i)
        cards.push_back(card(member, prefix + std::to_string(i), time));
    return {"/MerchantApps/service/thirdParty/syncPointCards/" + std::to_string(member) + "/" + kCompanyKey + "/"
                + passKey(),
            cards.dump(), "text/plain"};
}

Exchange logUpload(std::int64_t member, const std::string &cardKey, std::int64_t time)
{
    // Builds one log entry for an existing card key. The body is JSON but is sent as text/plain,
    // like the card sync.
    const nlohmann::json log = nlohmann::json::array({{{"cardKey", cardKey},
                                                        {"memberId", std::to_string(member)},
                                                        {"updatedTime", std::to_string(time)},
                                                        {"actionType", "1"},
                                                        {"bPoint", "0"},
                                                        {"aPoint", "1"},
                                                        {"storeId", "1"}}});
    return {"/MerchantApps/service/thirdParty/syncPointCardLogs/" + passKey(), log.dump(), "text/plain"};
}

// Seconds for the exchanges `make` gives, one after the other on one kept connection.
double timed(int port, int count, const std::function<Exchange(int)> &make)
{
    // All exchanges, with their pass keys and JSON bodies, are built before the clock starts, so
    // only the requests and replies are timed.
    std::vector<Exchange> exchanges;
    for (int i = 0; i < count; ++i)
        exchanges.push_back(make(i));
    Client client(port);
    const auto start = Clock::now();
    for (const Exchange &exchange : exchanges)
        client.post(exchange);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Takes the element at size/2 after sorting. With the seven rounds used here, that is index 3,
    // the fourth smallest of seven. An even count would give the upper of the two middle values.
    return values[values.size() / 2];
}

// Processor seconds a process has used (utime + stime of /proc/PID/stat).
double cpuOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process that cannot be read, such as one that has already exited, counts as 0 seconds.
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Cuts after the last ')' because the command name in parentheses may hold spaces. The
    // remaining fields start at the state field (field 3), so indexes 11 and 12 are fields 14 and
    // 15, utime and stime, counted in clock ticks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

// Every PostgreSQL server process on the machine (the cluster's backends).
double databaseCpu()
{
    double total = 0;
    // Only numeric entries of /proc are processes. Each one whose command name is exactly
    // "postgres" is added, whichever cluster it belongs to.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        if (number && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "postgres")
            total += cpuOf(pid);
    }
    return total;
}

// Holds fractions of the summed processor time during one throughput phase. The three add up to 1
// whenever any time was used.
struct Shares
{
    double services = 0;
    double database = 0;
    double clients = 0;
};

// Requests per second of eight clients, each a member of its own, spread
// over the instances' ports in turn, for `seconds`.
double throughput(const std::vector<const Instance *> &instances, const std::string &tag, double seconds,
                  Shares &shares)
{
    constexpr int kClients = 8;
    std::vector<std::int64_t> members;
    // Setup before the timed phase gives each client its own member and one card. The outer id is
    // the tag plus 1 to 8, e.g. "911" for tag "91". The card is keyed tag-card-c at time 1000, so
    // the client's later log uploads refer to a card that exists.
    for (int c = 0; c < kClients; ++c) {
        // Client c uses instance c modulo the count. With two instances, clients 0, 2, 4 and 6 go
        // to the first and clients 1, 3, 5 and 7 to the second.
        const Instance &at = *instances[static_cast<std::size_t>(c) % instances.size()];
        const std::int64_t member = mapMember(at, tag + std::to_string(c + 1));
        Client(at.loyalty).post(Exchange{"/MerchantApps/service/thirdParty/syncPointCards/" + std::to_string(member) + "/"
                                             + kCompanyKey + "/" + passKey(),
                                         nlohmann::json::array({card(member, tag + "-card-" + std::to_string(c), 1000)}).dump(),
                                         "text/plain"});
        members.push_back(member);
    }
    std::atomic<long long> done{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            const Instance &at = *instances[static_cast<std::size_t>(c) % instances.size()];
            Client catalogue(at.catalogue);
            Client loyalty(at.loyalty);
            const std::string cardKey = tag + "-card-" + std::to_string(c);
            // stop is checked only before each pair, so a pair in flight when it is set still
            // finishes and is counted. Log times rise from 1700000000001, so each upload is newer
            // than the client's last.
            for (std::int64_t n = 1; !stop; ++n) {
                catalogue.post(kList);
                loyalty.post(logUpload(members[static_cast<std::size_t>(c)], cardKey, 1700000000000LL + n));
                // Each loop counts two requests: one catalogue page and one log upload.
                done += 2;
            }
        });
    const auto servicesCpu = [&] {
        double total = 0;
        for (const Instance *instance : instances)
            total += cpuOf(instance->pid());
        return total;
    };
    const double servicesBefore = servicesCpu();
    const double databaseBefore = databaseCpu();
    const double clientsBefore = cpuOf(QCoreApplication::applicationPid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto &client : clients)
        client.join();
    // The elapsed time includes joining the threads, which covers the pairs that finish after stop
    // is set.
    const double rate = double(done) / std::chrono::duration<double>(Clock::now() - start).count();
    const double services = servicesCpu() - servicesBefore;
    const double database = databaseCpu() - databaseBefore;
    const double own = cpuOf(QCoreApplication::applicationPid()) - clientsBefore;
    // The floor of 1e-9 keeps the division defined when no processor time was recorded; all three
    // shares then come out as 0.
    const double total = std::max(1e-9, services + database + own);
    shares = {services / total, database / total, own / total};
    return rate;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("LOYALTY_SERVER");
    const QString cluster = qEnvironmentVariable("LOYALTY_TEST_POSTGRES");
    if (program.isEmpty())
        fail("give the path of loyalty-server (or LOYALTY_SERVER)");
    if (cluster.isEmpty())
        fail("LOYALTY_TEST_POSTGRES must name a PostgreSQL cluster (postgresql://...)");
    // The process id keeps the database name distinct between concurrent runs on the same cluster.
    const QString name = QStringLiteral("loyalty_bench_%1").arg(QCoreApplication::applicationPid());
    if (!psql(cluster, QStringLiteral("CREATE DATABASE %1").arg(name)))
        fail("cannot create the database " + name.toStdString());
    QUrl address(cluster);
    // Keeps the cluster's host, user and options but points the path at the new database.
    address.setPath(QLatin1Char('/') + name);
    {
        // The enclosing block ends before the DROP, so all three servers are terminated first, and
        // WITH (FORCE) closes any connections still open. This instance has no --database and uses
        // SQLite in its own data folder, while first and second share the one PostgreSQL database.
        const Instance sqlite(program, {});
        const Instance first(program, {QStringLiteral("--database"), address.toString()});
        const Instance second(program, {QStringLiteral("--database"), address.toString()});

        // Uses the same outer id on both backends; they hold separate data, so the two ids do not
        // clash.
        const std::int64_t sqliteMember = mapMember(sqlite, "900001");
        const std::int64_t pgMember = mapMember(first, "900001");
        // Shared and pre-incremented for every exchange. Each card sync and log upload therefore
        // carries a time strictly greater than any earlier one on either backend, across all
        // rounds.
        std::int64_t clock = 1700000000000LL;
        std::vector<double> list;
        std::vector<double> sync;
        std::vector<double> logs;
        for (int round = 0; round < 7; ++round) {
            // Within each call, SQLite runs first and PostgreSQL second, and the ratio pushed is
            // PostgreSQL's time over SQLite's.
            const auto both = [&](int count, const std::function<Exchange(std::int64_t member, int i)> &make,
                                  std::vector<double> &ratios) {
                const double onSqlite = timed(sqlite.loyalty, count, [&](int i) { return make(sqliteMember, i); });
                const double onPostgres = timed(first.loyalty, count, [&](int i) { return make(pgMember, i); });
                ratios.push_back(onPostgres / onSqlite);
            };
            // The catalogue ratio uses the catalogue ports and 200 identical page requests on each
            // backend, divided in the same order as the others.
            list.push_back(timed(first.catalogue, 200, [](int) { return kList; })
                           / timed(sqlite.catalogue, 200, [](int) { return kList; }));
            both(30, [&](std::int64_t member, int) { return cardSync(member, "bench-", ++clock); }, sync);
            // Uploads go to card bench-0, which the preceding sync call created on both backends
            // for their members.
            both(100, [&](std::int64_t member, int) { return logUpload(member, "bench-0", ++clock); }, logs);
        }
        std::printf("list_pg_sqlite_ratio: %.3f\n", median(list));
        std::printf("sync_pg_sqlite_ratio: %.3f\n", median(sync));
        std::printf("logs_pg_sqlite_ratio: %.3f\n", median(logs));

        Shares oneShares;
        Shares twoShares;
        Shares sqliteShares;
        // Distinct tags give each phase new members, so phases do not reuse each other's cards.
        // Each phase lasts 4 seconds.
        const double one = throughput({&first}, "91", 4.0, oneShares);
        const double two = throughput({&first, &second}, "92", 4.0, twoShares);
        const double embedded = throughput({&sqlite}, "93", 4.0, sqliteShares);
        std::printf("one_instance_rps: %.0f\n", one);
        std::printf("two_instances_rps: %.0f\n", two);
        std::printf("two_one_ratio: %.3f\n", two / one);
        std::printf("sqlite_rps: %.0f\n", embedded);
        const auto print = [](const char *phase, const Shares &s) {
            std::printf("%s_services_cpu_share: %.2f\n%s_database_cpu_share: %.2f\n%s_clients_cpu_share: %.2f\n", phase,
                        s.services, phase, s.database, phase, s.clients);
        };
        print("one_instance", oneShares);
        print("two_instances", twoShares);
        print("sqlite", sqliteShares);
        // hardware_concurrency reports 0 when the count is unknown.
        std::printf("cores: %u\n", std::thread::hardware_concurrency());
        // Flushed before the servers are stopped at the end of the block.
        std::fflush(stdout);
    }
    psql(cluster, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    return 0;
}
