// The loyalty service of loyalty-server: pass keys, synchronisation, logs,
// reservations and events, over HTTP as the phone uses them.
#include "ServiceFixture.h"

#include <limits>

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

// Company key read once when the program starts and placed as a path segment on every
// company-scoped method; the malformed-request rows show that any other company segment is
// answered with 403.
const QString K = ServiceFixture::companyKey();

// Joins the method, the middle segments and the pass key with slashes, so path("syncPointCards",
// {"7", K}) gives "syncPointCards/7/<K>/<key>". The default argument is evaluated on each call, so
// every request made without an explicit key carries one minted at that moment.
QString path(const QString &method, const QStringList &middle, const QString &passKey = ServiceFixture::passKeyNow())
{
    QStringList segments{method};
    segments += middle;
    segments.append(passKey);
    return segments.join(QLatin1Char('/'));
}

// Items are added in the order given, and addQueryItem appends rather than replaces, so a name
// passed twice would be sent twice.
QUrlQuery query(std::initializer_list<std::pair<QString, QString>> items)
{
    QUrlQuery q;
    for (const auto &[name, value] : items)
        q.addQueryItem(name, value);
    return q;
}

// Compact serialisation of a record list, used as the raw body of every sync and log upload.
QByteArray json(const QJsonArray &records)
{
    return QJsonDocument(records).toJson(QJsonDocument::Compact);
}

// Stores keep Shanghai time.
qint64 shanghai(int daysAhead, int hour, int minute = 0)
{
    // A fixed UTC+8 offset with no daylight saving. Today's date is taken in that zone rather than
    // the machine's, so shanghai(1, 3) is 03:00 tomorrow in store time, which is 19:00 UTC today.
    const QTimeZone zone = QTimeZone(8 * 3600);
    const QDate today = QDateTime::currentDateTime().toTimeZone(zone).date();
    return QDateTime(today.addDays(daysAhead), QTime(hour, minute), zone).toMSecsSinceEpoch();
}

// Days from today, in store time, until the next given Qt weekday (1 is Monday, 7 is Sunday).
int daysToWeekday(int weekday)
{
    const QTimeZone zone = QTimeZone(8 * 3600);
    const int today = QDateTime::currentDateTime().toTimeZone(zone).date().dayOfWeek();
    // Adding 7 before the modulo keeps the result non-negative: on a Wednesday (3), asking for
    // Monday (1) gives (1 - 3 + 7) % 7 = 5.
    const int ahead = (weekday - today + 7) % 7;
    // A zero (today is that weekday) becomes a full week ahead, so the result is always 1 to 7 and
    // never today, whose hours might already have passed.
    return ahead == 0 ? 7 : ahead;
}

// The point card comes back with the given key, member, point count and lastUpdatedTime.
// lastUpdatedUserId is an empty string so the merge test can check that the answer leaves it out.
QJsonObject card(const QString &key, qint64 memberId, int point, qint64 updated)
{
    // The phone uploads what it read from its store: every value as text.
    return QJsonObject{{QStringLiteral("cardKey"), key},
                       {QStringLiteral("name"), QStringLiteral("Noodle stamp card")},
                       {QStringLiteral("memberId"), QString::number(memberId)},
                       {QStringLiteral("member"), QStringLiteral("demo")},
                       {QStringLiteral("eventId"), QStringLiteral("1")},
                       {QStringLiteral("point"), QString::number(point)},
                       {QStringLiteral("isUsed"), QStringLiteral("0")},
                       {QStringLiteral("isDeleted"), QStringLiteral("0")},
                       {QStringLiteral("merchantId"), QStringLiteral("1001")},
                       {QStringLiteral("lastUpdatedTime"), QString::number(updated)},
                       {QStringLiteral("lastUpdatedUserId"), QString()},
                       {QStringLiteral("totalPoints"), QStringLiteral("10")},
                       {QStringLiteral("storeId"), QStringLiteral("1")},
                       {QStringLiteral("enableStoreIds"), QStringLiteral("1")}};
}

// Great-circle distance in kilometres by the haversine formula on a 6371 km sphere. It lets the
// nearby-events test check the ordering on its own, without trusting the service's distance. The
// same point twice gives 0.
double km(double lat1, double lon1, double lat2, double lon2)
{
    const double rad = M_PI / 180.0;
    // a is the haversine of the central angle; 2·R·asin(√a) turns it into arc length.
    const double a = std::pow(std::sin((lat2 - lat1) * rad / 2), 2)
        + std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::pow(std::sin((lon2 - lon1) * rad / 2), 2);
    return 2 * 6371.0 * std::asin(std::sqrt(a));
}

// Returns the first record whose field, read as a string, equals key, or an empty object when none
// does. Callers then read fields off an empty object, so toInt gives 0 and toString gives an empty
// string rather than failing.
QJsonObject byKey(const QJsonArray &records, const QString &field, const QString &key)
{
    for (const auto &value : records)
        if (value.toObject().value(field).toString() == key)
            return value.toObject();
    return {};
}

} // namespace

// Qt Test runs the private slots in declaration order against one running server, and the tests
// share its state. The cards, logs, coupons and store-3 bookings that one test leaves behind are
// what later tests count or filter out. Reordering or removing slots can therefore change expected
// sizes elsewhere.
class TestLoyaltyService : public QObject
{
    Q_OBJECT

    ServiceFixture m_server;
    // Service member ids mapped from demo accounts in initTestCase; they stay 0 if setup fails.
    qint64 m_demo = 0;
    qint64 m_lily = 0;

