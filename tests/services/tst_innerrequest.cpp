/*
 * Drives InnerRequest against ScriptedHttpServer with a fresh data folder and database per test.
 * It checks the path and form fields each call sends, how answers of each shape are read, and the
 * point-card and coupon sync rounds built on LocalChange, SyncLedger and SyncEngine. A round
 * uploads the member's logs, then that member's changed records as a JSON array, and stores the
 * answer as that member's rows. Tests check which rows remain, what the ledger still holds, and
 * how changes or fetches overlapping an outstanding round are handled. cleanup waits until no
 * transfer is in flight or queued before resetting the singletons, so a late answer cannot land in
 * the next test's database.
 */
#include "AppPaths.h"
#include "BuildConfig.h"
#include "EditionConfig.h"
#include "HttpClient.h"
#include "InnerRequest.h"
#include "LocalChange.h"
#include "MemberCouponLogs.h"
#include "PointCardLog.h"
#include "RequestTestSupport.h"
#include "SQLiteHelper.h"
#include "ScriptedHttpServer.h"
#include "SyncEngine.h"
#include "UserMgr.h"

#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace RequestTestSupport;

// Waits until no transfer is in flight or queued.
#define WAIT_IDLE() QTRY_COMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0)

namespace {

// The company key every loyalty path in these tests is expected to carry.
const QString kCompanyKey = u"GRP-DEMO-7Q2X"_qs;

// An unused, undeleted card of event 5; only its key, member and point vary between tests.
PointCard card(const QString &key, qint64 memberId, int point)
{
    PointCard c;
    c.cardKey = key;
    c.memberId = memberId;
    c.eventId = qint64(5);
    c.point = point;
    c.isUsed = 0;
    c.isDeleted = 0;
    return c;
}

// No member is set: callers add one where the log must be uploaded, and
// logUploadWithNothingWaitingSendsNothing relies on its absence.
PointCardLog pointLog(const QString &key, int before, int after)
{
    PointCardLog log;
    log.cardKey = key;
    log.bPoint = before;
    log.aPoint = after;
    log.actionType = 1;
    return log;
}

// Turns cards into the compact JSON array the server answers with, one entity map per card.
QByteArray cardsJson(const QList<PointCard> &cards)
{
    QJsonArray array;
    for (const PointCard &c : cards)
        array.append(EntityRecords::toMap(c));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Card keys in list order, so row sets can be compared with one QCOMPARE.
QStringList keysOf(const QList<PointCard> &cards)
{
    QStringList keys;
    for (const PointCard &c : cards)
        keys << c.cardKey.text();
    return keys;
}

// The path's segments after "MerchantApps/service/thirdParty/<method>".
QStringList tail(const RecordedRequest &request, const QString &method)
{
    const QStringList segments = request.segments();
    // A wrong base yields a single marker segment holding the target, so the caller's comparison
    // fails and prints the path it got.
    if (segments.mid(0, 4) != QStringList{u"MerchantApps"_qs, u"service"_qs, u"thirdParty"_qs, method})
        return {u"<wrong base: "_qs + QString::fromLatin1(request.target) + u">"_qs};
    return segments.mid(4);
}

} // namespace

class TestInnerRequest : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so init can replace it each test; destroying the old one removes its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedHttpServer m_server;

    // The singleton is replaced by every resetInstance, so each use fetches it again instead of
    // keeping a reference.
    SQLiteHelper &db() { return SQLiteHelper::getInstance(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        BuildConfig::setLoyaltyBaseUrl(m_server.baseUrl());
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, m_server.baseUrl());
        HttpClient::setTransferTimeout(5000);
    }

    void init()
    {
        // A new folder per test gives each test an empty database and preferences file.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        AppPaths::setDataDir(m_dir->path());
        SQLiteHelper::resetInstance();
        SyncEngine::resetShared();
        SyncEngine::shared().setRetryDelays(0, 0);
        m_server.clear();
        m_server.setHandler({});
        m_server.setDefaultAnswer(ScriptedAnswer{});
        BuildConfig::setLoyaltyBaseUrl(m_server.baseUrl());
        // The saved location supplies the lat and lon fields, sent as "39.91" and "116.404".
        UserMgr::saveCurLocation(116.404, 39.91);
    }

    void cleanup()
    {
        // Waiting first matters: resetting the singletons while an answer is still due would let
        // it write into the next test's database.
        WAIT_IDLE();
        SyncEngine::resetShared();
        SQLiteHelper::resetInstance();
    }

    // Method, path after the method, and form parameters of the form requests.
    void formRequestsOnTheWire_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("pathTail"); // "P" is the pass key
        QTest::addColumn<QVariantMap>("fields");   // empty with hasBody false: no body at all
        QTest::addColumn<bool>("hasBody");

