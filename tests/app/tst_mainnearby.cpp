// The nearby tab against a scripted catalogue: its rows, categories, pages
// nearest first, the resets that drop late pages, and what its rows and
// buttons open.
#include "AppTestSupport.h"
#include "CellNearBy.h"
#include "HttpClient.h"
#include "MainNearByCtrl.h"
#include "MemberServices.h"
#include "NotificationCenter.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "PhoneWindow.h"
#include "ProgressHUD.h"
#include "SearchKeywordCtrl.h"
#include "StoreDetailCtrl.h"
#include "TextField.h"
#include "UserMgr.h"
#include "Views.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Upper bound for every wait in this file. A wait ends as soon as its signal or condition arrives,
// so passing tests never use the full ten seconds.
constexpr int kWaitMs = 10000;

// Builds a store that is always named Jade Hall. Only the "rate" and "cost" keys of fields are
// copied and any other key is ignored. The distance is left for the caller to set.
Store sample(const QJsonObject &fields)
{
    Store store;
    store.storeName = Field(u"Jade Hall"_qs);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.key() == u"rate"_qs)
            store.rate = Field(it.value());
        if (it.key() == u"cost"_qs)
            store.cost = Field(it.value());
    }
    return store;
}

// count stores from id first on, the nth (0-based) km north of the base.
QByteArray storesPage(int first, int count)
{
    // Store i lies (100 - i) * 0.009 degrees north of latitude 31.0, about one kilometre per 0.009
    // degrees. Higher ids are therefore nearer the base: id 1 sits at 31.891, id 16 at 31.756 and
    // id 19 at 31.729. With longitude fixed at 121.0, the page lists its stores farthest first.
    QJsonArray stores;
    for (int i = 0; i < count; ++i) {
        const int id = first + i;
        // Farther stores first, so only sorting puts them in order.
        stores.append(QJsonObject{{u"storeID"_qs, id},
                                  {u"storeName"_qs, u"Store %1"_qs.arg(id)},
                                  {u"lat"_qs, 31.0 + (100 - id) * 0.009},
                                  {u"lon"_qs, 121.0},
                                  {u"rate"_qs, 3}});
    }
    // The body is a compact JSON array, one object per store.
    return QJsonDocument(stores).toJson(QJsonDocument::Compact);
}

// One main category, Dining (1), with one sub category, Noodles (11). The tests expect the screen
// to put an all-categories entry in front of both lists.
const QByteArray kCategories = R"([{"mainCategoryID":1,"mainCategoryName":"Dining","subCategories":[{"subCategoryID":11,"subCategoryName":"Noodles"}]}])";

} // namespace

class TestMainNearBy : public QObject
{
    Q_OBJECT

    ScriptedHttpServer server;
    // Answers for the category method, used front first. When the queue is empty the handler falls
    // back to kCategories.
    QList<ScriptedAnswer> categoryAnswers;
    // Answers for the page method, used front first. When the queue is empty the handler answers
    // an empty array.
    QList<ScriptedAnswer> pageAnswers;
    std::unique_ptr<AppTestEnvironment> env;
    std::unique_ptr<PhoneWindow> window;
    NavigationController *nav = nullptr;
    MainNearByCtrl *nearby = nullptr;

