// The catalogue service of loyalty-server, over HTTP as the phone uses it.
#include "ServiceFixture.h"

#include <QSet>
#include <QTest>

#include <cmath>

namespace {

// Builds a form query from name/value pairs, in the order given. A repeated name is added again
// rather than replaced, and an empty list gives an empty query.
QUrlQuery query(std::initializer_list<std::pair<QString, QString>> items)
{
    QUrlQuery q;
    for (const auto &[name, value] : items)
        q.addQueryItem(name, value);
    return q;
}

// Great-circle distance in kilometres by the haversine formula on a sphere of radius 6371 km. For
// example, one degree of latitude along a meridian gives 2 * 6371 * asin(sin(0.5°)) ≈ 111.19 km.
double km(double lat1, double lon1, double lat2, double lon2)
{
    const double rad = M_PI / 180.0;
    const double a = std::pow(std::sin((lat2 - lat1) * rad / 2), 2)
        + std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::pow(std::sin((lon2 - lon1) * rad / 2), 2);
    return 2 * 6371.0 * std::asin(std::sqrt(a));
}

// Store ids in the order the array lists them. A record without "storeID" gives 0 rather than
// being skipped, so the list is always as long as the array.
QList<qint64> idsOf(const QJsonArray &stores)
{
    QList<qint64> ids;
    for (const auto &store : stores)
        ids.append(store.toObject().value(QStringLiteral("storeID")).toInteger());
    return ids;
}

} // namespace

// Runs against one server for the whole suite: initTestCase starts it and cleanupTestCase stops
// it. Data written by one test, such as members, favourites and comments, therefore stays visible
// to the tests that run after it.
class TestCatalogueService : public QObject
{
    Q_OBJECT

    ServiceFixture m_server;

    // One page of stores around a point, with the main and sub category ids as filters ("0" takes
    // every category in these tests). startIndex and endIndex are inclusive positions, so 0 and 99
    // ask for up to 100 stores; coordinates are sent with six decimals.
    QJsonArray storesNear(const QString &mainId, const QString &subId, double lat, double lon, int start, int end)
    {
        return m_server
            .catalogue(QStringLiteral("getEventStoreListByMainCategory"),
                       query({{QStringLiteral("mainCategoryID"), mainId},
                              {QStringLiteral("subCategoryID"), subId},
                              {QStringLiteral("baseLat"), QString::number(lat, 'f', 6)},
                              {QStringLiteral("baseLon"), QString::number(lon, 'f', 6)},
                              {QStringLiteral("startIndex"), QString::number(start)},
                              {QStringLiteral("endIndex"), QString::number(end)}}))
            .array();
    }