        // Most calls end their path with the company key and then the pass key.
        const QStringList kp{kCompanyKey, u"P"_qs};
        QTest::newRow("nearby events") << 0 << u"getNearbyStoreEventsByCompany2"_qs << kp
                                       << QVariantMap{{u"lat"_qs, u"39.91"_qs}, {u"lon"_qs, u"116.404"_qs},
                                                      {u"startIndex"_qs, u"0"_qs}, {u"endIndex"_qs, u"15"_qs},
                                                      {u"eventType"_qs, u"1"_qs}}
                                       << true;
        QTest::newRow("shake") << 1 << u"shakeStoreEvents"_qs << kp
                               << QVariantMap{{u"lat"_qs, u"39.91"_qs}, {u"lon"_qs, u"116.404"_qs},
                                              {u"eventType"_qs, u"3"_qs}, {u"shakeCount"_qs, u"2"_qs}}
                               << true;
        // Rows with hasBody false expect no body and no content-type header.
        QTest::newRow("reserved store ids") << 2 << u"reservedStoreIds"_qs << kp << QVariantMap() << false;
        QTest::newRow("point cards") << 3 << u"getPointCardsByCompany"_qs << kp
                                     << QVariantMap{{u"memberId"_qs, u"12"_qs}} << true;
        // The member id lies just above 2^53, where a double would lose the last digit, so it must
        // reach the form as exact text.
        QTest::newRow("member coupons") << 4 << u"getMemberCouponsByCompany"_qs << kp
                                        << QVariantMap{{u"memberId"_qs, u"9007199254740993"_qs}} << true;
        // The absent account is still sent, as an empty field rather than omitted.
        QTest::newRow("map member id") << 5 << u"mapMemberId"_qs << kp
                                       << QVariantMap{{u"outerMemberId"_qs, u"o-1"_qs}, {u"account"_qs, u""_qs},
                                                      {u"phone"_qs, u"+86 555"_qs}}
                                       << true;
        QTest::newRow("map store id") << 6 << u"mapStoreId"_qs << kp
                                      << QVariantMap{{u"merchantId"_qs, u"7"_qs}, {u"storeId"_qs, u"9"_qs}} << true;
        // This call carries its arguments in the path, 1 then key then "s9", and sends no body.
        QTest::newRow("sales events by outer store")
            << 7 << u"salesEventsByOuterStore"_qs << QStringList{u"1"_qs, kCompanyKey, u"s9"_qs, u"P"_qs}
            << QVariantMap() << false;
        QTest::newRow("enable reserved") << 8 << u"enableReserved"_qs << kp
                                         << QVariantMap{{u"outerStoreId"_qs, u"s9"_qs}} << true;
        QTest::newRow("reservation history: key before member")
            << 9 << u"reservationHistory"_qs << QStringList{kCompanyKey, u"12"_qs, u"P"_qs} << QVariantMap()
            << false;
    }

    void formRequestsOnTheWire()
    {
        QFETCH(int, operation);
        QFETCH(QString, method);
        QFETCH(QStringList, pathTail);
        QFETCH(QVariantMap, fields);
        QFETCH(bool, hasBody);

        switch (operation) {
        case 0: InnerRequest::getNearbyStoreEventsByCompany(1, 0, 15); break;
        case 1: InnerRequest::shakeStoreEvents(3, 2); break;
        case 2: InnerRequest::reservedStoreIds(); break;
        case 3: InnerRequest::getPointCardsByCompany(12); break;
        case 4: InnerRequest::getMemberCouponsByCompany(9007199254740993LL); break;
        case 5: InnerRequest::mapMemberId(u"o-1"_qs, std::nullopt, u"+86 555"_qs); break;
        case 6: InnerRequest::mapStoreId(qint64(7), u"9"_qs); break;
        case 7: InnerRequest::salesEventsByOuterStore(1, u"s9"_qs); break;
        case 8: InnerRequest::enableReserved(u"s9"_qs); break;
        case 9: InnerRequest::reservationHistory(12); break;
        }
        QTRY_COMPARE(m_server.count(), 1);
        const RecordedRequest &request = m_server.last();
        QCOMPARE(request.method, QByteArray("POST"));
        const QStringList segments = tail(request, method);
        QCOMPARE(segments.size(), pathTail.size());
        for (qsizetype i = 0; i < pathTail.size(); ++i) {
            if (pathTail[i] == u"P")
                QVERIFY2(isFreshPassKey(segments[i]), qPrintable(segments[i]));
            else
                QCOMPARE(segments[i], pathTail[i]);
        }
        if (hasBody) {
            QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
            QMap<QString, QString> expected;
            for (auto it = fields.cbegin(); it != fields.cend(); ++it)
                expected.insert(it.key(), it.value().toString());
            // formFields decodes the body; every expected value is compared as text, so numbers
            // are sent as their decimal text.
            QCOMPARE(formFields(request.body), expected);
        } else {
            QCOMPARE(request.body, QByteArray());
            QCOMPARE(request.header("content-type"), QByteArray());
        }
    }

    void eventListAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("names"); // empty: no list
        // Non-object entries such as 7 are skipped and unknown keys like "extra" ignored, leaving
        // the names A and B.
        QTest::newRow("list") << 200 << QByteArray(R"([{"eventId":1,"name":"A"},7,{"name":"B","extra":1}])") << true
                              << QStringList{u"A"_qs, u"B"_qs};
        QTest::newRow("empty array") << 200 << QByteArray("[]") << true << QStringList();
        // A null first entry yields no list at all, though the call still reports success, as do
        // an object, non-JSON and an empty body.
        QTest::newRow("first entry null") << 200 << QByteArray(R"([null,{"name":"A"}])") << true << QStringList();
        QTest::newRow("object") << 200 << QByteArray(R"({"name":"A"})") << true << QStringList();
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << true << QStringList();
        QTest::newRow("empty body") << 200 << QByteArray() << true << QStringList();
        // Only the failing status reports false, and it too hands on no list.
        QTest::newRow("status 500") << 500 << QByteArray(R"([{"name":"A"}])") << false << QStringList();
    }

    void eventListAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QStringList, names);

        // The three event list operations read their answers alike.
        for (int operation = 0; operation < 3; ++operation) {
            // Each operation gets its own copy of the row's answer, since every call sends one
            // request.
            m_server.enqueue(status, body);
            std::optional<std::pair<bool, std::optional<QList<Event>>>> answer;
            auto block = [&answer](bool success, std::optional<QList<Event>> events) {
                answer = std::make_pair(success, std::move(events));
            };
            if (operation == 0)
                InnerRequest::getNearbyStoreEventsByCompany(1, 0, 15, block);
            else if (operation == 1)
                InnerRequest::shakeStoreEvents(1, 1, block);
            else
                InnerRequest::salesEventsByOuterStore(1, u"s"_qs, block);
            QTRY_VERIFY(answer.has_value());
            QCOMPARE(answer->first, ok);
            QCOMPARE(answer->second.has_value(), !names.isEmpty());
            if (answer->second) {
                QStringList got;
                for (const Event &event : *answer->second)
                    got << event.name.text();
                QCOMPARE(got, names);
                // The id keeps the JSON number it arrived as rather than being converted.
                QCOMPARE(answer->second->first().eventId.json(), QJsonValue(1)); // kept as it came
            }
        }
    }

    // A round: the member's logs first, then only the member's changed
    // records; the answer replaces that member's rows alone.
    void syncUploadsLogsThenChangedRecords()
    {
        // Member 99's deleted card and member 12's "quiet" card are inserted directly, outside any
        // LocalChange, so neither counts as a waiting change.
        PointCard deleted = card(u"k2"_qs, 99, 4);
        deleted.isDeleted = 1;
        QVERIFY(db().insertWithEntity(card(u"quiet"_qs, 12, 1)));
        QVERIFY(db().insertWithEntity(deleted));
        {
            LocalChange change(12, SyncLedger::Kind::PointCards);
            PointCardLog log = pointLog(u"k1"_qs, 2, 3);
            log.memberId = qint64(12);
            QVERIFY(change.insert(card(u"k1"_qs, 12, 3)));
            QVERIFY(change.insert(log));
            QVERIFY(change.commit());
        }

        // Answers are used in order: "1" accepts the logs, then the card list answers the upload.
        m_server.enqueueBody("1"); // the logs
        m_server.enqueueBody(cardsJson({card(u"s1"_qs, 12, 8)}));
        std::optional<bool> result;
        InnerRequest::syncPointCard(12, [&result](bool ok) { result = ok; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(*result);
        // The answer replaces all of member 12's rows, "quiet" and k1 alike, with s1 alone.
        QCOMPARE(keysOf(db().getAllPointCard(12)), QStringList{u"s1"_qs});
        QCOMPARE(db().getAllEntities<PointCard>().size(), 2); // member 99's card stays

        QCOMPARE(m_server.count(), 2);
        const RecordedRequest &logs = m_server.requests()[0];
        // The log upload's path holds only the pass key after its method name.
        QCOMPARE(tail(logs, u"syncPointCardLogs"_qs).size(), 1);
        QVERIFY(isFreshPassKey(tail(logs, u"syncPointCardLogs"_qs).constFirst()));
        QCOMPARE(QJsonDocument::fromJson(logs.body).array().size(), 1);

        const RecordedRequest &upload = m_server.requests()[1];
        QCOMPARE(upload.method, QByteArray("POST"));
        const QStringList segments = tail(upload, u"syncPointCards"_qs);
        QCOMPARE(segments.size(), 3);
        QCOMPARE(segments.mid(0, 2), (QStringList{u"12"_qs, kCompanyKey}));
        QVERIFY(isFreshPassKey(segments[2]));
        QCOMPARE(upload.header("content-type"), QByteArray("text/plain; charset=utf-8"));
        // The changed record only, every value as text.
        const QJsonArray sent = QJsonDocument::fromJson(upload.body).array();
        QCOMPARE(sent.size(), 1);
        const QJsonObject map = sent.first().toObject();
        // Every PointCard field is sent, values as text, unset ones as empty texts.
        QCOMPARE(map.keys().size(), qsizetype(EntityInfo<PointCard>::fields.size()));
        QVERIFY(map.value(u"point"_qs).isString());
        QCOMPARE(map.value(u"picture"_qs), QJsonValue(QString()));
        QCOMPARE(map.value(u"cardKey"_qs).toString(), u"k1"_qs);
        // Accepted logs are deleted and the member's change is no longer waiting.
        QVERIFY(db().getAllEntities<PointCardLog>().isEmpty());
        QCOMPARE(SyncLedger(db()).waitingChanges(12), 0);
    }

    void syncOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("keysAfter");
        QTest::addColumn<bool>("stillWaiting");
        // An empty array still succeeds and empties the member's rows; the failing rows keep k1
        // and leave its change waiting for a later round.
        QTest::newRow("empty array empties the member's rows") << 200 << QByteArray("[]") << true << QStringList()
                                                               << false;
        QTest::newRow("not JSON") << 200 << QByteArray("oops") << false << QStringList{u"k1"_qs} << true;
        QTest::newRow("empty body") << 200 << QByteArray() << false << QStringList{u"k1"_qs} << true;
        QTest::newRow("status 500") << 500 << QByteArray("[]") << false << QStringList{u"k1"_qs} << true;
    }

    void syncOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QStringList, keysAfter);
        QFETCH(bool, stillWaiting);

        LocalChange change(12, SyncLedger::Kind::PointCards);
        QVERIFY(change.insert(card(u"k1"_qs, 12, 3)));
        QVERIFY(change.commit());
        m_server.enqueue(status, body);
        std::optional<bool> result;
        InnerRequest::syncPointCard(12, [&result](bool success) { result = success; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, ok);
        QCOMPARE(keysOf(db().getAllEntities<PointCard>()), keysAfter);
        QCOMPARE(SyncLedger(db()).hasPending(12, SyncLedger::Kind::PointCards), stillWaiting);
    }

    // An earlier build marked a whole record type as changed in the
    // preferences: its rows become changes of their members, and go up.
    void changesMarkedByAnEarlierBuildAreKept()
    {
        // Rows inserted directly plus the old preference flag; restarting the engine turns the
        // flag into one waiting change per member with rows and removes the key.
        QVERIFY(db().insertWithEntity(card(u"k1"_qs, 12, 3)));
        QVERIFY(db().insertWithEntity(card(u"k2"_qs, 13, 3)));
        {
            QSettings preferences(AppPaths::preferencesFile(), QSettings::IniFormat);
            preferences.setValue(u"unsynced_changes/PointCard"_qs, true);
        }
        SyncEngine::resetShared();
        SyncEngine::shared().setRetryDelays(0, 0);
        QCOMPARE(SyncLedger(db()).waitingChanges(12), 1);
        QCOMPARE(SyncLedger(db()).waitingChanges(13), 1);
        QVERIFY(!QSettings(AppPaths::preferencesFile(), QSettings::IniFormat).contains(u"unsynced_changes/PointCard"_qs));
        // Only member 12's rows go up, since the round is for that member alone.
        m_server.enqueueBody(cardsJson({card(u"k1"_qs, 12, 3)}));
        std::optional<bool> result;
        InnerRequest::syncPointCard(12, [&result](bool ok) { result = ok; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(m_server.last().body.contains("k1"));
        QVERIFY(!m_server.last().body.contains("k2"));
        QCOMPARE(SyncLedger(db()).waitingChanges(12), 0);
    }

    void syncWithoutMemberSendsNothing()
    {
        // A member id of zero or below is refused at once, synchronously, with false; the call
        // without a callback also sends nothing.
        for (qint64 memberId : {qint64(0), qint64(-3)}) {
            std::optional<bool> result;
            InnerRequest::syncPointCard(memberId, [&result](bool ok) { result = ok; });
            QCOMPARE(result, std::optional<bool>(false)); // at once
            result.reset();
            InnerRequest::syncMemberCoupon(memberId, [&result](bool ok) { result = ok; });
            QCOMPARE(result, std::optional<bool>(false));
            InnerRequest::syncPointCard(memberId);
        }
        QCOMPARE(HttpClient::inFlightCount(), 0);
        QCOMPARE(m_server.count(), 0);
    }

    void connectionRefusedReportsFailure()
    {
        // A refused round reports false and leaves the local row as it was.
        BuildConfig::setLoyaltyBaseUrl(refusedBaseUrl());
        QVERIFY(db().insertWithEntity(card(u"k1"_qs, 12, 3)));
        std::optional<bool> result;
        InnerRequest::syncPointCard(12, [&result](bool ok) { result = ok; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(!*result);
        QCOMPARE(keysOf(db().getAllEntities<PointCard>()), QStringList{u"k1"_qs});
    }

    // With no coupon logs the round is one request, member id then key in the path, and its answer
    // replaces the coupon rows.
    void couponSyncWithoutLogsSendsOnlyTheCoupons()
    {
        MemberCoupons coupon;
        coupon.couponKey = u"c1"_qs;
        coupon.memberId = qint64(12);
        LocalChange change(12, SyncLedger::Kind::Coupons);
        QVERIFY(change.insert(coupon));
        QVERIFY(change.commit());
        m_server.enqueueBody(R"([{"couponKey":"c2","memberId":12}])");
        std::optional<bool> result;
        InnerRequest::syncMemberCoupon(12, [&result](bool ok) { result = ok; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(*result);
        const QList<MemberCoupons> after = db().getAllEntities<MemberCoupons>();
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.first().couponKey.text(), u"c2"_qs);
        QCOMPARE(m_server.count(), 1);
        QCOMPARE(tail(m_server.requests()[0], u"syncMemberCoupons"_qs).mid(0, 2), (QStringList{u"12"_qs, kCompanyKey}));
    }

    void logUploadWithNothingWaitingSendsNothing()
    {
        // A log without a member is never part of an upload, so both log uploads find nothing to
        // send.
        QVERIFY(db().insertWithEntity(pointLog(u"k1"_qs, 0, 1))); // no member: never uploaded
        InnerRequest::syncPointCardLog();
        InnerRequest::syncMemberCouponLog();
        QCOMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0);
        QCOMPARE(m_server.count(), 0);
    }

    void logAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("removed");
        // The rows expect any non-zero leading number, after optional spaces, to remove the logs;
        // 0, no number, an empty body or a failed status keep them.
        QTest::newRow("1") << 200 << QByteArray("1") << true;
        QTest::newRow(" 25 with text") << 200 << QByteArray(" 25 done") << true;
        QTest::newRow("-1") << 200 << QByteArray("-1") << true;
        QTest::newRow("0") << 200 << QByteArray("0") << false;
        QTest::newRow("abc") << 200 << QByteArray("abc") << false;
        QTest::newRow("empty") << 200 << QByteArray() << false;
        QTest::newRow("status 500") << 500 << QByteArray("1") << false;
    }

    void logAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, removed);
        for (int after : {1, 2}) {
            PointCardLog log = pointLog(u"k1"_qs, after - 1, after);
            log.memberId = qint64(12);
            QVERIFY(db().insertWithEntity(log));
        }
        MemberCouponLogs couponLog;
        couponLog.couponKey = u"c1"_qs;
        couponLog.memberId = qint64(12);
        QVERIFY(db().insertWithEntity(couponLog));

        // Log uploads, the only targets containing "Logs/", get the row's answer; everything else
        // gets an empty list so both rounds finish.
        m_server.setHandler([status, body](const RecordedRequest &request) {
            if (request.target.contains("Logs/"))
                return ScriptedAnswer{status, body, {}, false};
            return ScriptedAnswer{200, "[]", {}, false};
        });
        int rounds = 0;
        InnerRequest::syncPointCard(12, [&rounds](bool) { ++rounds; });
        InnerRequest::syncMemberCoupon(12, [&rounds](bool) { ++rounds; });
        // Both rounds report once each, whatever their log answers were.
        QTRY_COMPARE(rounds, 2);
        QCOMPARE(db().getAllEntities<PointCardLog>().size(), removed ? 0 : 2);
        QCOMPARE(db().getAllEntities<MemberCouponLogs>().size(), removed ? 0 : 1);
    }

    // A log written while its upload is under way is not part of it.
    void logWrittenDuringUploadSurvives()
    {
        PointCardLog old = pointLog(u"old"_qs, 0, 1);
        old.memberId = qint64(12);
        QVERIFY(db().insertWithEntity(old));
        // The first answer is held so a log can be written during the upload; "0" refuses whatever
        // a later upload sends.
        m_server.enqueue(ScriptedAnswer{200, {}, {}, true});
        m_server.enqueueBody("0"); // the next upload is not taken
        std::optional<bool> result;
        InnerRequest::syncPointCard(12, [&result](bool ok) { result = ok; });
        // Waiting until the upload is held guarantees the fresh log is written while it is under
        // way.
        QTRY_COMPARE(m_server.hangingCount(), 1);
        PointCardLog fresh = pointLog(u"new"_qs, 1, 2);
        fresh.memberId = qint64(12);
        QVERIFY(db().insertWithEntity(fresh));
        // Releasing with "1" accepts the upload, which removes only the logs it carried.
        m_server.releaseOne(ScriptedAnswer{200, "1", {}, false});
        QTRY_VERIFY(result.has_value());
        const QList<PointCardLog> left = db().getAllEntities<PointCardLog>();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().cardKey.text(), u"new"_qs);
    }

    // A change made while a round is out is uploaded by one more round; the
    // first answer does not know it and is not stored.
    void aChangeDuringARoundStartsAnother()
    {
        {
            LocalChange change(12, SyncLedger::Kind::PointCards);
            QVERIFY(change.insert(card(u"k1"_qs, 12, 3)));
            QVERIFY(change.commit());
        }
        // Both rounds' answers are held so the test decides when each finishes.
        m_server.enqueue(ScriptedAnswer{200, {}, {}, true});
        m_server.enqueue(ScriptedAnswer{200, {}, {}, true});
        QList<bool> results;
        InnerRequest::syncPointCard(12, [&results](bool ok) { results << ok; });
        QTRY_COMPARE(m_server.hangingCount(), 1);
        {
            LocalChange change(12, SyncLedger::Kind::PointCards);
            QVERIFY(change.insert(card(u"k2"_qs, 12, 4)));
            QVERIFY(change.commit());
        }
        // A second request while a round is out sends nothing yet: the last body is still the
        // first round's, without k2.
        InnerRequest::syncPointCard(12, [&results](bool ok) { results << ok; });
        QVERIFY(!m_server.last().body.contains("k2"));
        // Releasing the first answer starts a second round for k2; no callback runs until that
        // round finishes too.
        m_server.releaseOne(ScriptedAnswer{200, cardsJson({card(u"k1"_qs, 12, 1)}), {}, false});
        QTRY_COMPARE(m_server.count(), 2);
        QTRY_COMPARE(m_server.hangingCount(), 1);
        QVERIFY(results.isEmpty());
        QCOMPARE(keysOf(db().getAllEntities<PointCard>()), (QStringList{u"k1"_qs, u"k2"_qs}));
        QVERIFY(m_server.last().body.contains("k2"));
        QVERIFY(!m_server.last().body.contains("k1")); // taken already
        // The last round's answer names both cards and is what gets stored.
        m_server.releaseOne(ScriptedAnswer{200, cardsJson({card(u"k1"_qs, 12, 1), card(u"k2"_qs, 12, 2)}), {}, false});
        QTRY_COMPARE(results, (QList<bool>{true, true}));
        QCOMPARE(db().getAllEntities<PointCard>().size(), 2);
        // 1 + 2 = 3 shows the stored points come from the second answer, not the local 3 and 4.
        QCOMPARE(db().getAllEntities<PointCard>().constFirst().point.toInt() + db().getAllEntities<PointCard>().constLast().point.toInt(), 3);
    }

    // While a change waits, the member's fetch is a round: its answer is the list.
    void fetchUploadsWaitingChangesFirst()
    {
        {
            LocalChange change(12, SyncLedger::Kind::PointCards);
            QVERIFY(change.insert(card(u"changed"_qs, 12, 7)));
            QVERIFY(change.commit());
        }
        // The failed round leaves the change waiting, which the next fetch must notice.
        m_server.enqueue(500, QByteArray());
        bool failed = true;
        InnerRequest::syncPointCard(12, [&failed](bool ok) { failed = !ok; });
        QTRY_COMPARE(m_server.count(), 1);
        WAIT_IDLE();
        QVERIFY(failed);

        // The services are back: the round's answer is what the fetch gets.
        m_server.enqueueBody(cardsJson({card(u"changed"_qs, 12, 7)}));
        std::optional<QList<PointCard>> later;
        // With a change waiting, the fetch becomes a syncPointCards round, shown by the second
        // request's target.
        InnerRequest::getPointCardsByCompany(12, [&later](QList<PointCard> cards) { later = cards; });
        QTRY_VERIFY(later.has_value());
        QCOMPARE(m_server.count(), 2);
        QVERIFY(m_server.requests().at(1).target.contains("syncPointCards"));
        QCOMPARE(keysOf(*later), QStringList{u"changed"_qs});

        // Nothing waits now: a plain fetch replaces the member's rows.
        m_server.enqueueBody(cardsJson({card(u"fresh"_qs, 12, 1)}));
        later.reset();
        InnerRequest::getPointCardsByCompany(12, [&later](QList<PointCard> cards) { later = cards; });
        QTRY_VERIFY(later.has_value());
        QVERIFY(m_server.last().target.contains("getPointCardsByCompany"));
        QCOMPARE(keysOf(*later), QStringList{u"fresh"_qs});
    }

    // A change made while the fetch is out wins over its answer.
    void fetchAnswerNeverOverwritesANewerChange()
    {
        // The local card is inserted directly, so the fetch that follows finds nothing waiting.
        QVERIFY(db().insertWithEntity(card(u"mine"_qs, 12, 3)));
        // The fetch's answer is held so a change can be committed before it arrives.
        m_server.enqueue(ScriptedAnswer{200, {}, {}, true});
        std::optional<QList<PointCard>> later;
        InnerRequest::getPointCardsByCompany(12, [&later](QList<PointCard> cards) { later = cards; });
        QTRY_COMPARE(m_server.hangingCount(), 1);
        {
            LocalChange change(12, SyncLedger::Kind::PointCards);
            QVERIFY(change.insert(card(u"scanned"_qs, 12, 4)));
            QVERIFY(change.commit());
        }
        // Both syncs are scripted to fail, so the change stays waiting and the stale answer is
        // never stored.
        m_server.enqueue(503, QByteArray()); // the change's sync fails
        InnerRequest::syncPointCard(12);
        QTRY_COMPARE(m_server.count(), 2);
        m_server.enqueue(503, QByteArray()); // and the one the stale answer starts
        m_server.releaseOne(ScriptedAnswer{200, cardsJson({card(u"stale"_qs, 12, 1)}), {}, false});
        QTRY_VERIFY(later.has_value());
        // The callback gets the local rows, not the stale answer.
        QCOMPARE(keysOf(*later), (QStringList{u"mine"_qs, u"scanned"_qs}));
    }

    void fetchWithLocalCache()
    {
        QVERIFY(db().insertWithEntity(card(u"mine"_qs, 12, 3)));
        QVERIFY(db().insertWithEntity(card(u"other"_qs, 13, 3)));
        m_server.enqueueBody(cardsJson({card(u"fresh"_qs, 12, 1), card(u"foreign"_qs, 14, 1)}));
        std::optional<QList<PointCard>> later;
        // The call returns the member's cached rows at once; the callback comes later with the
        // fetched list.
        const QList<PointCard> now =
            InnerRequest::getPointCardsByCompany(12, [&later](QList<PointCard> cards) { later = cards; });
        QCOMPARE(keysOf(now), QStringList{u"mine"_qs});
        QVERIFY(!later.has_value());
        QTRY_VERIFY(later.has_value());
        QCOMPARE(keysOf(*later), QStringList{u"fresh"_qs});
        // Another member's row stays; one the answer names for a third member is not taken.
        QCOMPARE(keysOf(db().getAllEntities<PointCard>()), (QStringList{u"other"_qs, u"fresh"_qs}));

        // An empty body leaves the table and still calls back; a failure calls nothing.
        m_server.enqueueBody({});
        later.reset();
        InnerRequest::getPointCardsByCompany(12, [&later](QList<PointCard> cards) { later = cards; });
        QTRY_VERIFY(later.has_value());
        QCOMPARE(keysOf(*later), QStringList{u"fresh"_qs});

        // A failed status calls nothing and leaves both rows in place.
        m_server.enqueue(500, "[]");
        later.reset();
        InnerRequest::getPointCardsByCompany(12, [&later](QList<PointCard> cards) { later = cards; });
        QTRY_COMPARE(m_server.count(), 3);
        WAIT_IDLE();
        QVERIFY(!later.has_value());
        QCOMPARE(db().getAllEntities<PointCard>().size(), 2);

        // The refresh happens without a callback too.
        m_server.enqueueBody("[]");
        // The empty list removes member 12's rows, leaving only member 13's "other".
        InnerRequest::getPointCardsByCompany(12);
        WAIT_IDLE();
        QCOMPARE(keysOf(db().getAllEntities<PointCard>()), QStringList{u"other"_qs});
    }

    void reservationHistoryRefreshes()
    {
        m_server.enqueueBody(R"([{"reservationId":5,"requestMember":12,"storeName":"S"}])");
        std::optional<QList<Reservation>> later;
        // With an empty table the immediate result is empty; the callback brings the parsed
        // history.
        const QList<Reservation> now =
            InnerRequest::reservationHistory(12, [&later](QList<Reservation> list) { later = list; });
        QVERIFY(now.isEmpty());
        QTRY_VERIFY(later.has_value());
        QCOMPARE(later->size(), 1);
        QCOMPARE(later->first().reservationId.toId(), qint64(5));
    }

    void mapMemberIdAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("called");
        QTest::addColumn<qint64>("memberId");
        // A number past the 32-bit range arrives whole; text without a number calls back with 0;
        // an empty body calls only the empty-answer callback.
        QTest::newRow("number") << QByteArray("123456789012") << true << qint64(123456789012);
        QTest::newRow("no number") << QByteArray("abc") << true << qint64(0);
        QTest::newRow("empty body") << QByteArray() << false << qint64(0);
    }

    void mapMemberIdAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, called);
        QFETCH(qint64, memberId);
        m_server.enqueueBody(body);
        std::optional<std::pair<bool, std::optional<qint64>>> answer;
        bool empty = false;
        InnerRequest::mapMemberId(
            u"o"_qs, u"a"_qs, std::nullopt,
            [&answer](bool ok, std::optional<qint64> id) { answer = std::make_pair(ok, id); },
            [&empty] { empty = true; });
        QTRY_VERIFY(answer.has_value() || empty);
        WAIT_IDLE();
        QCOMPARE(answer.has_value(), called);
        QCOMPARE(empty, !called);
        if (called)
            QCOMPARE(answer->second, std::optional<qint64>(memberId));

        // Without the empty-answer callback an empty body calls nothing at all.
        m_server.enqueue(500, {});
        answer.reset();
        InnerRequest::mapMemberId(u"o"_qs, u"a"_qs, std::nullopt,
                                  [&answer](bool ok, std::optional<qint64> id) { answer = std::make_pair(ok, id); });
        // A failed status calls back with false and no id.
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->first);
        QVERIFY(!answer->second);
    }

    void mapStoreIdFetchesTheCatalogueStore()
    {
        // Two steps: the mapping answers the id as a quoted JSON string, then the catalogue is
        // asked for that store with storeID=12.
        m_server.setHandler([](const RecordedRequest &request) {
            if (request.target.startsWith("/MerchantApps/"))
                return ScriptedAnswer{200, "\"12\"", {}, false};
            return ScriptedAnswer{200, R"({"storeID":12,"storeName":"Twelve"})", {}, false};
        });
        std::optional<std::pair<bool, std::optional<Store>>> answer;
        InnerRequest::mapStoreId(qint64(7), qint64(3),
                                 [&answer](bool ok, std::optional<Store> store) { answer = std::make_pair(ok, store); });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->first);
        QCOMPARE(answer->second->storeName.text(), u"Twelve"_qs);
        QCOMPARE(m_server.count(), 2);
        QCOMPARE(m_server.last().target, QByteArray("/catalogue/getStoreInfo.json"));
        QCOMPARE(formFields(m_server.last().body).value(u"storeID"_qs), u"12"_qs);

        // No store in the catalogue answer: nothing is called.
        m_server.setHandler([](const RecordedRequest &request) {
            if (request.target.startsWith("/MerchantApps/"))
                return ScriptedAnswer{200, "12", {}, false};
            return ScriptedAnswer{200, "{}", {}, false};
        });
        answer.reset();
        InnerRequest::mapStoreId(qint64(7), qint64(3),
                                 [&answer](bool ok, std::optional<Store> store) { answer = std::make_pair(ok, store); });
        // Both steps ran, four requests in all, but the "{}" answer holds no store.
        QTRY_COMPARE(m_server.count(), 4);
        WAIT_IDLE();
        QVERIFY(!answer.has_value());

        m_server.setHandler({});
        // A failure at the first step calls back with false.
        m_server.enqueue(500, {});
        InnerRequest::mapStoreId(qint64(7), qint64(3),
                                 [&answer](bool ok, std::optional<Store> store) { answer = std::make_pair(ok, store); });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->first);
    }

    void doReservationAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("reservationId");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("hasRecord");
        // 57 is stored; -1 and "full" hand back a record with id 0 and store nothing; a failed
        // status gives no record.
        QTest::newRow("accepted") << 200 << QByteArray("57") << qint64(57) << true << true;
        QTest::newRow("refused") << 200 << QByteArray("-1") << qint64(-1) << false << true;
        QTest::newRow("no number") << 200 << QByteArray("full") << qint64(0) << false << true;
        QTest::newRow("failure") << 500 << QByteArray("57") << qint64(0) << false << false;
    }

    void doReservationAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, reservationId);
        QFETCH(bool, stored);
        QFETCH(bool, hasRecord);

        Reservation reservation;
        reservation.requestName = u"Li"_qs;
        reservation.peopleCount = 4;
        reservation.requestMember = qint64(12);
        m_server.enqueue(status, body);
        std::optional<std::pair<qint64, std::optional<Reservation>>> answer;
        InnerRequest::doReservation(reservation, [&answer](qint64 id, std::optional<Reservation> r) {
            answer = std::make_pair(id, r);
        });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->first, reservationId);
        QCOMPARE(answer->second.has_value(), hasRecord);
        if (hasRecord)
            QCOMPARE(answer->second->reservationId.toId(), stored ? reservationId : qint64(0));
        QCOMPARE(db().getAllEntities<Reservation>().size(), stored ? 1 : 0);

        const RecordedRequest &request = m_server.last();
        const QStringList segments = tail(request, u"doReservation"_qs);
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments.first(), kCompanyKey);
        // The path holds the key then the pass key, and the body is one JSON object sent as
        // text/plain.
        QCOMPARE(request.header("content-type"), QByteArray("text/plain; charset=utf-8"));
        // One JSON object; numbers stay numbers, unset fields are empty texts.
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(sent.value(u"peopleCount"_qs), QJsonValue(4));
        QCOMPARE(sent.value(u"requestName"_qs), QJsonValue(u"Li"_qs));
        QCOMPARE(sent.value(u"storeName"_qs), QJsonValue(QString()));
    }

    void doReservationEmptyAnswer()
    {
        m_server.enqueueBody({});
        bool called = false;
        bool empty = false;
        // An empty answer calls only the empty-answer callback and stores nothing.
        InnerRequest::doReservation(Reservation(), [&called](qint64, std::optional<Reservation>) { called = true; },
                                    [&empty] { empty = true; });
        QTRY_VERIFY(empty);
        QVERIFY(!called);
        QVERIFY(db().getAllEntities<Reservation>().isEmpty());
    }

    void enableReservedAndReservedStores()
    {
        // Unknown keys in the answer are ignored when the reservation is read.
        m_server.enqueueBody(R"({"reservationId":3,"storeName":"S","unknown":1})");
        std::optional<std::optional<Reservation>> reservation;
        InnerRequest::enableReserved(u"s"_qs, [&reservation](bool ok, std::optional<Reservation> r) {
            QVERIFY(ok);
            reservation = r;
        });
        QTRY_VERIFY(reservation.has_value());
        QCOMPARE(reservation->value().storeName.text(), u"S"_qs);

        // Ids then stores, chained; the id list travels joined by ",".
        m_server.setHandler([](const RecordedRequest &request) {
            // The id answer mixes numbers and numeric texts; all three are joined as "3,5,8" into
            // the catalogue request's storeID.
            if (request.target.startsWith("/MerchantApps/"))
                return ScriptedAnswer{200, R"([3,"5",8])", {}, false};
            return ScriptedAnswer{200, R"([{"storeID":3},{"storeID":5}])", {}, false};
        });
        std::optional<std::pair<bool, std::optional<QList<Store>>>> stores;
        InnerRequest::reservedStores([&stores](bool ok, std::optional<QList<Store>> list) {
            stores = std::make_pair(ok, list);
        });
        QTRY_VERIFY(stores.has_value());
        QVERIFY(stores->first);
        QCOMPARE(stores->second->size(), 2);
        QCOMPARE(m_server.last().body, QByteArray("SKEY=skey-demo-4f9a&storeID=3%2C5%2C8"));

        // Empty lists at both steps report false with no list.
        m_server.setHandler([](const RecordedRequest &) { return ScriptedAnswer{200, "[]", {}, false}; });
        stores.reset();
        InnerRequest::reservedStores([&stores](bool ok, std::optional<QList<Store>> list) {
            stores = std::make_pair(ok, list);
        });
        QTRY_VERIFY(stores.has_value());
        QVERIFY(!stores->first);
        QVERIFY(!stores->second);
    }

    void checkVersion()
    {
        // The version check is a GET with an empty body; its path ends with the application
        // identifier and a pass key.
        m_server.enqueueBody("{\"iosBuild\":7,\"iosUrl\":\"http://x/app\"}");
        std::optional<std::tuple<bool, Field, Field>> answer;
        InnerRequest::checkVersion([&answer](bool ok, Field build, Field url) { answer = {ok, build, url}; });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(std::get<0>(*answer));
        QCOMPARE(std::get<1>(*answer).json(), QJsonValue(7));
        QCOMPARE(std::get<2>(*answer).text(), u"http://x/app"_qs);
        const RecordedRequest &request = m_server.last();
        QCOMPARE(request.method, QByteArray("GET"));
        const QStringList segments = request.segments();
        QCOMPARE(segments.mid(0, 4),
                 (QStringList{u"appsmgr"_qs, u"vxm"_qs, u"checkVersion"_qs, u"net.loyalty.demo"_qs}));
        QCOMPARE(segments.size(), 5);
        QVERIFY(isFreshPassKey(segments[4]));
        QCOMPARE(request.body, QByteArray());

        // An empty body, an empty object, an array and non-JSON each call nothing.
        const QList<QByteArray> ignored{QByteArray(), QByteArray("{}"), QByteArray("[1]"), QByteArray("x")};
        for (const QByteArray &body : ignored) {
            m_server.enqueueBody(body);
            answer.reset();
            InnerRequest::checkVersion([&answer](bool ok, Field build, Field url) { answer = {ok, build, url}; });
            WAIT_IDLE();
            QVERIFY2(!answer.has_value(), body.constData());
        }
        // A failed status calls back with false and an unset build.
        m_server.enqueue(500, {});
        InnerRequest::checkVersion([&answer](bool ok, Field build, Field url) { answer = {ok, build, url}; });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!std::get<0>(*answer));
        QVERIFY(!std::get<1>(*answer).isSet());
    }

    void answerCheck_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("asList");
        QTest::addColumn<bool>("asObject");
        // The rows expect the list check true only for a non-empty array whose first entry is an
        // object, and the other check true for any non-empty array or non-empty object, even
        // [null].
        QTest::newRow("empty") << QByteArray() << false << false;
        QTest::newRow("empty array") << QByteArray("[]") << false << false;
        QTest::newRow("empty object") << QByteArray("{}") << false << false;
        QTest::newRow("first null") << QByteArray("[null]") << false << true;
        QTest::newRow("number") << QByteArray("5") << false << false;
        QTest::newRow("not JSON") << QByteArray("[1,") << false << false;
        QTest::newRow("array of empty object") << QByteArray("[{}]") << true << true;
        QTest::newRow("object with an entry") << QByteArray(R"({"a":1})") << false << true;
    }

    void answerCheck()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, asList);
        QFETCH(bool, asObject);
        QCOMPARE(InnerRequest::checkJSONString(body, true), asList);
        QCOMPARE(InnerRequest::checkJSONString(body, false), asObject);
    }
};

QTEST_GUILESS_MAIN(TestInnerRequest)
#include "tst_innerrequest.moc"