    // Uploads cards to syncPointCards/<member>/<K>/<key> and returns the reply as an array. The
    // tests show that this array is the member's whole card list after the merge. status is
    // optional, so only the unknown-member check needs to look at the HTTP code.
    QJsonArray syncCards(qint64 memberId, const QJsonArray &cards, int *status = nullptr)
    {
        const auto reply = m_server.loyaltyBody(path(QStringLiteral("syncPointCards"), {QString::number(memberId), K}), json(cards));
        if (status)
            *status = reply.status;
        return reply.array();
    }
    // Reads the service's stored records straight from the admin route on the loyalty port. The
    // tests use it to compare what a sync answered with what was actually kept.
    QJsonArray admin(const QString &what, qint64 memberId)
    {
        return m_server.get(m_server.loyaltyPort(), QStringLiteral("admin/%1?memberId=%2").arg(what).arg(memberId)).array();
    }
    // Uploads coupons and returns the member's coupon list. An empty upload is how the tests read
    // the current coupons without changing them.
    QJsonArray syncCoupons(qint64 memberId, const QJsonArray &coupons)
    {
        return m_server.loyaltyBody(path(QStringLiteral("syncMemberCoupons"), {QString::number(memberId), K}), json(coupons)).array();
    }
    // Sends one coupon-use log and returns the raw body. The tests expect "1" even when the use is
    // a resend, is at a store the coupon does not allow, or comes from another member, so the body
    // acknowledges receipt and says nothing about whether the use counted. The leftCount of 3 in
    // the log never sets the coupon's count.
    QByteArray couponUse(const QString &couponKey, qint64 memberId, qint64 storeId, qint64 when)
    {
        const QJsonObject log{{QStringLiteral("logId"), QStringLiteral("0")},
                              {QStringLiteral("couponKey"), couponKey},
                              {QStringLiteral("memberId"), QString::number(memberId)},
                              {QStringLiteral("eventId"), QStringLiteral("12")},
                              {QStringLiteral("leftCount"), QStringLiteral("3")},
                              {QStringLiteral("isDeleted"), QStringLiteral("0")},
                              {QStringLiteral("merchantId"), QStringLiteral("1002")},
                              {QStringLiteral("updatedTime"), QString::number(when)},
                              {QStringLiteral("storeId"), QString::number(storeId)}};
        return m_server.loyaltyBody(path(QStringLiteral("syncMemberCouponLogs"), {}), json({log})).body;
    }
    // Form POST to <method>/<K>/<key> with the position at six decimals, the event type, a fixed
    // index window from 0 to 15, and one extra named parameter that the callers set to "unused" or
    // "shakeCount".
    QJsonArray events(const QString &method, int type, double lat, double lon, const QString &extraName, int extra)
    {
        return m_server
            .loyaltyForm(path(method, {K}),
                         query({{QStringLiteral("lat"), QString::number(lat, 'f', 6)},
                                {QStringLiteral("lon"), QString::number(lon, 'f', 6)},
                                {QStringLiteral("eventType"), QString::number(type)},
                                {QStringLiteral("startIndex"), QStringLiteral("0")},
                                {QStringLiteral("endIndex"), QStringLiteral("15")},
                                {extraName, QString::number(extra)}}))
            .array();
    }
    // peopleCount, appointmentTime and requestMember go as JSON numbers, not strings, and
    // reservationId is empty so that the service assigns one.
    qint64 reserve(const QString &storeKey, qint64 when, int people)
    {
        const QJsonObject r{{QStringLiteral("reservationId"), QString()},
                            {QStringLiteral("requestName"), QStringLiteral("Wang Li")},
                            {QStringLiteral("requestTel"), QStringLiteral("13900001111")},
                            {QStringLiteral("peopleCount"), people},
                            {QStringLiteral("appointmentTime"), when},
                            {QStringLiteral("requestMember"), m_demo},
                            {QStringLiteral("storeKey"), storeKey},
                            {QStringLiteral("isBox"), 0},
                            {QStringLiteral("addInfo"), QStringLiteral("Family dinner")}};
        const auto reply = m_server.loyaltyBody(path(QStringLiteral("doReservation"), {K}),
                                                QJsonDocument(r).toJson(QJsonDocument::Compact));
        // A 200 body is either a new id or a refusal code from -1 to -5. Any other status maps to
        // -100 - status (400 gives -500), which can collide with neither.
        return reply.status == 200 ? reply.body.toLongLong() : -100 - reply.status;
    }

private Q_SLOTS:
    // Skips the whole suite when the fixture reports a reason. Otherwise it starts the server and
    // maps two accounts, which must give distinct positive ids because every later test tells the
    // members apart by id.
    void initTestCase()
    {
        if (const QString why = ServiceFixture::skipReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        m_demo = m_server.loyaltyMemberFor(QStringLiteral("demo"), QStringLiteral("demo123"));
        m_lily = m_server.loyaltyMemberFor(QStringLiteral("lily"), QStringLiteral("lily2024"));
        QVERIFY(m_demo > 0 && m_lily > 0 && m_demo != m_lily);
    }
    void cleanupTestCase()
    {
        if (ServiceFixture::skipReason().isEmpty()) // a skipped suite started nothing
            QVERIFY(m_server.stop());
    }

    // The window for a key's embedded time lies between four and six minutes on both sides of now.
    // A key made with a different encryption key, a key whose content is not a time, a key that is
    // not hex, and an empty key are all refused with 403.
    void passKeyIsChecked_data()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QTest::addColumn<QString>("passKey");
        QTest::addColumn<int>("status");
        QTest::newRow("fresh") << ServiceFixture::passKey(now) << 200;
        QTest::newRow("four minutes old") << ServiceFixture::passKey(now - 4 * 60000) << 200;
        QTest::newRow("six minutes old") << ServiceFixture::passKey(now - 6 * 60000) << 403;
        QTest::newRow("six minutes ahead") << ServiceFixture::passKey(now + 6 * 60000) << 403;
        QTest::newRow("a day old") << ServiceFixture::passKey(now - 86400000) << 403;
        // now / 1000 * 1000 truncates to whole seconds (12345 gives 12000), so this row differs
        // from a valid key only in the key used to encrypt it.
        QTest::newRow("another key") << ServiceFixture::encryptWith(QByteArray::number(now / 1000 * 1000), "0123456789abcdef") << 403;
        QTest::newRow("not a time") << ServiceFixture::encryptWith("hello", "p4kw7tzemx2rhcyn") << 403;
        QTest::newRow("not hex") << QStringLiteral("zz") << 403;
        QTest::newRow("empty") << QString() << 403;
    }
    // The same key is checked on a form method and on the version-check GET, so both routes are
    // shown to apply the same rule.
    void passKeyIsChecked()
    {
        QFETCH(QString, passKey);
        QFETCH(int, status);
        QCOMPARE(m_server.loyaltyForm(path(QStringLiteral("getPointCardsByCompany"), {K}, passKey),
                                      query({{QStringLiteral("memberId"), QString::number(m_demo)}})).status,
                 status);
        QCOMPARE(m_server.get(m_server.loyaltyPort(), QStringLiteral("appsmgr/vxm/checkVersion/net.loyalty.demo/") + passKey).status,
                 status);
    }