    // Logs in through the catalogue and returns the member id as text; toVariant() turns a numeric
    // or a string id alike into a string. The tests read "0" as a failed login.
    QString outerIdOf(const QString &account, const QString &password)
    {
        return m_server
            .catalogue(QStringLiteral("memberLogin"),
                       query({{QStringLiteral("account"), account}, {QStringLiteral("password"), password}}))
            .object()
            .value(QStringLiteral("memberID"))
            .toVariant()
            .toString();
    }

private Q_SLOTS:
    // Skips the whole suite when the requested backend cannot be had. A server that fails to come
    // up fails here with the fixture's error text.
    void initTestCase()
    {
        if (const QString why = ServiceFixture::skipReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    }
    // Only a suite that passed the skip check started a server. stop() passes only when the server
    // exits with status 0 after SIGTERM.
    void cleanupTestCase()
    {
        if (ServiceFixture::skipReason().isEmpty()) // a skipped suite started nothing
            QVERIFY(m_server.stop());
    }

    // One run per store list: the nearby list (isVIP 0) and the brand list (isVIP 1).
    void categoryCountsMatchTheStoreLists_data()
    {
        QTest::addColumn<int>("isVip");
        QTest::newRow("nearby (all stores)") << 0;
        QTest::newRow("brand stores") << 1;
    }
    void categoryCountsMatchTheStoreLists()
    {
        QFETCH(int, isVip);
        // Each main category's storeCount must equal the length of its own store list, fetched
        // with sub category 0 and a page of 100. At least three categories, each with sub
        // categories, are required.
        const QJsonArray categories =
            m_server.catalogue(QStringLiteral("getStoreMainCategoryList"),
                               query({{QStringLiteral("isVIP"), QString::number(isVip)}}))
                .array();
        QVERIFY(categories.size() >= 3);
        for (const auto &value : categories) {
            const QJsonObject category = value.toObject();
            const QString mainId = QString::number(category.value(QStringLiteral("mainCategoryID")).toInteger());
            QVERIFY(!category.value(QStringLiteral("mainCategoryName")).toString().isEmpty());
            const QJsonArray subs = category.value(QStringLiteral("subCategories")).toArray();
            QVERIFY(!subs.isEmpty());
            // Brand categories are checked against getBrandStoreList, and nearby ones against the
            // nearby list around a fixed point in Shanghai.
            const QJsonArray stores = isVip
                ? m_server
                      .catalogue(QStringLiteral("getBrandStoreList"),
                                 query({{QStringLiteral("mainCategoryID"), mainId},
                                        {QStringLiteral("subCategoryID"), QStringLiteral("0")},
                                        {QStringLiteral("startIndex"), QStringLiteral("0")},
                                        {QStringLiteral("endIndex"), QStringLiteral("99")}}))
                      .array()
                : storesNear(mainId, QStringLiteral("0"), 31.23, 121.47, 0, 99);
            QCOMPARE(category.value(QStringLiteral("storeCount")).toInteger(), stores.size());
            // The sub categories split the main category without overlap.
            QSet<qint64> union_;
            qsizetype total = 0;
            for (const auto &sub : subs) {
                const QString subId = QString::number(sub.toObject().value(QStringLiteral("subCategoryID")).toInteger());
                // Each sub category's nearby list is fetched on its own. Summing their sizes and
                // uniting their ids lets the two checks below tell overlap (total larger than the
                // list) from gaps (union smaller than the list).
                const auto ids = idsOf(storesNear(mainId, subId, 31.23, 121.47, 0, 99));
                total += ids.size();
                union_.unite(QSet<qint64>(ids.begin(), ids.end()));
            }
            // The sub category lists come from the nearby method in both rows, so the split is
            // compared only against the nearby list.
            if (!isVip) {
                QCOMPARE(total, stores.size());
                QCOMPARE(union_.size(), stores.size());
            }
        }
    }

    void pagesAreDisjointWindowsOfOneOrder()
    {
        // The reference is one request for up to 100 stores; at least 30 are needed so that the
        // walk below covers several pages.
        const QJsonArray all = storesNear(QStringLiteral("0"), QStringLiteral("0"), 31.23, 121.47, 0, 99);
        QVERIFY(all.size() >= 30);
        QList<qint64> paged;
        // Walks windows of 16 positions (start to start+15 inclusive): 0–15, 16–31, 32–47 and so
        // on, stopping at the first page with fewer than 15 stores.
        for (int start = 0;; start += 16) {
            const QJsonArray page = storesNear(QStringLiteral("0"), QStringLiteral("0"), 31.23, 121.47, start, start + 15);
            QVERIFY(page.size() <= 16);
            paged += idsOf(page);
            if (page.size() < 15)
                break;
        }
        // The pages, joined, must equal the single large list in the same order, and no id may
        // appear twice.
        QCOMPARE(paged, idsOf(all));
        QCOMPARE(QSet<qint64>(paged.begin(), paged.end()).size(), paged.size());
    }

    // Three points, so the ordering is checked from different places in the city.
    void storesComeNearestFirst_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::newRow("people's square") << 31.2304 << 121.4737;
        QTest::newRow("pudong") << 31.2200 << 121.5500;
        QTest::newRow("north of the city") << 31.3500 << 121.4500;
    }
    void storesComeNearestFirst()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        const QJsonArray stores = storesNear(QStringLiteral("0"), QStringLiteral("0"), lat, lon, 0, 99);
        QVERIFY(stores.size() >= 30);
        // Starts below any real distance, so the first store always passes.
        double previous = -1;
        for (const auto &value : stores) {
            const QJsonObject store = value.toObject();
            const double d = km(lat, lon, store.value(QStringLiteral("lat")).toDouble(),
                                store.value(QStringLiteral("lon")).toDouble());
            // Distances may not shrink along the list. The 1e-6 km slack lets equal distances that
            // differ only by rounding pass, and a failure names the store.
            QVERIFY2(d + 1e-6 >= previous, qPrintable(store.value(QStringLiteral("storeName")).toString()));
            // The server's own "distance" field must agree with the haversine figure to within
            // 0.05 km, i.e. 50 m.
            QVERIFY(std::fabs(store.value(QStringLiteral("distance")).toDouble() - d) < 0.05);
            previous = d;
        }
    }

    void storeRecordsCarryWhatTheScreensShow()
    {
        // Asking for ids "3,5,8" must return exactly those stores, in that order.
        const QJsonArray stores = m_server
                                      .catalogue(QStringLiteral("getStoreListByID"),
                                                 query({{QStringLiteral("storeID"), QStringLiteral("3,5,8")}}))
                                      .array();
        QCOMPARE(idsOf(stores), (QList<qint64>{3, 5, 8}));
        int twoNumbers = 0;
        // Every nearby store must carry non-empty text for each field the screens show. It must
        // also have a rate from 0 to 5; a missing rate reads as -1 and fails.
        for (const auto &value : storesNear(QStringLiteral("0"), QStringLiteral("0"), 31.23, 121.47, 0, 99)) {
            const QJsonObject store = value.toObject();
            for (const char *field : {"storeName", "address", "tel", "intro", "cost", "storePicUrl"})
                QVERIFY2(!store.value(QLatin1String(field)).toString().isEmpty(), field);
            const int rate = store.value(QStringLiteral("rate")).toInt(-1);
            QVERIFY(rate >= 0 && rate <= 5);
            // A phone field may hold two numbers separated by one space. Double spaces are
            // refused, and at least one store must actually list two numbers.
            const QString tel = store.value(QStringLiteral("tel")).toString();
            QVERIFY(!tel.contains(QStringLiteral("  ")));
            twoNumbers += tel.split(QLatin1Char(' ')).size() == 2 ? 1 : 0;
        }
        QVERIFY(twoNumbers > 0);
        // The picture address is served by the catalogue port itself.
        const QString picture = stores.at(0).toObject().value(QStringLiteral("storePicUrl")).toString();
        // The picture address must point at the catalogue port on the loopback address.
        QVERIFY(picture.startsWith(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.cataloguePort())));
        // get() takes the path without its leading slash, so mid(1) drops it. The body must begin
        // with the PNG signature bytes.
        const auto image = m_server.get(m_server.cataloguePort(), QUrl(picture).path().mid(1));
        QCOMPARE(image.status, 200);
        QVERIFY(image.body.startsWith("\x89PNG"));
    }

    void searchMatchesKeywords()
    {
        // Keyword search around (31, 121) over positions 0 to 99, filtered by isVIP.
        const auto search = [this](const QString &keyword, int vip) {
            return idsOf(m_server
                             .catalogue(QStringLiteral("getStoreListBySearch"),
                                        query({{QStringLiteral("keyword"), keyword},
                                               {QStringLiteral("baseLat"), QStringLiteral("31")},
                                               {QStringLiteral("baseLon"), QStringLiteral("121")},
                                               {QStringLiteral("startIndex"), QStringLiteral("0")},
                                               {QStringLiteral("endIndex"), QStringLiteral("99")},
                                               {QStringLiteral("isVIP"), QString::number(vip)}}))
                             .array());
        };
        // The keyword in capitals must find store 1, and a phrase no store holds must find
        // nothing.
        QVERIFY(search(QStringLiteral("NOODLE"), 0).contains(1));
        QVERIFY(search(QStringLiteral("no such store"), 0).isEmpty());
        // The brand results for a common word must be a non-empty, strictly smaller subset of the
        // results for all stores.
        const auto all = search(QStringLiteral("Shanghai"), 0);
        const auto brands = search(QStringLiteral("Shanghai"), 1);
        QVERIFY(!brands.isEmpty());
        QVERIFY(brands.size() < all.size());
        for (qint64 id : brands)
            QVERIFY(all.contains(id));
    }

    void registrationThenLogin()
    {
        // Registers with a fixed e-mail and phone, the nickname also as the name, and an empty
        // card number. It returns the reply object with its status and msg.
        const auto registerMember = [this](const QString &nickname, const QString &password) {
            return m_server
                .catalogue(QStringLiteral("memberRegister"),
                           query({{QStringLiteral("email"), QStringLiteral("alice.w@example.com")},
                                  {QStringLiteral("name"), nickname},
                                  {QStringLiteral("nickname"), nickname},
                                  {QStringLiteral("password"), password},
                                  {QStringLiteral("tel"), QStringLiteral("13911112222")},
                                  {QStringLiteral("cardNo"), QString()}}))
                .object();
        };
        // Before registration, the login fails and yields "0".
        QCOMPARE(outerIdOf(QStringLiteral("alice"), QStringLiteral("secret+1")), QStringLiteral("0"));
        const QJsonObject created = registerMember(QStringLiteral("alice"), QStringLiteral("secret+1"));
        // Status 0 with a message means the member was created.
        QCOMPARE(created.value(QStringLiteral("status")).toInt(-1), 0);
        QVERIFY(!created.value(QStringLiteral("msg")).toString().isEmpty());
        // The same nickname a second time gives status 1. A four-digit password is refused with
        // some non-zero status.
        QCOMPARE(registerMember(QStringLiteral("alice"), QStringLiteral("other12")).value(QStringLiteral("status")).toInt(), 1);
        QVERIFY(registerMember(QStringLiteral("bob"), QStringLiteral("1234")).value(QStringLiteral("status")).toInt() != 0);

        // The login returns a positive member id and the phone given at registration.
        const QJsonObject login =
            m_server
                .catalogue(QStringLiteral("memberLogin"),
                           query({{QStringLiteral("account"), QStringLiteral("alice")},
                                  {QStringLiteral("password"), QStringLiteral("secret+1")}}))
                .object();
        QVERIFY(login.value(QStringLiteral("memberID")).toVariant().toLongLong() > 0);
        QCOMPARE(login.value(QStringLiteral("phone")).toString(), QStringLiteral("13911112222"));
        QVERIFY(!login.value(QStringLiteral("msg")).toString().isEmpty());
        // A space in place of the plus and a capital S must both fail. The '+' must arrive as a
        // plus, and passwords are compared with case.
        QCOMPARE(outerIdOf(QStringLiteral("alice"), QStringLiteral("secret 1")), QStringLiteral("0"));
        QCOMPARE(outerIdOf(QStringLiteral("alice"), QStringLiteral("Secret+1")), QStringLiteral("0"));
        // The seeded demo member logs in with an id of its own, different from the new member's.
        QVERIFY(outerIdOf(QStringLiteral("demo"), QStringLiteral("demo123")).toLongLong() > 0);
        QVERIFY(outerIdOf(QStringLiteral("demo"), QStringLiteral("demo123")) != login.value(QStringLiteral("memberID")).toString());
    }

    void favouritesFollowAddAndRemove()
    {
        // The seeded member tom must start with no favourites.
        const QString member = outerIdOf(QStringLiteral("tom"), QStringLiteral("tompass1"));
        const auto favourites = [&] {
            return idsOf(m_server.catalogue(QStringLiteral("getMyFavorList"), query({{QStringLiteral("memberID"), member}})).array());
        };
        QVERIFY(favourites().isEmpty());
        // Store 5 is added twice and every add is answered 200. The list still holds 5 only once,
        // ahead of 7.
        for (const char *store : {"5", "7", "5"})
            QCOMPARE(m_server
                         .catalogue(QStringLiteral("addToMyFavor"),
                                    query({{QStringLiteral("memberID"), member}, {QStringLiteral("storeID"), QLatin1String(store)}}))
                         .status,
                     200);
        QCOMPARE(favourites(), (QList<qint64>{5, 7}));
        // Removing 5 leaves only 7.
        m_server.catalogue(QStringLiteral("removeMyFavor"),
                           query({{QStringLiteral("memberID"), member}, {QStringLiteral("storeID"), QStringLiteral("5")}}));
        QCOMPARE(favourites(), (QList<qint64>{7}));
    }

    void commentsEditAndList()
    {
        // The seeded demo member has a comment on store 6 and none on store 2.
        const QString member = outerIdOf(QStringLiteral("demo"), QStringLiteral("demo123"));
        const auto own = [&](const QString &store) {
            return m_server
                .catalogue(QStringLiteral("getMemberComment"),
                           query({{QStringLiteral("memberID"), member}, {QStringLiteral("storeID"), store}}))
                .object();
        };
        QVERIFY(!own(QStringLiteral("6")).value(QStringLiteral("comment")).toString().isEmpty());
        QVERIFY(own(QStringLiteral("2")).isEmpty());
        // Sends a comment on store 2 with quality 5, adding serviceRate only when given. It
        // returns the raw body: "1" when accepted, "0" when refused.
        const auto edit = [&](const QString &text, const QString &service) {
            QUrlQuery q = query({{QStringLiteral("memberID"), member}, {QStringLiteral("storeID"), QStringLiteral("2")},
                                 {QStringLiteral("comment"), text}, {QStringLiteral("qualityRate"), QStringLiteral("5")}});
            if (!service.isEmpty())
                q.addQueryItem(QStringLiteral("serviceRate"), service);
            return m_server.catalogue(QStringLiteral("editMemberComment"), q).body;
        };
        // The count before the edits proves they add exactly one comment.
        const qsizetype before = m_server.catalogue(QStringLiteral("getStoreCommentList"), query({{QStringLiteral("storeID"), QStringLiteral("2")}})).array().size();
        // The first edit creates the comment and the second rewrites it without a serviceRate. A
        // rate of 6 and an empty comment are both refused.
        QCOMPARE(edit(QStringLiteral("Dumplings & tea, 100% fine"), QStringLiteral("4")), QByteArray("1"));
        QCOMPARE(edit(QStringLiteral("Rewritten: even better"), QString()), QByteArray("1"));
        QCOMPARE(edit(QStringLiteral("Too many stars"), QStringLiteral("6")), QByteArray("0"));
        QCOMPARE(edit(QString(), QStringLiteral("4")), QByteArray("0"));

        const QJsonObject mine = own(QStringLiteral("2"));
        QCOMPARE(mine.value(QStringLiteral("comment")).toString(), QStringLiteral("Rewritten: even better"));
        // After the rewrite without serviceRate, the stored rate is 3, not the earlier 4. The two
        // refused edits changed nothing.
        QCOMPARE(mine.value(QStringLiteral("serviceRate")).toInt(), 3);
        QCOMPARE(mine.value(QStringLiteral("qualityRate")).toInt(), 5);
        QCOMPARE(mine.value(QStringLiteral("memberNickname")).toString(), QStringLiteral("demo"));
        const QJsonArray list = m_server.catalogue(QStringLiteral("getStoreCommentList"), query({{QStringLiteral("storeID"), QStringLiteral("2")}})).array();
        // The store's list grew by exactly one, and the rewritten text comes first.
        QCOMPARE(list.size(), before + 1);
        QCOMPARE(list.at(0).toObject().value(QStringLiteral("comment")).toString(), QStringLiteral("Rewritten: even better"));
    }

    // A NUL inside a comment: SQLite keeps the text whole; PostgreSQL cannot
    // hold it and refuses it (400) rather than keep it cut at the NUL.
    void aCommentWithANulIsKeptWholeOrRefused()
    {
        // The body is written by hand so that %00 reaches the server as a NUL. The SKEY is
        // included by hand because post() does not add it as catalogue() does.
        const QString member = outerIdOf(QStringLiteral("demo"), QStringLiteral("demo123"));
        const auto reply = m_server.post(m_server.cataloguePort(), QStringLiteral("catalogue/editMemberComment.json"),
                                         "SKEY=skey-demo-4f9a&memberID=" + member.toUtf8()
                                             + "&storeID=4&comment=before%00after",
                                         "application/x-www-form-urlencoded");
        const QJsonObject held = m_server
                                     .catalogue(QStringLiteral("getMemberComment"),
                                                query({{QStringLiteral("memberID"), member}, {QStringLiteral("storeID"), QStringLiteral("4")}}))
                                     .object();
        // On PostgreSQL, the request gets 400 and nothing is stored. On SQLite, it is accepted
        // with "1" and the stored text keeps the NUL and what follows it.
        if (ServiceFixture::onPostgres()) {
            QCOMPARE(reply.status, 400);
            QVERIFY(held.isEmpty());
        } else {
            QCOMPARE(reply.body, QByteArray("1"));
            QCOMPARE(held.value(QStringLiteral("comment")).toString(), QStringLiteral("before") + QChar(0) + QStringLiteral("after"));
        }
    }

    void bannersAndNewsPointAtServedPages()
    {
        // Every banner's image must be served by the catalogue port with 200.
        const QJsonArray banners = m_server.catalogue(QStringLiteral("getBannerList"), {}).array();
        QVERIFY(banners.size() >= 2);
        int toStores = 0;
        int toPages = 0;
        for (const auto &value : banners) {
            const QJsonObject banner = value.toObject();
            QCOMPARE(m_server.get(m_server.cataloguePort(), QUrl(banner.value(QStringLiteral("imgUrl")).toString()).path().mid(1)).status, 200);
            // A banner leads either to a store (storeID above 0) or to a page. A page counts only
            // when it is served with 200, and both kinds must occur.
            if (banner.value(QStringLiteral("storeID")).toInteger() > 0)
                ++toStores;
            else if (m_server.get(m_server.cataloguePort(), QUrl(banner.value(QStringLiteral("clickUrl")).toString()).path().mid(1)).status == 200)
                ++toPages;
        }
        QVERIFY(toStores > 0 && toPages > 0);

        // News items between inclusive positions start and end.
        const auto news = [this](int start, int end) {
            return m_server
                .catalogue(QStringLiteral("getEventList"),
                           query({{QStringLiteral("startIndex"), QString::number(start)},
                                  {QStringLiteral("endIndex"), QString::number(end)}}))
                .array();
        };
        const QJsonArray all = news(0, 15);
        QVERIFY(all.size() >= 4);
        // Positions 0–1 and 2–15 joined must equal 0–15, so paging neither drops nor repeats news.
        QJsonArray joined = news(0, 1);
        for (const auto &value : news(2, 15))
            joined.append(value);
        QCOMPARE(joined, all);
        // Each news item's bImgUrl page must be served and contain the item's title as UTF-8.
        for (const auto &value : all) {
            const auto page = m_server.get(m_server.cataloguePort(), QUrl(value.toObject().value(QStringLiteral("bImgUrl")).toString()).path().mid(1));
            QCOMPARE(page.status, 200);
            QVERIFY(page.body.contains(value.toObject().value(QStringLiteral("title")).toString().toUtf8()));
        }
    }

    // Each row gives a method, a form string, whether the fixture adds the SKEY, and the expected
    // status.
    void badRequestsGetClientErrors_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("params");
        QTest::addColumn<bool>("skey");
        QTest::addColumn<int>("status");
        QTest::newRow("no SKEY") << "getBannerList" << "" << false << 403;
        // With addSkey false, only the "SKEY=other" in the row's parameters reaches the server.
        QTest::newRow("wrong SKEY") << "getBannerList" << "SKEY=other" << false << 403;
        QTest::newRow("unknown method") << "dropTables" << "" << true << 404;
        QTest::newRow("store id missing") << "getStoreInfo" << "" << true << 400;
        QTest::newRow("unknown store") << "getStoreInfo" << "storeID=99999" << true << 404;
        QTest::newRow("password missing") << "memberLogin" << "account=demo" << true << 400;
        QTest::newRow("position not a number") << "getEventStoreListByMainCategory"
                                               << "mainCategoryID=0&baseLat=north&baseLon=1" << true << 400;
        QTest::newRow("favourites of nobody") << "getMyFavorList" << "memberID=424242" << true << 404;
    }
    void badRequestsGetClientErrors()
    {
        QFETCH(QString, method);
        QFETCH(QString, params);
        QFETCH(bool, skey);
        QFETCH(int, status);
        // QUrlQuery parses a string such as "account=demo" into items; an empty string gives none.
        QCOMPARE(m_server.catalogue(method, QUrlQuery(params), skey).status, status);
    }
};

// Runs the suite with a non-GUI application object, since only networking and processes are used.
QTEST_GUILESS_MAIN(TestCatalogueService)
#include "tst_catalogueservice.moc"