    // Returns the form fields of each recorded request whose target contains method, in the order
    // the server received them.
    QList<QMap<QString, QString>> requestsOf(const QByteArray &method) const
    {
        QList<QMap<QString, QString>> found;
        for (const RecordedRequest &request : server.requests()) {
            if (request.target.contains(method))
                found << MemberServices::formFields(request.body);
        }
        return found;
    }
    // Builds the window, navigation stack and nearby screen, then returns once the first page has
    // been answered. The standing answers make sure an answer comes even when nothing is queued.
    void open()
    {
        window = std::make_unique<PhoneWindow>();
        nearby = new MainNearByCtrl;
        nav = new NavigationController(nearby);
        window->setRootViewController(nav);
        // The spy is attached before show() so that an answer emitted during showing is still
        // counted.
        QSignalSpy answered(nearby, &MainNearByCtrl::pageAnswered);
        window->show();
        // If pageAnswered has already fired, the count alone passes and the wait is skipped.
        QVERIFY(answered.count() || answered.wait(kWaitMs));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Routes requests by a substring of their target. Any other method gets a 404, so a stray
        // request never hangs.
        server.setHandler([this](const RecordedRequest &request) {
            // Each method answers from its queue, then with its standing answer.
            if (request.target.contains("getStoreMainCategoryList"))
                return categoryAnswers.isEmpty() ? ScriptedAnswer{200, kCategories, "application/json", false}
                                                 : categoryAnswers.takeFirst();
            if (request.target.contains("getEventStoreListByMainCategory"))
                return pageAnswers.isEmpty() ? ScriptedAnswer{200, "[]", "application/json", false}
                                             : pageAnswers.takeFirst();
            return ScriptedAnswer{404, {}, {}, false};
        });
        // init() sets this again for each new test environment.
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, server.baseUrl());
    }
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, server.baseUrl());
        // Recorded requests and queued answers are cleared so that nothing from an earlier test
        // leaks into the next.
        server.clear();
        categoryAnswers.clear();
        pageAnswers.clear();
        // Longitude 121.0, latitude 31.0: the base that storesPage measures from.
        UserMgr::saveCurLocation(121.0, 31.0);
    }
    void cleanup()
    {
        // The window goes first, so hanging requests are answered only after the screen is gone.
        window.reset();
        // Each request still held open by the server is answered with 503, so no transfer is left
        // waiting into the next test.
        while (server.hangingCount() > 0)
            server.releaseOne(ScriptedAnswer{503, {}, {}, false});
        // Waits until HttpClient has neither running nor queued transfers, so their callbacks
        // finish before the environment is torn down.
        QTRY_VERIFY_WITH_TIMEOUT(HttpClient::inFlightCount() == 0 && HttpClient::queuedCount() == 0, kWaitMs);
        UserMgr::clearCurLocation();
        env.reset();
    }

    // The rows expect a lit-star count capped at 5 (rate 9 lights 5), and an empty distance when
    // no position is known. The cost label joins the averageCost text with the cost, or shows the
    // text alone when no cost is set.
    void rowShowsCostStarsAndDistance_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<bool>("position");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<int>("lit");
        QTest::addColumn<QString>("distance");
        QTest::newRow("rate 3, cost") << QJsonObject{{u"rate"_qs, 3}, {u"cost"_qs, u"45"_qs}} << true
                                      << "<averageCost>45" << 3 << "250 m";
        QTest::newRow("rate above 5") << QJsonObject{{u"rate"_qs, 9}} << true << "<averageCost>" << 5 << "250 m";
        QTest::newRow("no rate, no position") << QJsonObject{} << false << "<averageCost>" << 0 << "";
    }
    void rowShowsCostStarsAndDistance()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(bool, position);
        QFETCH(QString, cost);
        QFETCH(int, lit);
        QFETCH(QString, distance);
        // Clearing the position before the cell is filled is what makes the distance label blank.
        if (!position)
            UserMgr::clearCurLocation();
        Store store = sample(fields);
        // The distance is in kilometres: 0.25 is shown as "250 m".
        store.distance2 = Field(0.25);
        CellNearBy cell;
        cell.setCellValue(store);
        // The cell's tags: 2 is the name, 3 the cost, 4 to 8 the five stars and 9 the distance.
        QCOMPARE(Views::withTag<PhoneLabel>(&cell, 2)->text(), u"Jade Hall"_qs);
        QCOMPARE(Views::withTag<PhoneLabel>(&cell, 3)->text(), cost);
        int shown = 0;
        // Star k has tag k + 3. It must be on exactly when k <= lit, and the total lit must match
        // as well.
        for (int k = 1; k <= 5; ++k) {
            const bool on = Views::withTag<PhoneImageView>(&cell, k + 3)->imageName() == u"star_small_on.png"_qs;
            QCOMPARE(on, k <= lit);
            shown += on;
        }
        QCOMPARE(shown, lit);
        QCOMPARE(Views::withTag<PhoneLabel>(&cell, 9)->text(), distance);
    }

    void firstPageComesNearestFirstAndPagesGoOn()
    {
        // The first page has 16 stores, the page size, so more may follow. The second has 3, which
        // ends the list.
        pageAnswers << ScriptedAnswer{200, storesPage(1, 16), "application/json", false}
                    << ScriptedAnswer{200, storesPage(17, 3), "application/json", false};
        open();
        QCOMPARE(nearby->title(), u"<nearby>"_qs);
        const auto categories = requestsOf("getStoreMainCategoryList");
        QCOMPARE(categories.size(), 1);
        QCOMPARE(categories.first().value(u"isVIP"_qs), u"0"_qs);
        // Two entries: the prepended all-categories entry and Dining. Dining's sub list likewise
        // begins with an all entry.
        QCOMPARE(nearby->categoryData().size(), 2);
        QCOMPARE(nearby->categoryData().first().mainCategoryName.text(), u"<allCategory>"_qs);
        QCOMPARE(nearby->categoryData().at(1).subCategories.first().subCategoryName.text(), u"<allCategory>"_qs);
        QCOMPARE(nearby->selectorText()->text(), u"<allCategory>"_qs);
        const auto pages = requestsOf("getEventStoreListByMainCategory");
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.first().value(u"mainCategoryID"_qs), u"0"_qs);
        QCOMPARE(pages.first().value(u"subCategoryID"_qs), u"0"_qs);
        QCOMPARE(pages.first().value(u"startIndex"_qs), u"0"_qs);
        // The indexes are inclusive: start 0 and end 15 ask for 16 stores.
        QCOMPARE(pages.first().value(u"endIndex"_qs), u"15"_qs);
        QCOMPARE(nearby->storeData().size(), 16);
        // Rows must be non-decreasing in distance even though the page arrived farthest first.
        for (qsizetype i = 1; i < nearby->storeData().size(); ++i)
            QVERIFY(nearby->storeData().at(i - 1).distance2.toReal() <= nearby->storeData().at(i).distance2.toReal());
        QVERIFY(nearby->canLoadMore());

        QSignalSpy answered(nearby, &MainNearByCtrl::pageAnswered);
        nearby->addItemsOnBottom();
        QVERIFY(answered.wait(kWaitMs));
        const auto next = requestsOf("getEventStoreListByMainCategory").last();
        // The next page starts right after the 16 rows already held: 16 to 31.
        QCOMPARE(next.value(u"startIndex"_qs), u"16"_qs);
        QCOMPARE(next.value(u"endIndex"_qs), u"31"_qs);
        QCOMPARE(nearby->storeData().size(), 19);
        QVERIFY(!nearby->canLoadMore());
        // Old and new rows are ordered together.
        QCOMPARE(nearby->storeData().first().storeID.toId(), 19);
    }

    // When the category request fails there is no list to page, so no page request is sent and
    // nothing more can be loaded.
    void failedCategoriesShowNoData()
    {
        categoryAnswers << ScriptedAnswer{500, {}, {}, false};
        open();
        QVERIFY(nearby->categoryData().isEmpty());
        QVERIFY(!nearby->canLoadMore());
        QVERIFY(shownToasts(window.get()).contains(u"<noData>"_qs));
        QVERIFY(requestsOf("getEventStoreListByMainCategory").isEmpty());
    }

    // A refresh while the services fail keeps what is shown and says so.
    void failedRefreshKeepsTheList_data()
    {
        QTest::addColumn<bool>("categoriesFail");
        QTest::newRow("categories fail") << true;
        QTest::newRow("first page fails") << false;
    }
    void failedRefreshKeepsTheList()
    {
        QFETCH(bool, categoriesFail);
        pageAnswers << ScriptedAnswer{200, storesPage(1, 3), "application/json", false};
        open();
        QCOMPARE(nearby->storeData().size(), 3);
        const qsizetype categories = nearby->categoryData().size();
        QVERIFY(categories > 0);

        (categoriesFail ? categoryAnswers : pageAnswers) << ScriptedAnswer{503, {}, {}, false};
        QSignalSpy answered(nearby, &MainNearByCtrl::pageAnswered);
        QTest::mouseClick(nearby->refreshButton(), Qt::LeftButton);
        // Nothing is wiped while the answer is awaited.
        QCOMPARE(nearby->tableView()->numberOfRows(0), 3);
        QVERIFY(answered.wait(kWaitMs));
        QCOMPARE(nearby->storeData().size(), 3);
        QCOMPARE(nearby->tableView()->numberOfRows(0), 3);
        QCOMPARE(nearby->categoryData().size(), categories);
        // A failed refresh tells the user the list was not refreshed, unlike a failed first load,
        // which shows noData.
        QVERIFY(shownToasts(window.get()).contains(u"<listNotRefreshed>"_qs));
        QVERIFY(!shownToasts(window.get()).contains(u"<noData>"_qs));

        // The next refresh that is answered replaces the rows.
        pageAnswers << ScriptedAnswer{200, storesPage(40, 2), "application/json", false};
        QTest::mouseClick(nearby->refreshButton(), Qt::LeftButton);
        QVERIFY(answered.wait(kWaitMs));
        QCOMPARE(nearby->storeData().size(), 2);
        QCOMPARE(nearby->storeData().first().storeID.toId(), 41);
    }

    // A page asked for before a refresh never lands in the list started by it.
    void latePagesOfAnEarlierListAreDropped()
    {
        // The first page request hangs until released. The second queued answer serves the page
        // asked for by the refresh.
        pageAnswers << ScriptedAnswer{200, {}, {}, true}
                    << ScriptedAnswer{200, storesPage(50, 2), "application/json", false};
        // Built by hand rather than through open(), because the first page never answers and
        // open() would wait for it.
        window = std::make_unique<PhoneWindow>();
        nearby = new MainNearByCtrl;
        nav = new NavigationController(nearby);
        window->setRootViewController(nav);
        window->show();
        // The first page request is now held by the server.
        QTRY_COMPARE_WITH_TIMEOUT(server.hangingCount(), 1, kWaitMs);
        QSignalSpy answered(nearby, &MainNearByCtrl::pageAnswered);
        QTest::mouseClick(nearby->refreshButton(), Qt::LeftButton);
        QVERIFY(answered.wait(kWaitMs));
        QCOMPARE(nearby->storeData().size(), 2);
        // The late answer carries 16 stores. It must neither change the rows nor emit pageAnswered
        // a second time.
        server.releaseOne(ScriptedAnswer{200, storesPage(1, 16), "application/json", false});
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::inFlightCount(), 0, kWaitMs);
        QCOMPARE(nearby->storeData().size(), 2);
        QCOMPARE(answered.count(), 1);
    }

    // The activation's "refresh" while the first page is out, then a failed
    // category request: no request of the new list goes out, and the
    // indicator still ends when the outdated page comes in.
    void theIndicatorEndsWhenAResetOutdatesTheFirstPage()
    {
        // The first page hangs, which keeps the progress indicator up.
        pageAnswers << ScriptedAnswer{200, {}, {}, true};
        window = std::make_unique<PhoneWindow>();
        nearby = new MainNearByCtrl;
        nav = new NavigationController(nearby);
        window->setRootViewController(nav);
        window->show();
        QTRY_COMPARE_WITH_TIMEOUT(server.hangingCount(), 1, kWaitMs);
        QVERIFY(nearby->HUD()->isShowing());
        categoryAnswers << ScriptedAnswer{500, {}, {}, false};
        NotificationCenter::defaultCenter().post(u"refresh"_qs);
        // The noData toast shows the category failure was handled while the old page was still
        // out.
        QTRY_VERIFY_WITH_TIMEOUT(shownToasts(window.get()).contains(u"<noData>"_qs), kWaitMs);
        // Releasing the outdated page must end the indicator without adding its stores.
        server.releaseOne(ScriptedAnswer{200, storesPage(1, 16), "application/json", false});
        QTRY_VERIFY_WITH_TIMEOUT(!nearby->HUD()->isShowing(), kWaitMs);
        QVERIFY(nearby->storeData().isEmpty());
    }

    void refreshNotificationReloadsOnlyWhileShown()
    {
        open();
        QSignalSpy answered(nearby, &MainNearByCtrl::pageAnswered);
        // While the screen is shown, the notification reloads it, and a second category request
        // goes out.
        NotificationCenter::defaultCenter().post(u"refresh"_qs);
        QVERIFY(answered.wait(kWaitMs));
        QCOMPARE(requestsOf("getStoreMainCategoryList").size(), 2);

        // Under the search screen it stays as it is.
        QTest::mouseClick(nearby->searchButton(), Qt::LeftButton);
        auto *search = qobject_cast<SearchKeywordCtrl *>(nav->topViewController());
        QVERIFY(search);
        QCOMPARE(search->isVip(), 0);
        NotificationCenter::defaultCenter().post(u"refresh"_qs);
        // The count is read right after posting: no new category request has been recorded.
        QCOMPARE(requestsOf("getStoreMainCategoryList").size(), 2);
    }

    void choosingACategoryStartsAgainAndARowOpensItsStore()
    {
        // Three stores for the first load, then ids 30 and 31 for the chosen category.
        pageAnswers << ScriptedAnswer{200, storesPage(1, 3), "application/json", false}
                    << ScriptedAnswer{200, storesPage(30, 2), "application/json", false};
        open();
        PickerView *picker = nearby->selectorPicker();
        // Row 1 of the first column is Dining, past the all entry. The spy is made only after
        // this, so the step is not counted as a load.
        picker->chooseRow(1, 0);
        QSignalSpy answered(nearby, &MainNearByCtrl::pageAnswered);
        // Row 1 of the second column is Noodles. Completing the choice restarts the list at index
        // 0.
        picker->chooseRow(1, 1);
        QVERIFY(answered.wait(kWaitMs));
        QCOMPARE(nearby->selectorText()->text(), u"Dining / Noodles"_qs);
        const auto page = requestsOf("getEventStoreListByMainCategory").last();
        QCOMPARE(page.value(u"mainCategoryID"_qs), u"1"_qs);
        QCOMPARE(page.value(u"subCategoryID"_qs), u"11"_qs);
        QCOMPARE(page.value(u"startIndex"_qs), u"0"_qs);
        QCOMPARE(nearby->storeData().size(), 2);

        // Id 31 is nearer than 30, so row 1 holds id 30, and its store is the one opened.
        nearby->didSelectRow(nearby->tableView(), IndexPath{0, 1});
        auto *detail = qobject_cast<StoreDetailCtrl *>(nav->topViewController());
        QVERIFY(detail);
        QCOMPARE(detail->storeId().toId(), nearby->storeData().at(1).storeID.toId());
    }

    // By keyboard: the arrows step through both columns without starting
    // the list again; Return chooses the sub category.
    void keyboardChoosesACategory()
    {
        pageAnswers << ScriptedAnswer{200, storesPage(1, 3), "application/json", false}
                    << ScriptedAnswer{200, storesPage(30, 2), "application/json", false};
        open();
        TextField *field = nearby->selectorText();
        // The text field takes the keys that move through the picker.
        field->becomeFirstResponder();
        // Pages asked for so far, used as the baseline for the arrow keys.
        const qsizetype pages = requestsOf("getEventStoreListByMainCategory").size();
        // Down selects Dining, Right moves to the sub column, and Down selects Noodles. None of
        // them sends a page request.
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Right);
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(requestsOf("getEventStoreListByMainCategory").size(), pages);
        QSignalSpy answered(nearby, &MainNearByCtrl::pageAnswered);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(answered.wait(kWaitMs));
        QCOMPARE(nearby->selectorText()->text(), u"Dining / Noodles"_qs);
        QCOMPARE(requestsOf("getEventStoreListByMainCategory").last().value(u"subCategoryID"_qs), u"11"_qs);
    }
};

QTEST_MAIN(TestMainNearBy)
#include "tst_mainnearby.moc"
