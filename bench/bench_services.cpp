// Requests per second of the reference services as a ratio to a minimal
// cpp-httplib server that answers the same bytes, measured in the same run
// with the rounds of the two interleaved (the median of the rounds' ratios):
//   catalogue_list_ratio   a page of 16 stores nearest first
//                          (getEventStoreListByMainCategory)
//   resync_1000_ratio      a re-sync of 1,000 unchanged point cards
//                          (syncPointCards)
//
//   bench_services [path/to/loyalty-server]     (or LOYALTY_SERVER in the environment)

#include "Crypto.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const std::string kCompanyKey = "GRP-DEMO-7Q2X";
const std::string kSkey = "skey-demo-4f9a";
const std::string kForm = "application/x-www-form-urlencoded";

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_services: %s\n", what.c_str());
    std::exit(1);
}

struct Exchange
{
    std::string path;
    std::string body;
    std::string type;
};

// Seconds for `count` requests on one kept connection.
double timeRequests(int port, const Exchange &exchange, int count, const std::string &expected)
{
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto answer = client.Post(exchange.path, exchange.body, exchange.type);
        if (!answer || answer->status != 200 || answer->body.size() != expected.size())
            fail("unexpected answer for " + exchange.path);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The ratio of the services' rate to the minimal server's: the median of the
// rounds' ratios, each round timing both one after the other, so a moment of
// load elsewhere on the machine moves one round, not the figure.
double ratio(int servicePort, int minimalPort, const std::function<Exchange()> &make, const std::string &expected,
             int count, int rounds)
{
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const Exchange exchange = make(); // a fresh pass key each round
        const double service = timeRequests(servicePort, exchange, count, expected);
        const double minimal = timeRequests(minimalPort, exchange, count, expected);
        ratios.push_back(minimal / service);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

std::string post(int port, const std::string &path, const std::string &body, const std::string &type)
{
    httplib::Client client("127.0.0.1", port);
    const auto answer = client.Post(path, body, type);
    if (!answer || answer->status != 200)
        fail("no answer for " + path);
    return answer->body;
}

std::string syncPath(std::int64_t member)
{
    return "/MerchantApps/service/thirdParty/syncPointCards/" + std::to_string(member) + "/" + kCompanyKey + "/"
        + Crypto::passKeyFor(Crypto::nowMs());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString serverPath = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("LOYALTY_SERVER");
    if (serverPath.isEmpty())
        fail("give the loyalty-server path as the first argument or in LOYALTY_SERVER");
    QTemporaryDir data;
    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(serverPath, {QStringLiteral("--data-dir"), data.path(), QStringLiteral("--loyalty-port"),
                              QStringLiteral("0"), QStringLiteral("--catalogue-port"), QStringLiteral("0")});
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(30000))
        fail("the services did not start");
    const auto match = QRegularExpression(QStringLiteral("listening loyalty=(\\d+) catalogue=(\\d+)"))
                           .match(QString::fromUtf8(server.readLine()));
    if (!match.hasMatch())
        fail("no listening line");
    const int loyaltyPort = match.captured(1).toInt();
    const int cataloguePort = match.captured(2).toInt();

    // The member whose cards are synchronised, mapped as the phone does.
    const auto login = nlohmann::json::parse(post(cataloguePort, "/catalogue/memberLogin.json",
                                                  "SKEY=" + kSkey + "&account=demo&password=demo123", kForm));
    const std::string outer = login.value("memberID", std::string());
    const std::int64_t member = std::stoll(post(loyaltyPort,
                                                "/MerchantApps/service/thirdParty/mapMemberId/" + kCompanyKey + "/"
                                                    + Crypto::passKeyFor(Crypto::nowMs()),
                                                "outerMemberId=" + outer + "&account=demo", kForm));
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
    const std::string listForm = "SKEY=" + kSkey
        + "&mainCategoryID=0&subCategoryID=0&baseLat=31.2304&baseLon=121.4737&startIndex=0&endIndex=15";
    const std::string listPath = "/catalogue/getEventStoreListByMainCategory.json";
    const std::string listAnswer = post(cataloguePort, listPath, listForm, kForm);
    const std::string syncAnswer = post(loyaltyPort, syncPath(member), upload, "text/plain");
    if (nlohmann::json::parse(syncAnswer).size() < 1000)
        fail("the cards were not taken");

    // The minimal server: the same bytes for the same requests, nothing else.
    httplib::Server minimal;
    minimal.set_tcp_nodelay(true);
    minimal.set_keep_alive_max_count(100);
    minimal.Post(listPath, [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(listAnswer, "application/json; charset=utf-8");
    });
    minimal.Post(R"(/MerchantApps/service/thirdParty/syncPointCards/.*)",
                 [&](const httplib::Request &, httplib::Response &res) {
                     res.set_content(syncAnswer, "application/json; charset=utf-8");
                 });
    const int minimalPort = minimal.bind_to_any_port("127.0.0.1");
    std::thread minimalThread([&] { minimal.listen_after_bind(); });
    while (!minimal.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const double list = ratio(cataloguePort, minimalPort,
                              [&] { return Exchange{listPath, listForm, kForm}; }, listAnswer, 300, 9);
    const double resync = ratio(loyaltyPort, minimalPort,
                                [&] { return Exchange{syncPath(member), upload, "text/plain"}; }, syncAnswer, 8, 9);
    std::printf("catalogue_list_ratio: %.3f\n", list);
    std::printf("resync_1000_ratio: %.4f\n", resync);

    minimal.stop();
    minimalThread.join();
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
