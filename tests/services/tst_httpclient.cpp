/*
 * Drives HttpClient against a local ScriptedHttpServer. It covers how loyalty and catalogue paths
 * are built, URL escaping, how form, query and JSON-array bodies look on the wire, which statuses
 * count as success, how failures and the noInternet message are reported, the four-transfer limit
 * and the shared client instances. Each request goes through sendThrough, whose callbacks fill a
 * shared Outcome that the test polls with QTRY until done. initTestCase points the data folder,
 * loyalty base URL and third-party host at the temporary folder and the server once. init clears
 * the server script, base URL, transfer timeout and test clock before every test, so one test's
 * settings never reach the next.
 */
#include "AppPaths.h"
#include "BuildConfig.h"
#include "Clock.h"
#include "EditionConfig.h"
#include "HttpClient.h"
#include "InnerRequest.h"
#include "LocalChange.h"
#include "OuterRequest.h"
#include "PointCardUtil.h"
#include "SQLiteHelper.h"
#include "SyncEngine.h"
#include "RequestTestSupport.h"
#include "ScriptedHttpServer.h"
#include "Texts.h"
#include "Tools.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace RequestTestSupport;

namespace {

// What the callbacks of one request reported; done tells the waiting QTRY loop that one of the two
// callbacks has run, and body stays empty on failure.
struct Outcome
{
    bool done = false;
    bool ok = false;
    QByteArray body;
    // Set true when the callback ran on the application's own thread; every test that checks it
    // expects answers to arrive there.
    bool onUiThread = false;
};

// Both lambdas capture the shared_ptr, so the Outcome lives on after this function returns and
// until the test has read it. Only one of the two callbacks is expected per request, and each sets
// done last-read fields first.
std::shared_ptr<Outcome> sendThrough(const HttpClient::Client &client, const QByteArray &method,
                                     const QString &path, const HttpClient::Params &params)
{
    auto outcome = std::make_shared<Outcome>();
    client.send(
        method, path, params,
        [outcome](const QByteArray &body) {
            outcome->done = true;
            outcome->ok = true;
            outcome->body = body;
            outcome->onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        },
        [outcome] {
            outcome->done = true;
            outcome->ok = false;
            outcome->onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    return outcome;
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private:
    // Data folder for the whole test case; tests that reset the database singletons reopen it
    // under this path.
    QTemporaryDir m_dir;
    // Answers each request as scripted: from its queue, then a handler, then the default answer.
    ScriptedHttpServer m_server;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.isListening());
        AppPaths::setDataDir(m_dir.path());
        BuildConfig::setLoyaltyBaseUrl(m_server.baseUrl());
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, m_server.baseUrl());
    }

    void init()
    {
        m_server.clear();
        // A default-constructed answer is what any request with nothing enqueued gets, so a test
        // that enqueues nothing still completes.
        m_server.setDefaultAnswer(ScriptedAnswer{});
        BuildConfig::setLoyaltyBaseUrl(m_server.baseUrl());
        // Restored because timeOutFails lowers it to 300 ms and a short timeout would fail slower
        // tests.
        HttpClient::setTransferTimeout(30000);
        // Unsets any test clock, so pass keys again follow the real time.
        Clock::setSource(nullptr);
    }