    // The known app id answers with its iOS build and a download URL; any other app id gives 404
    // even with a valid pass key.
    void versionCheckNamesTheBuild()
    {
        const auto answer = m_server.get(m_server.loyaltyPort(),
                                         QStringLiteral("appsmgr/vxm/checkVersion/net.loyalty.demo/") + ServiceFixture::passKeyNow());
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.object().value(QStringLiteral("iosBuild")).toString(), QStringLiteral("1.0"));
        QVERIFY(answer.object().value(QStringLiteral("iosUrl")).toString().startsWith(QStringLiteral("http")));
        QCOMPARE(m_server.get(m_server.loyaltyPort(), QStringLiteral("appsmgr/vxm/checkVersion/other.app/") + ServiceFixture::passKeyNow()).status, 404);
    }

    // Reads the seeded cards of a third account through admin. It expects exactly two: a noodle
    // card at 4 of 10 points and a coffee card whose points equal its total.
    void demoMemberHoldsCardsToScanOn()
    {
        const qint64 mei = m_server.loyaltyMemberFor(QStringLiteral("mei"), QStringLiteral("mei12345"));
        QVERIFY(mei > 0);
        const QJsonArray cards = admin(QStringLiteral("pointCards"), mei);
        QCOMPARE(cards.size(), 2);
        const QJsonObject noodle = byKey(cards, QStringLiteral("cardKey"), QStringLiteral("demo-mei-noodle"));
        QCOMPARE(noodle.value(QStringLiteral("point")).toInt(), 4);
        QCOMPARE(noodle.value(QStringLiteral("totalPoints")).toInt(), 10);
        QCOMPARE(noodle.value(QStringLiteral("storeName")).toString(), QStringLiteral("Bund Noodle House"));
        const QJsonObject coffee = byKey(cards, QStringLiteral("cardKey"), QStringLiteral("demo-mei-coffee"));
        QCOMPARE(coffee.value(QStringLiteral("point")).toInt(), coffee.value(QStringLiteral("totalPoints")).toInt());
        QCOMPARE(coffee.value(QStringLiteral("merchantId")).toInteger(), 1002);
    }

    // The same credentials map to the same id on a second call; a wrong password maps to 0, not to
    // a new member.
    void memberMappingIsStable()
    {
        QCOMPARE(m_server.loyaltyMemberFor(QStringLiteral("demo"), QStringLiteral("demo123")), m_demo);
        QCOMPARE(m_server.loyaltyMemberFor(QStringLiteral("demo"), QStringLiteral("wrong")), 0);
    }

    void pointCardsMergeByKey()
    {
        // First upload: two cards of the member and one of someone else.
        QJsonArray answer = syncCards(m_demo, {card(QStringLiteral("K1"), m_demo, 3, 1000), card(QStringLiteral("K2"), m_demo, 0, 0),
                                               card(QStringLiteral("KL"), m_lily, 7, 1000)});
        // Only two cards come back: the card tagged with the other member's id is dropped, and the
        // check against m_lily's cards shows it was not stored under that member either.
        QCOMPARE(answer.size(), 2);
        const QJsonObject k1 = byKey(answer, QStringLiteral("cardKey"), QStringLiteral("K1"));
        // Answered in natural types, whatever came as text; a new card's
        // points come from its logs, not from the upload.
        QVERIFY(k1.value(QStringLiteral("point")).isDouble());
        QCOMPARE(k1.value(QStringLiteral("point")).toInt(), 0);
        QVERIFY(k1.value(QStringLiteral("memberId")).isDouble());
        QCOMPARE(k1.value(QStringLiteral("memberId")).toInteger(), m_demo);
        QCOMPARE(k1.value(QStringLiteral("name")).toString(), QStringLiteral("Noodle stamp card"));
        QVERIFY(k1.value(QStringLiteral("cardKey")).isString());
        // An empty lastUpdatedUserId is left out of the answer rather than echoed as an empty
        // string.
        QVERIFY(!k1.contains(QStringLiteral("lastUpdatedUserId")));
        QVERIFY(admin(QStringLiteral("pointCards"), m_lily).isEmpty());

        // Newer wins, equal or older times keep the service's copy; the
        // points never follow an upload.
        const auto named = [](QJsonObject record, const QString &name) {
            // record is taken by value, so only the copy gets the store name and card()'s output
            // stays plain.
            record.insert(QStringLiteral("storeName"), name);
            return record;
        };
        // K1 at time 2000 is newer than the stored 1000 and replaces it, name included. K2 at 0
        // equals the stored 0, so the stored copy stays and its storeName remains empty. Neither
        // uploaded point count is taken.
        answer = syncCards(m_demo, {named(card(QStringLiteral("K1"), m_demo, 5, 2000), QStringLiteral("Newer")),
                                    named(card(QStringLiteral("K2"), m_demo, 9, 0), QStringLiteral("Same time"))});
        QCOMPARE(byKey(answer, QStringLiteral("cardKey"), QStringLiteral("K1")).value(QStringLiteral("storeName")).toString(), QStringLiteral("Newer"));
        QCOMPARE(byKey(answer, QStringLiteral("cardKey"), QStringLiteral("K1")).value(QStringLiteral("point")).toInt(), 0);
        QVERIFY(byKey(answer, QStringLiteral("cardKey"), QStringLiteral("K2")).value(QStringLiteral("storeName")).toString().isEmpty());
        // Time 1500 is older than the stored 2000, so the "Older" name is rejected.
        answer = syncCards(m_demo, {named(card(QStringLiteral("K1"), m_demo, 1, 1500), QStringLiteral("Older"))});
        QCOMPARE(byKey(answer, QStringLiteral("cardKey"), QStringLiteral("K1")).value(QStringLiteral("storeName")).toString(), QStringLiteral("Newer"));

        // The answer is the whole list, whatever the upload held.
        answer = syncCards(m_demo, {});
        // An empty upload still returns both of the member's cards.
        QCOMPARE(answer.size(), 2);
        // The sync answer matches the admin view exactly, order and JSON types included.
        QCOMPARE(admin(QStringLiteral("pointCards"), m_demo), answer);

        // Another member cannot take over a key.
        answer = syncCards(m_lily, {card(QStringLiteral("K1"), m_lily, 10, 9000)});
        // m_lily holds no cards, and K1 is not moved over even with a far newer time.
        QVERIFY(answer.isEmpty());
        QCOMPARE(byKey(admin(QStringLiteral("pointCards"), m_demo), QStringLiteral("cardKey"), QStringLiteral("K1")).value(QStringLiteral("storeName")).toString(), QStringLiteral("Newer"));

        // 999999 stands for a member id the service does not know.
        int status = 0;
        syncCards(999999, {card(QStringLiteral("K9"), 999999, 1, 1)}, &status);
        QCOMPARE(status, 404);
    }

    // Points come from the logs: each counts once, whichever comes first, the
    // log or its card; two phones' additions add up; an addition to a card
    // already exchanged is kept and not counted.
    void pointsFollowTheLogs()
    {
        // One log per call. Action 1 is the default; the exchange step passes 4. Every field is
        // text, as the phone sends it.
        const auto log = [this](const QString &key, int before, int after, qint64 when, int action = 1) {
            return QJsonObject{{QStringLiteral("cardKey"), key}, {QStringLiteral("memberId"), QString::number(m_demo)},
                               {QStringLiteral("bPoint"), QString::number(before)}, {QStringLiteral("aPoint"), QString::number(after)},
                               {QStringLiteral("actionType"), QString::number(action)}, {QStringLiteral("updatedTime"), QString::number(when)},
                               {QStringLiteral("storeId"), QStringLiteral("1")}};
        };
        const QString logs = QStringLiteral("syncPointCardLogs");
        // Gives -1 for a card marked used, so an exchanged card cannot be mistaken for any point
        // count.
        const auto points = [this](const QString &key) {
            const QJsonObject held = byKey(admin(QStringLiteral("pointCards"), m_demo), QStringLiteral("cardKey"), key);
            return held.value(QStringLiteral("isUsed")).toInt() ? -1 : held.value(QStringLiteral("point")).toInt();
        };
        // The log before its card waits, then counts.
        QCOMPARE(m_server.loyaltyBody(path(logs, {}), json({log(QStringLiteral("P1"), 0, 3, 100)})).body, QByteArray("1"));
        // The uploaded 3 is not what sets the points: the earlier log waited for its card and is
        // applied once the card exists.
        syncCards(m_demo, {card(QStringLiteral("P1"), m_demo, 3, 100)});
        QCOMPARE(points(QStringLiteral("P1")), 3);
        // Two phones, both from 3: +2 and +4, each sent twice.
        for (int twice = 0; twice < 2; ++twice) {
            // Both phones start from 3: this one adds 2 (3 to 5) and the next line adds 4 (3 to
            // 7). The loop sends each twice, and the resends are not counted again.
            m_server.loyaltyBody(path(logs, {}), json({log(QStringLiteral("P1"), 3, 5, 200)}));
            m_server.loyaltyBody(path(logs, {}), json({log(QStringLiteral("P1"), 3, 7, 210)}));
        }
        // The uploaded 7 is ignored; the expected total is 3 + 2 + 4 = 9.
        syncCards(m_demo, {card(QStringLiteral("P1"), m_demo, 7, 210)});
        QCOMPARE(points(QStringLiteral("P1")), 9);
        // Exchanged on one phone, added to on the other.
        m_server.loyaltyBody(path(logs, {}), json({log(QStringLiteral("P1"), 9, 9, 300, 4)}));
        // A +1 after the exchange arrives later than the exchange itself.
        m_server.loyaltyBody(path(logs, {}), json({log(QStringLiteral("P1"), 9, 10, 310)}));
        // The exchange marks the card used, so points() gives -1 whatever the later addition did.
        QCOMPARE(points(QStringLiteral("P1")), -1);
        // Collects the applied flag of each stored P1 log, in stored order.
        QStringList applied;
        for (const QJsonValue &stored : admin(QStringLiteral("pointCardLogs"), m_demo)) {
            if (stored.toObject().value(QStringLiteral("cardKey")).toString() == QStringLiteral("P1"))
                applied << QString::number(stored.toObject().value(QStringLiteral("applied")).toInteger());
        }
        // Five entries rather than nine, so the resends were not stored. The first four (the
        // opening 3, +2, +4 and the exchange) were applied; the late +1 is kept with -1, meaning
        // it is not counted.
        QCOMPARE(applied, (QStringList{u"1"_qs, u"1"_qs, u"1"_qs, u"1"_qs, u"-1"_qs}));
    }

    void pointCardLogsAreTakenOnce()
    {
        // Full log records for m_lily's card L1, carrying the updater's id and name so that
        // storage of those fields can be checked.
        const auto log = [this](const QString &key, int before, int after, qint64 when) {
            return QJsonObject{{QStringLiteral("cardKey"), key}, {QStringLiteral("name"), QStringLiteral("Noodle stamp card")},
                               {QStringLiteral("memberId"), QString::number(m_lily)}, {QStringLiteral("member"), QStringLiteral("lily")},
                               {QStringLiteral("eventId"), QStringLiteral("1")}, {QStringLiteral("bPoint"), QString::number(before)},
                               {QStringLiteral("aPoint"), QString::number(after)}, {QStringLiteral("actionType"), QStringLiteral("1")},
                               {QStringLiteral("merchantId"), QStringLiteral("1001")}, {QStringLiteral("updatedTime"), QString::number(when)},
                               {QStringLiteral("updatedUserId"), QStringLiteral("42")}, {QStringLiteral("updatedUser"), QStringLiteral("Alice")},
                               {QStringLiteral("storeId"), QStringLiteral("1")}};
        };
        const QString logs = QStringLiteral("syncPointCardLogs");
        // The body is the number of logs acknowledged: two new logs give "2".
        QCOMPARE(m_server.loyaltyBody(path(logs, {}), json({log(QStringLiteral("L1"), 0, 3, 100), log(QStringLiteral("L1"), 3, 5, 200)})).body,
                 QByteArray("2"));
        // A resend after a lost answer is acknowledged without doubling.
        QCOMPARE(m_server.loyaltyBody(path(logs, {}), json({log(QStringLiteral("L1"), 0, 3, 100), log(QStringLiteral("L1"), 3, 5, 200),
                                                            log(QStringLiteral("L1"), 5, 6, 300)})).body,
                 QByteArray("3"));
        const QJsonArray stored = admin(QStringLiteral("pointCardLogs"), m_lily);
        QCOMPARE(stored.size(), 3);
        // Index 2 is the 5 to 6 log, which shows logs are stored in upload order and answered with
        // numbers, not text.
        QVERIFY(stored.at(2).toObject().value(QStringLiteral("aPoint")).isDouble());
        QCOMPARE(stored.at(2).toObject().value(QStringLiteral("aPoint")).toInt(), 6);
        QCOMPARE(stored.at(2).toObject().value(QStringLiteral("updatedUser")).toString(), QStringLiteral("Alice"));
        // An empty list acknowledges nothing.
        QCOMPARE(m_server.loyaltyBody(path(logs, {}), "[]").body, QByteArray("0"));
        // A log with no card key is not acknowledged.
        QCOMPARE(m_server.loyaltyBody(path(logs, {}), json({log(QString(), 0, 1, 400)})).body, QByteArray("0"));
    }

    void couponUsesCountOnTheService()
    {
        // Nearby coupons (event type 3) around a fixed point, from which the test picks event 12.
        const QJsonArray coupons = events(QStringLiteral("getNearbyStoreEventsByCompany2"), 3, 31.23, 121.47,
                                          QStringLiteral("unused"), 0);
        const QJsonObject dessert = [&] {
            for (const auto &e : coupons)
                if (e.toObject().value(QStringLiteral("eventId")).toInteger() == 12)
                    return e.toObject();
            return QJsonObject();
        }();
        QVERIFY(!dessert.isEmpty());
        // The test needs at least two allowed stores and needs store 1 to be outside them, so that
        // a use at store 1 can serve as the disallowed case.
        const QStringList stores = dessert.value(QStringLiteral("enableStoreIds")).toString().split(QLatin1Char(','));
        QVERIFY(stores.size() >= 2 && !stores.contains(QStringLiteral("1")));
        const int limit = dessert.value(QStringLiteral("couponUseLimit")).toInt();
        QCOMPARE(limit, 3);

        // The upload claims 99 uses left; the first answer still shows the event's limit of 3.
        const QJsonObject coupon{{QStringLiteral("couponKey"), QStringLiteral("C1")}, {QStringLiteral("name"), QStringLiteral("Free dessert")},
                                 {QStringLiteral("memberId"), QString::number(m_demo)}, {QStringLiteral("eventId"), QStringLiteral("12")},
                                 {QStringLiteral("leftCount"), QStringLiteral("99")}, {QStringLiteral("isDeleted"), QStringLiteral("0")},
                                 {QStringLiteral("merchantId"), QStringLiteral("1002")}, {QStringLiteral("lastUpdatedTime"), QStringLiteral("1000")},
                                 {QStringLiteral("enableStoreIds"), dessert.value(QStringLiteral("enableStoreIds")).toString()},
                                 {QStringLiteral("status"), QStringLiteral("0")}};
        // Reads the count and status through an empty sync. The -1 defaults make a missing coupon
        // show as (-1, -1) rather than (0, 0).
        const auto left = [&] {
            const QJsonObject c = byKey(syncCoupons(m_demo, {}), QStringLiteral("couponKey"), QStringLiteral("C1"));
            return std::make_pair(c.value(QStringLiteral("leftCount")).toInt(-1), c.value(QStringLiteral("status")).toInt(-1));
        };
        QJsonObject first = byKey(syncCoupons(m_demo, {coupon}), QStringLiteral("couponKey"), QStringLiteral("C1"));
        QCOMPARE(first.value(QStringLiteral("leftCount")).toInt(), limit);

        const qint64 store = stores.at(0).toLongLong();
        // The first use at an allowed store leaves 2 of 3, with status 0.
        QCOMPARE(couponUse(QStringLiteral("C1"), m_demo, store, 5000), QByteArray("1"));
        QCOMPARE(left(), std::make_pair(limit - 1, 0));
        // The same use resent, with the same store and time, is not counted again.
        QCOMPARE(couponUse(QStringLiteral("C1"), m_demo, store, 5000), QByteArray("1"));
        QCOMPARE(left(), std::make_pair(limit - 1, 0));
        // A use at store 1, which is outside the allowed stores, is acknowledged but not counted.
        QCOMPARE(couponUse(QStringLiteral("C1"), m_demo, 1, 6000), QByteArray("1"));
        QCOMPARE(left(), std::make_pair(limit - 1, 0));
        // Another member's use of this member's coupon key is not counted either.
        QCOMPARE(couponUse(QStringLiteral("C1"), m_lily, store, 6500), QByteArray("1"));
        QCOMPARE(left(), std::make_pair(limit - 1, 0));
        // The uses at 7000 and at the second allowed store at 8000 count: 2, then 1, then 0, and
        // at 0 the status becomes 1.
        couponUse(QStringLiteral("C1"), m_demo, store, 7000);
        couponUse(QStringLiteral("C1"), m_demo, stores.at(1).toLongLong(), 8000);
        QCOMPARE(left(), std::make_pair(0, 1));
        // A use after the limit leaves the count at 0, not negative.
        couponUse(QStringLiteral("C1"), m_demo, store, 9000);
        QCOMPARE(left(), std::make_pair(0, 1));

        // A later upload deletes the coupon but cannot give back uses.
        QJsonObject deleted = coupon;
        deleted[QStringLiteral("isDeleted")] = QStringLiteral("1");
        // The current time is far newer than 1000, so this deletion wins the merge.
        deleted[QStringLiteral("lastUpdatedTime")] = QString::number(QDateTime::currentMSecsSinceEpoch());
        const QJsonObject after = byKey(syncCoupons(m_demo, {deleted}), QStringLiteral("couponKey"), QStringLiteral("C1"));
        QCOMPARE(after.value(QStringLiteral("isDeleted")).toInt(), 1);
        // Deleting keeps leftCount at 0; it does not reset to the limit.
        QCOMPARE(after.value(QStringLiteral("leftCount")).toInt(), 0);
        // Five logs are kept for this member: 5000, 6000 at store 1, 7000, 8000 and 9000. Refused
        // uses are stored, the resend at 5000 is not, and the other member's use is not filed
        // under this member.
        QCOMPARE(admin(QStringLiteral("memberCouponLogs"), m_demo).size(), 5);
    }

    // The demo's coupons in the states a member meets, and the issue limit.
    void demoCouponStatesAndTheIssueLimit()
    {
        // The seeded coupons of the third account cover one with a use left (status 0) and one
        // used up (status 1).
        const qint64 mei = m_server.loyaltyMemberFor(QStringLiteral("mei"), QStringLiteral("mei12345"));
        QVERIFY(mei > 0);
        const QJsonArray held = admin(QStringLiteral("memberCoupons"), mei);
        const QJsonObject cinema = byKey(held, QStringLiteral("couponKey"), QStringLiteral("demo-mei-cinema"));
        QCOMPARE(cinema.value(QStringLiteral("leftCount")).toInt(), 1);
        QCOMPARE(cinema.value(QStringLiteral("status")).toInt(), 0);
        const QJsonObject lunch = byKey(held, QStringLiteral("couponKey"), QStringLiteral("demo-mei-lunch"));
        QCOMPARE(lunch.value(QStringLiteral("leftCount")).toInt(), 0);
        QCOMPARE(lunch.value(QStringLiteral("status")).toInt(), 1);

        // Lily holds the one spa welcome: the next one collected is past the issue limit.
        const QJsonObject spa{{QStringLiteral("couponKey"), QStringLiteral("SPA2")},
                              {QStringLiteral("memberId"), QString::number(m_demo)},
                              {QStringLiteral("eventId"), QStringLiteral("14")},
                              {QStringLiteral("isDeleted"), QStringLiteral("0")},
                              {QStringLiteral("lastUpdatedTime"), QStringLiteral("1000")}};
        // Collecting past event 14's issue limit still stores the coupon, with status 2 and no
        // uses left.
        const QJsonObject issued = byKey(syncCoupons(m_demo, {spa}), QStringLiteral("couponKey"), QStringLiteral("SPA2"));
        QCOMPARE(issued.value(QStringLiteral("status")).toInt(), 2);
        QCOMPARE(issued.value(QStringLiteral("leftCount")).toInt(), 0);
    }

    // The coupon's stores and uses come from its event, not from the upload.
    void couponTermsComeFromTheEvent()
    {
        // Every term in this upload (merchant, stores and uses) differs from event 11's, so each
        // check shows where the stored value came from.
        const QJsonObject widened{{QStringLiteral("couponKey"), QStringLiteral("WIDE")},
                                  {QStringLiteral("memberId"), QString::number(m_demo)},
                                  {QStringLiteral("eventId"), QStringLiteral("11")},
                                  {QStringLiteral("merchantId"), QStringLiteral("1003")},
                                  {QStringLiteral("enableStoreIds"), QStringLiteral("1,2,3,99")},
                                  {QStringLiteral("leftCount"), QStringLiteral("50")},
                                  {QStringLiteral("isDeleted"), QStringLiteral("0")},
                                  {QStringLiteral("lastUpdatedTime"), QStringLiteral("1000")}};
        QJsonObject stored = byKey(syncCoupons(m_demo, {widened}), QStringLiteral("couponKey"), QStringLiteral("WIDE"));
        // The stored terms are the event's: store "1", merchant 1001 and one use, whatever the
        // upload claimed.
        QCOMPARE(stored.value(QStringLiteral("enableStoreIds")).toString(), QStringLiteral("1"));
        QCOMPARE(stored.value(QStringLiteral("merchantId")).toInteger(), 1001);
        QCOMPARE(stored.value(QStringLiteral("leftCount")).toInt(), 1);
        // A later upload cannot widen them either, and a use at another store is refused.
        QJsonObject again = widened;
        // A newer time wins the merge for other fields, but the next checks show that the terms
        // still do not widen.
        again[QStringLiteral("lastUpdatedTime")] = QStringLiteral("2000");
        stored = byKey(syncCoupons(m_demo, {again}), QStringLiteral("couponKey"), QStringLiteral("WIDE"));
        QCOMPARE(stored.value(QStringLiteral("enableStoreIds")).toString(), QStringLiteral("1"));
        // Store 99 is not allowed by the event, so the use is acknowledged but leaves the one
        // remaining use untouched.
        QCOMPARE(couponUse(QStringLiteral("WIDE"), m_demo, 99, 3000), QByteArray("1"));
        stored = byKey(syncCoupons(m_demo, {}), QStringLiteral("couponKey"), QStringLiteral("WIDE"));
        QCOMPARE(stored.value(QStringLiteral("leftCount")).toInt(), 1);
    }

    void reservationsAreRefusedWithTheirCode_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<qint64>("when");
        QTest::addColumn<int>("people");
        QTest::addColumn<qint64>("expected");
        // Times are built in store time, so rows mean the same wherever the test runs. Codes: -3
        // for a time already passed, -2 for outside opening hours, -4 for a rest day, -5 for too
        // many people, -1 for a store without reservations or for zero people.
        QTest::newRow("time passed") << "1" << QDateTime::currentMSecsSinceEpoch() - 3600000 << 2 << qint64(-3);
        QTest::newRow("closed at night") << "1" << shanghai(1, 3) << 2 << qint64(-2);
        // 22:00 is refused like 03:00, so a booking exactly at closing time counts as outside the
        // hours.
        QTest::newRow("closed just at closing") << "1" << shanghai(1, 22) << 2 << qint64(-2);
        // daysToWeekday never returns 0, so this is always a future Monday at store 2 and never
        // today.
        QTest::newRow("rest day") << "2" << shanghai(daysToWeekday(1), 12) << 2 << qint64(-4);
        QTest::newRow("more people than seats") << "3" << shanghai(2, 12) << 9 << qint64(-5);
        QTest::newRow("store takes no reservations") << "12" << shanghai(1, 12) << 2 << qint64(-1);
        QTest::newRow("nobody") << "1" << shanghai(1, 12) << 0 << qint64(-1);
    }
    // reserve turns non-200 replies into codes of -200 or lower, so a transport failure can never
    // match an expected refusal.
    void reservationsAreRefusedWithTheirCode()
    {
        QFETCH(QString, store);
        QFETCH(qint64, when);
        QFETCH(int, people);
        QFETCH(qint64, expected);
        QCOMPARE(reserve(store, when, people), expected);
    }

    void reservationsFillTheHouseAndShowInTheHistory()
    {
        // Store 3 takes reservations and answers with its own store key; store 12 answers with an
        // empty object.
        const QJsonObject offer = m_server.loyaltyForm(path(QStringLiteral("enableReserved"), {K}),
                                                       query({{QStringLiteral("outerStoreId"), QStringLiteral("3")}})).object();
        QCOMPARE(offer.value(QStringLiteral("storeKey")).toString(), QStringLiteral("3"));
        QVERIFY(m_server.loyaltyForm(path(QStringLiteral("enableReserved"), {K}),
                                     query({{QStringLiteral("outerStoreId"), QStringLiteral("12")}})).object().isEmpty());

        // 19:00 store time three days ahead, which is far enough away that the bookings stay in
        // the future.
        const qint64 dinner = shanghai(3, 19);
        const qint64 first = reserve(QStringLiteral("3"), dinner, 6);
        QVERIFY(first > 0);
        // Six are already booked at 19:00, and four more half an hour later are refused. The two
        // at 19:00 on the next line fit, so 6 + 2 is accepted where 6 + 4 overlapping is not.
        QCOMPARE(reserve(QStringLiteral("3"), dinner + 30 * 60000, 4), qint64(-5));
        const qint64 second = reserve(QStringLiteral("3"), dinner, 2);
        // Reservation ids grow with each booking.
        QVERIFY(second > first);
        // Eight people two hours later are accepted, so the earlier bookings no longer hold seats
        // by then.
        QVERIFY(reserve(QStringLiteral("3"), dinner + 2 * 3600000, 8) > 0);

        // The history holds every booking the member has made, including seeded ones and any from
        // earlier tests.
        const QJsonArray all = m_server.loyaltyForm(path(QStringLiteral("reservationHistory"), {K, QString::number(m_demo)}), {}).array();
        // The demo member starts with bookings of its own at other stores.
        QJsonArray history;
        for (const QJsonValue &r : all) {
            if (r.toObject().value(QStringLiteral("storeKey")).toString() == QStringLiteral("3"))
                history.append(r);
        }
        // Three bookings at store 3; the refused one left no record.
        QCOMPARE(history.size(), 3);
        // The latest appointment comes first, which is the 21:00 booking made last.
        QCOMPARE(history.at(0).toObject().value(QStringLiteral("appointmentTime")).toInteger(), dinner + 2 * 3600000);
        // The first store-3 booking carries the store name the reservation offer gave and the
        // requester's name as sent.
        const QJsonObject stored = byKey(history, QStringLiteral("storeKey"), QStringLiteral("3"));
        QCOMPARE(stored.value(QStringLiteral("storeName")).toString(), offer.value(QStringLiteral("storeName")).toString());
        QCOMPARE(stored.value(QStringLiteral("requestName")).toString(), QStringLiteral("Wang Li"));
        // m_lily has made no bookings, so that history is empty.
        QVERIFY(m_server.loyaltyForm(path(QStringLiteral("reservationHistory"), {K, QString::number(m_lily)}), {}).array().isEmpty());
    }

    // A booking sent again because its answer was lost is the same booking.
    void aRepeatedBookingIsStoredOnce()
    {
        // Noon four days ahead, which no other test books, so any match at that time is this
        // booking.
        const qint64 lunch = shanghai(4, 12);
        const qint64 first = reserve(QStringLiteral("3"), lunch, 2);
        QVERIFY(first > 0);
        // A resend with the same store, time and party returns the first id instead of creating a
        // second booking.
        QCOMPARE(reserve(QStringLiteral("3"), lunch, 2), first);
        const QJsonArray all = m_server.loyaltyForm(path(QStringLiteral("reservationHistory"), {K, QString::number(m_demo)}), {}).array();
        int atLunch = 0;
        for (const QJsonValue &r : all)
            atLunch += r.toObject().value(QStringLiteral("appointmentTime")).toInteger() == lunch ? 1 : 0;
        // Only one booking exists at that time in the member's history.
        QCOMPARE(atLunch, 1);
    }

    void demoMemberHasBookingsPastAndAhead()
    {
        // Checks the seeded bookings only; those at store 3, added by earlier tests, are skipped.
        const QJsonArray all = m_server.loyaltyForm(path(QStringLiteral("reservationHistory"), {K, QString::number(m_demo)}), {}).array();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        int ahead = 0;
        int passed = 0;
        // Starting at the largest qint64 lets the first record pass the latest-first check.
        qint64 previous = std::numeric_limits<qint64>::max();
        for (const QJsonValue &value : all) {
            const QJsonObject r = value.toObject();
            if (r.value(QStringLiteral("storeKey")).toString() == QStringLiteral("3"))
                continue;
            const qint64 when = r.value(QStringLiteral("appointmentTime")).toInteger();
            QVERIFY(when <= previous); // latest first
            previous = when;
            (when > now ? ahead : passed)++;
            QVERIFY(!r.value(QStringLiteral("storeName")).toString().isEmpty());
            QVERIFY(r.value(QStringLiteral("reservationId")).toInteger() > 0);
        }
        // The seeded history holds one booking ahead of now and two already past.
        QCOMPARE(ahead, 1);
        QCOMPARE(passed, 2);
    }

    void eventsNearbyComeNearestFirst()
    {
        // Card events (type 1) around a central point; at least three are expected so the ordering
        // check compares something.
        const QJsonArray cards = events(QStringLiteral("getNearbyStoreEventsByCompany2"), 1, 31.2304, 121.4737,
                                        QStringLiteral("unused"), 0);
        QVERIFY(cards.size() >= 3);
        // -1 is below any distance, so the first event always passes.
        double previous = -1;
        for (const auto &value : cards) {
            const QJsonObject e = value.toObject();
            QCOMPARE(e.value(QStringLiteral("eventType")).toInt(), 1);
            QVERIFY(!e.value(QStringLiteral("storeName")).toString().isEmpty());
            const double d = km(31.2304, 121.4737, e.value(QStringLiteral("lat")).toDouble(),
                                e.value(QStringLiteral("lon")).toDouble());
            // Allows equal distances and a 1e-9 km rounding slack between this formula and the
            // service's.
            QVERIFY(d + 1e-9 >= previous);
            previous = d;
        }
        // Path segments "1", K and "1" before the pass key; the answer lists event ids 1 and 2 in
        // that order.
        const QJsonArray atStore = m_server.loyaltyForm(path(QStringLiteral("salesEventsByOuterStore"),
                                                             {QStringLiteral("1"), K, QStringLiteral("1")}), {}).array();
        QList<qint64> ids;
        for (const auto &value : atStore)
            ids.append(value.toObject().value(QStringLiteral("eventId")).toInteger());
        QCOMPARE(ids, (QList<qint64>{1, 2}));
    }

    void shakeFindsCouponsWithinReach()
    {
        // Shake counts 0 and 1 at the same position give different non-empty lists, all of coupon
        // type 3.
        const QJsonArray first = events(QStringLiteral("shakeStoreEvents"), 3, 31.2304, 121.4737, QStringLiteral("shakeCount"), 0);
        const QJsonArray second = events(QStringLiteral("shakeStoreEvents"), 3, 31.2304, 121.4737, QStringLiteral("shakeCount"), 1);
        QVERIFY(!first.isEmpty());
        QVERIFY(!second.isEmpty());
        QVERIFY(first != second);
        QJsonArray both = first;
        for (const auto &value : second)
            both.append(value);
        for (const auto &value : both)
            QCOMPARE(value.toObject().value(QStringLiteral("eventType")).toInt(), 3);
        // At 30.0, 119.0 nothing is within reach, so the list is empty.
        QVERIFY(events(QStringLiteral("shakeStoreEvents"), 3, 30.0, 119.0, QStringLiteral("shakeCount"), 0).isEmpty());
    }

    void malformedRequestsGetClientErrors_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("form");
        QTest::addColumn<int>("status");
        // Each row gives the target under the service prefix, the raw body, whether the body goes
        // as a form, and the expected status. A missing required field gives 400, a missing or
        // wrong pass key or company gives 403, and an unknown method gives 404.
        QTest::newRow("unknown method") << path(QStringLiteral("dropEverything"), {K}) << QByteArray() << true << 404;
        // The path ends at the company key with no pass key segment after it.
        QTest::newRow("no pass key") << QStringLiteral("getPointCardsByCompany/") + K << QByteArray("memberId=1") << true << 403;
        QTest::newRow("wrong company") << path(QStringLiteral("getPointCardsByCompany"), {QStringLiteral("OTHER")}) << QByteArray("memberId=1") << true << 403;
        QTest::newRow("member id missing") << path(QStringLiteral("getPointCardsByCompany"), {K}) << QByteArray() << true << 400;
        QTest::newRow("position missing") << path(QStringLiteral("getNearbyStoreEventsByCompany2"), {K}) << QByteArray("eventType=1") << true << 400;
        QTest::newRow("outer member missing") << path(QStringLiteral("mapMemberId"), {K}) << QByteArray("account=x") << true << 400;
        QTest::newRow("log body not JSON") << path(QStringLiteral("syncPointCardLogs"), {}) << QByteArray("[{\"cardKey\":") << false << 400;
        QTest::newRow("log body a number") << path(QStringLiteral("syncMemberCouponLogs"), {}) << QByteArray("5") << false << 400;
        QTest::newRow("reservation not JSON") << path(QStringLiteral("doReservation"), {K}) << QByteArray("{") << false << 400;
        QTest::newRow("reservation a list") << path(QStringLiteral("doReservation"), {K}) << QByteArray("[]") << false << 400;
        QTest::newRow("reservation without time") << path(QStringLiteral("doReservation"), {K})
                                                  << QByteArray("{\"storeKey\":\"1\",\"requestMember\":1}") << false << 400;
    }
    void malformedRequestsGetClientErrors()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        QFETCH(bool, form);
        QFETCH(int, status);
        // Form rows go through a raw post so the body bytes are sent exactly as given; the other
        // rows go through loyaltyBody.
        const auto reply = form ? m_server.post(m_server.loyaltyPort(), QStringLiteral("MerchantApps/service/thirdParty/") + target, body,
                                                "application/x-www-form-urlencoded; charset=utf-8")
                                : m_server.loyaltyBody(target, body);
        QCOMPARE(reply.status, status);
        // The service is still there after it.
        QCOMPARE(m_server.loyaltyForm(path(QStringLiteral("reservedStoreIds"), {K}), {}).status, 200);
    }

    // A body that is not JSON is refused with 400 and changes nothing: the member's card count is
    // the same before and after.
    void syncBodyNotJsonLeavesTheCards()
    {
        const qsizetype before = admin(QStringLiteral("pointCards"), m_demo).size();
        const auto reply = m_server.loyaltyBody(path(QStringLiteral("syncPointCards"), {QString::number(m_demo), K}), "not json");
        QCOMPARE(reply.status, 400);
        QCOMPARE(admin(QStringLiteral("pointCards"), m_demo).size(), before);
    }
};

// Runs the suite without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestLoyaltyService)
#include "tst_loyaltyservice.moc"