    void builtInConfiguration()
    {
        // reset brings back the built-in edition values, which these checks expect regardless of
        // what earlier tests set.
        EditionConfig::reset();
        QCOMPARE(EditionConfig::text(u"COMPANY_KEY"_qs), u"GRP-DEMO-7Q2X"_qs);
        QCOMPARE(EditionConfig::text(u"THIRD_PARTY_SERVICE_PATH"_qs), u"catalogue/"_qs);
        QCOMPARE(EditionConfig::text(u"DEFAULT_TAB"_qs), u"0"_qs);
        QVERIFY(!EditionConfig::contains(u"NO_SUCH_KEY"_qs));

        QTemporaryDir dir;
        const QString file = dir.filePath(u"edition.json"_qs);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // A JSON object overrides only the keys it names: SKEY becomes an empty text and
        // COMPANY_KEY "OTHER", while CFBundleIdentifier, absent from the file, keeps its built-in
        // value.
        out.write(R"({"SKEY": "", "COMPANY_KEY": "OTHER"})");
        out.close();
        QVERIFY(EditionConfig::loadFile(file));
        QCOMPARE(EditionConfig::text(u"COMPANY_KEY"_qs), u"OTHER"_qs);
        QCOMPARE(EditionConfig::text(u"SKEY"_qs), QString());
        QCOMPARE(EditionConfig::text(u"CFBundleIdentifier"_qs), u"net.loyalty.demo"_qs); // kept

        // A missing file and a JSON array are both rejected, and a rejected load changes nothing:
        // COMPANY_KEY is still "OTHER" afterwards.
        QVERIFY(!EditionConfig::loadFile(dir.filePath(u"missing.json"_qs)));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("[1, 2]");
        out.close();
        QVERIFY(!EditionConfig::loadFile(file));
        QCOMPARE(EditionConfig::text(u"COMPANY_KEY"_qs), u"OTHER"_qs);

        // reset also drops the THIRD_PARTY_HOST set in initTestCase, so it is set again for the
        // catalogue tests that follow.
        EditionConfig::reset();
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, m_server.baseUrl());
    }

    // Rows feed both overloads of sharedClientByThirdParty, one taking the company-key flag before
    // the URL parameters; the expected list keeps the whole base path as its first entry.
    void loyaltyPaths_data()
    {
        QTest::addColumn<bool>("companyKeyFirst");
        QTest::addColumn<bool>("hasUrlParams");
        QTest::addColumn<QVariantList>("urlParams");
        QTest::addColumn<bool>("companyKey");
        QTest::addColumn<bool>("passKey");
        QTest::addColumn<QStringList>("expected"); // "P" stands for the pass key

        const QString base = u"MerchantApps/service/thirdParty/m"_qs;
        QTest::newRow("base path alone") << false << false << QVariantList() << false << false << QStringList{base};
        // A present but empty parameter list still adds one empty segment, a trailing "/", unlike
        // an absent list in the row above.
        QTest::newRow("empty url parameter list") << false << true << QVariantList() << false << false
                                                  << QStringList{base, QString()};
        QTest::newRow("member id, key, pass key")
            << false << true << QVariantList{qint64(12)} << true << true
            << QStringList{base, u"12"_qs, u"GRP-DEMO-7Q2X"_qs, u"P"_qs};
        // Parameters of mixed types become one segment each, in list order: 1, the key, then "s9".
        QTest::newRow("url parameters joined")
            << false << true << QVariantList{1, u"GRP-DEMO-7Q2X"_qs, u"s9"_qs} << false << true
            << QStringList{base, u"1"_qs, u"GRP-DEMO-7Q2X"_qs, u"s9"_qs, u"P"_qs};
        // The twin overload puts the company key before the member id, so "12" and the key swap
        // places compared with the row above.
        QTest::newRow("twin: company key first")
            << true << true << QVariantList{qint64(12)} << true << true
            << QStringList{base, u"GRP-DEMO-7Q2X"_qs, u"12"_qs, u"P"_qs};
        QTest::newRow("pass key only") << false << false << QVariantList() << false << true
                                       << QStringList{base, u"P"_qs};
    }

    void loyaltyPaths()
    {
        QFETCH(bool, companyKeyFirst);
        QFETCH(bool, hasUrlParams);
        QFETCH(QVariantList, urlParams);
        QFETCH(bool, companyKey);
        QFETCH(bool, passKey);
        QFETCH(QStringList, expected);

        // nullopt and an empty list differ on the wire, so the row's hasUrlParams flag, not the
        // list's emptiness, decides which is passed.
        const std::optional<QVariantList> params = hasUrlParams ? std::optional(urlParams) : std::nullopt;
        const QString path = companyKeyFirst
            ? HttpClient::sharedClientByThirdParty(u"m"_qs, companyKey, params, passKey)
            : HttpClient::sharedClientByThirdParty(u"m"_qs, params, companyKey, passKey);
        // The merchant key flag adds the application identifier where asked.
        QCOMPARE(HttpClient::generatePath(u"m"_qs, std::nullopt, false, true, false),
                 u"MerchantApps/service/thirdParty/m/net.loyalty.demo"_qs);

        // Splitting breaks the base path into its own pieces; rejoining the first four gives, for
        // "MerchantApps/service/thirdParty/m/12/KEY/PK", the list {base, "12", "KEY", "PK"}.
        QStringList segments = path.split(u'/');
        // The base path itself holds "/": glue its pieces back together.
        QCOMPARE(segments.mid(0, 3), (QStringList{u"MerchantApps"_qs, u"service"_qs, u"thirdParty"_qs}));
        segments = QStringList{segments.mid(0, 4).join(u'/')} + segments.mid(4);
        QCOMPARE(segments.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // The pass key changes with time, so "P" is checked by isFreshPassKey rather than by
            // value.
            if (expected[i] == u"P")
                QVERIFY2(isFreshPassKey(segments[i]), qPrintable(segments[i]));
            else
                QCOMPARE(segments[i], expected[i]);
        }
    }

    // With a fake clock, 1700000000200 and 1700000000999 ms give the same key, and 1700000001000 a
    // new one. The expected key is Cipher::encrypt of the time with the milliseconds zeroed,
    // "1700000000000".
    void passKeyFollowsWholeSeconds()
    {
        qint64 now = 1700000000200;
        Clock::setSource([&now] { return now; });
        const auto passKeyOf = [] {
            // The pass key is always the last path segment, so section(-1) picks it out.
            return HttpClient::sharedClientByThirdParty(u"m"_qs, std::nullopt, false, true).section(u'/', -1);
        };
        const QString first = passKeyOf();
        now = 1700000000999;
        QCOMPARE(passKeyOf(), first);
        now = 1700000001000;
        QVERIFY(passKeyOf() != first);
        QCOMPARE(first, Cipher::encrypt(u"1700000000000"_qs));
        // Unset here as well as in init, so nothing that runs after this test sees the frozen
        // clock.
        Clock::setSource(nullptr);
    }

    // The catalogue path is prefix, method name and postfix: "catalogue/" + "getStoreInfo" +
    // ".json"; with both empty only the name is left. The two settings are restored afterwards for
    // later tests.
    void cataloguePath()
    {
        QCOMPARE(HttpClient::pathByKorvani(u"getStoreInfo"_qs), u"catalogue/getStoreInfo.json"_qs);
        EditionConfig::set(u"THIRD_PARTY_SERVICE_PATH"_qs, QString());
        EditionConfig::set(u"THIRD_PARTY_PATH_POSTFIX"_qs, QString());
        QCOMPARE(HttpClient::pathByKorvani(u"getStoreInfo"_qs), u"getStoreInfo"_qs);
        EditionConfig::set(u"THIRD_PARTY_SERVICE_PATH"_qs, u"catalogue/"_qs);
        EditionConfig::set(u"THIRD_PARTY_PATH_POSTFIX"_qs, u".json"_qs);
    }

    void urlEscaping_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("escaped");
        // Every reserved character is percent-encoded with uppercase hex, "%" itself included as
        // %25.
        QTest::newRow("reserved characters") << u"!*'();:@&=+$,/?%#[]"_qs
                                             << u"%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"_qs;
        // Space becomes %20, not "+", and the unreserved "-", "_", "." and "~" stay as they are.
        QTest::newRow("space and unreserved") << u"a b-c_d.e~f"_qs << u"a%20b-c_d.e~f"_qs;
        // Non-ASCII text is encoded as its UTF-8 bytes: é gives two escapes, 中 three.
        QTest::newRow("UTF-8") << u"caf\u00e9 \u4e2d"_qs << u"caf%C3%A9%20%E4%B8%AD"_qs;
        QTest::newRow("empty") << QString() << QString();
    }

    void urlEscaping()
    {
        QFETCH(QString, plain);
        QFETCH(QString, escaped);
        QCOMPARE(HttpClient::URLEncodedString(plain), escaped);
        // Decoding the escaped form must give the plain text back, so each row checks both
        // directions.
        QCOMPARE(HttpClient::URLDecodedString(escaped), plain);
    }

    // An empty contentType column means the request must carry no content-type header at all.
    void formRequestsOnTheWire_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("hasParams");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");

        const QByteArray form = "application/x-www-form-urlencoded; charset=utf-8";
        // The map holds a key with a space, a value full of reserved characters and non-ASCII, a
        // negative integer and a double; QVariantMap sorts by key, so they are sent as a b, n, r.
        const QVariantMap params{{u"a b"_qs, u"x&y=z,\u00e9"_qs}, {u"n"_qs, qint64(-42)}, {u"r"_qs, 39.91}};
        const QByteArray encoded = "a%20b=x%26y%3Dz%2C%C3%A9&n=-42&r=39.91";
        QTest::newRow("POST with parameters") << QByteArray("POST") << u"svc/m"_qs << true << params
                                              << QByteArray("/svc/m") << encoded << form;
        // An empty map still gets the form content type with an empty body, while no map at all
        // sends neither.
        QTest::newRow("POST with an empty map") << QByteArray("POST") << u"svc/m"_qs << true << QVariantMap()
                                                << QByteArray("/svc/m") << QByteArray() << form;
        QTest::newRow("POST with no map") << QByteArray("POST") << u"svc/m"_qs << false << QVariantMap()
                                          << QByteArray("/svc/m") << QByteArray() << QByteArray();
        // GET puts the parameters in the query, after "?" or after "&" when the path already holds
        // a query.
        QTest::newRow("GET appends after ?") << QByteArray("GET") << u"svc/m"_qs << true << params
                                             << QByteArray("/svc/m?" + encoded) << QByteArray() << QByteArray();
        QTest::newRow("GET appends after &") << QByteArray("GET") << u"svc/m?k=1"_qs << true
                                             << QVariantMap{{u"n"_qs, 7}} << QByteArray("/svc/m?k=1&n=7")
                                             << QByteArray() << QByteArray();
        QTest::newRow("DELETE carries the query") << QByteArray("DELETE") << u"svc/m"_qs << true
                                                  << QVariantMap{{u"n"_qs, 7}} << QByteArray("/svc/m?n=7")
                                                  << QByteArray() << QByteArray();
    }

    void formRequestsOnTheWire()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, hasParams);
        QFETCH(QVariantMap, params);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);

        m_server.enqueueBody("answer");
        auto outcome = sendThrough(HttpClient::sharedClient(), method, path,
                                   hasParams ? HttpClient::Params(params) : std::nullopt);
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->ok);
        QVERIFY(outcome->onUiThread);
        QCOMPARE(outcome->body, QByteArray("answer"));
        QCOMPARE(m_server.count(), 1);
        const RecordedRequest &request = m_server.last();
        QCOMPARE(request.method, method);
        QCOMPARE(request.target, target);
        QCOMPARE(request.body, body);
        QCOMPARE(request.header("content-type"), contentType);
    }

    void arrayBodyOnTheWire_data()
    {
        QTest::addColumn<QVariant>("array");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty list") << QVariant::fromValue(QJsonArray()) << QByteArray("[]");
        QTest::newRow("list of maps") << QVariant::fromValue(QJsonArray{QJsonObject{{u"k"_qs, u"1"_qs}}, QJsonObject{}})
                                      << QByteArray(R"([{"k":"1"},{}])");
        QTest::newRow("single map") << QVariant::fromValue(QJsonObject{{u"n"_qs, 5}, {u"t"_qs, u"\u00e9"_qs}})
                                    << QByteArray("{\"n\":5,\"t\":\"\xc3\xa9\"}");
    }

    void arrayBodyOnTheWire()
    {
        QFETCH(QVariant, array);
        QFETCH(QByteArray, body);
        // sharedClient2 sends only the "array" entry, as compact JSON, whether it holds a list or
        // a single object; "other" must not reach the wire.
        const QVariantMap params{{u"array"_qs, array}, {u"other"_qs, u"not sent"_qs}};
        auto outcome = sendThrough(HttpClient::sharedClient2(), "POST", u"svc/up"_qs, params);
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->ok);
        QCOMPARE(m_server.last().method, QByteArray("POST"));
        QCOMPARE(m_server.last().target, QByteArray("/svc/up"));
        QCOMPARE(m_server.last().body, body);
        // Array bodies go out as text/plain, unlike the form client's content type.
        QCOMPARE(m_server.last().header("content-type"), QByteArray("text/plain; charset=utf-8"));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        // The rows expect 200 to 299 to succeed, even with an empty body, and 404 and 500 to fail
        // with no body handed on.
        QTest::newRow("200 with a body") << 200 << QByteArray("[1]") << true;
        QTest::newRow("204 empty body") << 204 << QByteArray() << true;
        QTest::newRow("299") << 299 << QByteArray("x") << true;
        QTest::newRow("404") << 404 << QByteArray("missing") << false;
        QTest::newRow("500") << 500 << QByteArray("broken") << false;
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        m_server.enqueue(status, body);
        auto outcome = sendThrough(HttpClient::sharedClient(), "POST", u"svc/m"_qs, QVariantMap());
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->ok, ok);
        QVERIFY(outcome->onUiThread);
        QCOMPARE(outcome->body, ok ? body : QByteArray());
    }

    // A refused connection must still end in the failure callback, on the application's thread.
    void connectionRefusedFails()
    {
        BuildConfig::setLoyaltyBaseUrl(refusedBaseUrl());
        auto outcome = sendThrough(HttpClient::sharedClient(), "POST", u"svc/m"_qs, QVariantMap());
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->ok);
        QVERIFY(outcome->onUiThread);
    }

    // A request that changes something at the services goes out once: a
    // connection dropped before the answer is a failure, never a second booking.
    void changingRequestsAreNeverResent_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("booking") << 0;
        QTest::newRow("comment") << 1;
        QTest::newRow("card upload") << 2;
    }

    // Every connection is dropped before any answer; one recorded request proves no resend, and
    // each operation's own callback sets failed.
    void changingRequestsAreNeverResent()
    {
        QFETCH(int, operation);
        m_server.setHandler([](const RecordedRequest &) {
            ScriptedAnswer dropped;
            dropped.drop = true;
            return dropped;
        });
        bool failed = false;
        if (operation == 0) {
            Reservation booking;
            booking.storeKey = Field(u"3"_qs);
            booking.requestMember = Field(qint64(12));
            InnerRequest::doReservation(booking, [&failed](qint64 id, std::optional<Reservation>) { failed = id == 0; });
        } else if (operation == 1) {
            OuterRequest::editMemberComment(Field(qint64(12)), Field(qint64(3)), u"Good noodles"_qs, 4, 4, 4, 4,
                                            [&failed](bool ok, std::optional<QString>) { failed = !ok; });
        } else {
            // The card-upload row needs a fresh database and sync engine with zero retry delays,
            // plus one committed change for member 12 so that sync has something to send.
            SQLiteHelper::resetInstance();
            SyncEngine::resetShared();
            SyncEngine::shared().setRetryDelays(0, 0);
            LocalChange change(12, SyncLedger::Kind::PointCards);
            QVERIFY(change.insert(PointCardUtil::emptyPointCard(
                Field(qint64(7)), 12, Field(u"m"_qs), Field(qint64(1)), Field(u"card"_qs), Field(), Field(),
                Field(qint64(0)), Field(qint64(0)), Field(u"store"_qs), Field(), Field(), 10, Field(qint64(0)),
                Field(u"1"_qs))));
            QVERIFY(change.commit());
            SyncEngine::shared().sync(SyncLedger::Kind::PointCards, 12, [&failed](bool ok) { failed = !ok; });
        }
        QTRY_VERIFY(failed);
        QCOMPARE(m_server.count(), 1);
        m_server.setHandler({});
        // The singletons created for the card-upload row are reset again so later tests open their
        // own.
        SyncEngine::resetShared();
        SQLiteHelper::resetInstance();
    }

    void timeOutFails()
    {
        // 300 ms against an answer the server holds: the transfer must give up, fail and leave
        // nothing in flight.
        HttpClient::setTransferTimeout(300);
        m_server.enqueue(ScriptedAnswer{200, "late", {}, true});
        auto outcome = sendThrough(HttpClient::sharedClient(), "POST", u"svc/m"_qs, QVariantMap());
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->ok);
        QCOMPARE(HttpClient::inFlightCount(), 0);
        // Lets the server free the connection it still holds, so it cannot answer a later test's
        // request.
        m_server.releaseOne(ScriptedAnswer{});
    }

    // Only a request of an interactive client that got no answer at all says
    // "noInternet", once for a burst; a refused or oversized answer says nothing.
    void networkFailureSaysNoInternet_data()
    {
        // Client 2 is the catalogue client; its request uses an absolute refused URL because that
        // client's base address is the server.
        QTest::addColumn<int>("client"); // 0 sharedClient, 1 sharedClient2, 2 catalogue
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("messages");
        QTest::newRow("refused, loyalty") << 0 << u"refused"_qs << 1;
        QTest::newRow("refused, uploads") << 1 << u"refused"_qs << 0;
        QTest::newRow("refused, catalogue") << 2 << u"refused"_qs << 1;
        QTest::newRow("status 500") << 0 << u"500"_qs << 0;
        QTest::newRow("answer too large") << 0 << u"huge"_qs << 0;
    }
    void networkFailureSaysNoInternet()
    {
        QFETCH(int, client);
        QFETCH(QString, cause);
        QFETCH(int, messages);
        // Each row starts a burst of its own.
        static qint64 now = 1'000'000'000'000;
        now += 60'000;
        Clock::setSource([] { return now; });
        QStringList shown;
        // Wrapping each key in angle brackets makes the shown text reveal which key was looked up.
        Texts::setLookup([](const QString &key) { return u"<"_qs + key + u'>'; });
        Tools::setMessageHandler([&shown](const QString &, const QString &message) { shown << message; });
        if (cause == u"refused"_qs) {
            BuildConfig::setLoyaltyBaseUrl(refusedBaseUrl());
        } else if (cause == u"500"_qs) {
            m_server.enqueue(500, "broken");
        } else {
            // One byte over kMaxAnswerBytes is the smallest answer that counts as oversized.
            m_server.enqueue(200, QByteArray(int(HttpClient::kMaxAnswerBytes) + 1, 'x'));
        }
        const HttpClient::Client &through = client == 0 ? HttpClient::sharedClient()
            : client == 1                                 ? HttpClient::sharedClient2()
                                                          : HttpClient::sharedClientByKorvani();
        const QString path = client == 2 ? refusedBaseUrl() + u"svc/m"_qs : u"svc/m"_qs;
        QList<std::shared_ptr<Outcome>> outcomes;
        // Refused rows send two requests, so "once for a burst" is checked: two failures, at most
        // one message.
        const int sent = cause == u"refused"_qs ? 2 : 1;
        for (int i = 0; i < sent; ++i)
            outcomes << sendThrough(through, "POST", path, QVariantMap());
        for (const auto &outcome : std::as_const(outcomes)) {
            QTRY_VERIFY(outcome->done);
            QVERIFY(!outcome->ok);
        }
        Tools::setMessageHandler(nullptr);
        Texts::setLookup(nullptr);
        // QStringList(n, text) holds n copies, here zero or one "<noInternet>".
        QCOMPARE(shown, QStringList(messages, u"<noInternet>"_qs));
    }

    // At most four transfers at once across all clients; the rest wait in order.
    void atMostFourInFlight()
    {
        // Every default answer is held, so none of the first four transfers finishes by itself.
        m_server.setDefaultAnswer(ScriptedAnswer{200, {}, {}, true});
        QList<std::shared_ptr<Outcome>> outcomes;
        // Requests alternate between the two clients, so the limit of four is shown to count
        // across clients.
        for (int i = 0; i < 6; ++i) {
            const HttpClient::Client &client = i % 2 ? HttpClient::sharedClient2() : HttpClient::sharedClient();
            outcomes << sendThrough(client, "POST", u"q%1"_qs.arg(i), QVariantMap());
        }
        QTRY_COMPARE(m_server.count(), 4);
        QCOMPARE(HttpClient::inFlightCount(), 4);
        QCOMPARE(HttpClient::queuedCount(), 2);

        // Releasing one held answer with a body completes the first request and lets the fifth
        // out: four in flight, one queued.
        m_server.releaseOne(ScriptedAnswer{200, "first", {}, false});
        QTRY_VERIFY(outcomes[0]->done);
        QCOMPARE(outcomes[0]->body, QByteArray("first"));
        QTRY_COMPARE(m_server.count(), 5);
        QCOMPARE(HttpClient::inFlightCount(), 4);
        QCOMPARE(HttpClient::queuedCount(), 1);
        // Answers go back to immediate before the remaining four are released, so the sixth
        // request finishes at once when it goes out.
        m_server.setDefaultAnswer(ScriptedAnswer{});
        for (int i = 0; i < 4; ++i)
            m_server.releaseOne(ScriptedAnswer{});
        for (const auto &outcome : outcomes)
            QTRY_VERIFY(outcome->done);
        QCOMPARE(m_server.count(), 6);

        QStringList order;
        for (const RecordedRequest &request : m_server.requests())
            order << QString::fromLatin1(request.target);
        // The two that waited left in the order they were sent, q4 before q5.
        QCOMPARE(order.mid(4), (QStringList{u"/q4"_qs, u"/q5"_qs}));
        QCOMPARE(HttpClient::inFlightCount(), 0);
        QCOMPARE(HttpClient::queuedCount(), 0);
    }

    void sharedClients()
    {
        // Each call returns the same instance, which the address comparison proves.
        QCOMPARE(&HttpClient::sharedClient(), &HttpClient::sharedClient());
        QVERIFY(&HttpClient::sharedClient() != &HttpClient::sharedClient2());
        // The loyalty client sends forms, the upload client JSON array bodies.
        QCOMPARE(HttpClient::sharedClient().encoding(), HttpClient::Encoding::Form);
        QCOMPARE(HttpClient::sharedClient2().encoding(), HttpClient::Encoding::ArrayBody);
        QCOMPARE(HttpClient::sharedClient().baseUrl(), QUrl(m_server.baseUrl()));
        QCOMPARE(HttpClient::sharedClientByKorvani().baseUrl(), QUrl(m_server.baseUrl()));
        // The catalogue client keeps the address of its first use.
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, u"http://127.0.0.2:1/"_qs);
        QCOMPARE(HttpClient::sharedClientByKorvani().baseUrl(), QUrl(m_server.baseUrl()));
        QCOMPARE(HttpClient::sharedClientByKorvani().encoding(), HttpClient::Encoding::Form);
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, m_server.baseUrl());
    }

    // The rows expect true for URLs naming a host, with or without a port, and false for an empty
    // text or a scheme with no host.
    void hostTest_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("loopback with port") << u"http://127.0.0.1:18080/"_qs << true;
        QTest::newRow("localhost") << u"http://localhost/"_qs << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("scheme only") << u"http://"_qs << false;
    }

    void hostTest()
    {
        QFETCH(QString, url);
        QFETCH(bool, reachable);
        QCOMPARE(HttpClient::checkNetwork(url), reachable);
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
