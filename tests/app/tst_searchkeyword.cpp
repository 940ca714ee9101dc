// Keyword search against a scripted catalogue: the keyword as typed, pages of
// 16, the end of paging, a new search replacing the results, and a page of an
// earlier search arriving late.
#include "AppTestSupport.h"
#include "HttpClient.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "ProgressHUD.h"
#include "ScriptedHttpServer.h"
#include "SearchKeywordCtrl.h"
#include "StoreDetailCtrl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

// Builds a compact JSON array of n stores whose storeID runs from first to first + n - 1, each
// named after its ID. For example, storesPage(16, 3) gives IDs 16, 17 and 18, the short last page
// in searchAndPage. An n of 0 gives an empty array.
QByteArray storesPage(int first, int n)
{
    QJsonArray stores;
    for (int i = 0; i < n; ++i)
        stores.append(QJsonObject{{u"storeID"_qs, first + i}, {u"storeName"_qs, u"Store %1"_qs.arg(first + i)}});
    return QJsonDocument(stores).toJson(QJsonDocument::Compact);
}

// Reduces the stores the screen holds to their integer IDs, in order, so a whole result list can
// be checked with one QCOMPARE.
QList<int> idsOf(const QList<Store> &stores)
{
    QList<int> ids;
    for (const Store &store : stores)
        ids << int(store.storeID.toId());
    return ids;
}

} // namespace

class TestSearchKeyword : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;
    // One server for the whole test case. Its handler, set once in initTestCase, answers each
    // search request with the next entry of pages.
    ScriptedHttpServer server;
    // Answers for search requests in the order the requests arrive. init empties it, and once it
    // runs out every further search gets an empty list.
    QList<ScriptedAnswer> pages;
    std::unique_ptr<PhoneWindow> window;
    NavigationController *nav = nullptr;
    SearchKeywordCtrl *search = nullptr;

    // Decodes the form body of each recorded search request, in arrival order, and skips every
    // other request. Tests can then read the keyword and index fields request by request.
    QList<QUrlQuery> searches() const
    {
        QList<QUrlQuery> forms;
        for (const RecordedRequest &request : server.requests()) {
            if (request.target.contains("getStoreListBySearch"))
                forms << QUrlQuery(QString::fromUtf8(request.body));
        }
        return forms;
    }
    // Each call builds a new window and navigation stack. The search screen is pushed only after
    // the window is active, without animation, and isVip is set before the push.
    void open(int isVip)
    {
        window = std::make_unique<PhoneWindow>();
        nav = new NavigationController(new MainCtrl);
        window->setRootViewController(nav);
        window->show();
        // Activation focuses the first field when nothing has the focus.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        search = new SearchKeywordCtrl;
        search->setIsVip(isVip);
        nav->pushViewController(search, false);
    }
    // Clearing first makes each call replace the keyword instead of appending to the text left
    // from an earlier call.
    void type(const QString &keyword)
    {
        search->searchBar()->clear();
        QTest::keyClicks(search->searchBar(), keyword);
    }
    QStringList toasts() const { return shownToasts(window.get()); }

private Q_SLOTS:
    // Any request that is not a search gets 404. A search gets the next queued page, or "[]" when
    // none is left.
    void initTestCase()
    {
        server.setHandler([this](const RecordedRequest &request) {
            if (!request.target.contains("getStoreListBySearch"))
                return ScriptedAnswer{404, {}, {}, false};
            return pages.isEmpty() ? ScriptedAnswer{200, "[]", {}, false} : pages.takeFirst();
        });
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, server.baseUrl());
    }
    // The host is set again here, after each new environment is built, so every test sends to this
    // server.
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, server.baseUrl());
        server.clear();
        pages.clear();
    }
    // The window goes first. Then the test waits until no request is in flight or queued, and only
    // after that drops the environment.
    void cleanup()
    {
        window.reset();
        QTRY_COMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0);
        env.reset();
    }

    // The first page of 16 asks for indices 0 to 15 and leaves more to load. The 3-store second
    // page asks for 16 to 31 and, being short, ends paging: 16 + 3 = 19 rows, the last with ID 18.
    void searchAndPage()
    {
        pages << ScriptedAnswer{200, storesPage(0, 16), {}, false} << ScriptedAnswer{200, storesPage(16, 3), {}, false};
        open(1);
        QCOMPARE(search->title(), u"<search>"_qs);
        QTRY_VERIFY(search->searchBar()->isEditing());
        // Nothing typed: nothing sent.
        QTest::mouseClick(search->searchButton(), Qt::LeftButton);
        // The HUD may not exist yet, so having no HUD and having a hidden one both count as
        // nothing shown.
        QVERIFY(!search->HUD() || !search->HUD()->isShowing());
        QCOMPARE(HttpClient::inFlightCount(), 0);

        type(u" noodle  house "_qs);
        QTest::keyClick(search->searchBar(), Qt::Key_Return);
        QTRY_COMPARE(search->searchData().size(), 16);

        QVERIFY(!search->searchBar()->isEditing());
        QCOMPARE(searches().size(), 1);
        const QUrlQuery first = searches().first();
        // The keyword goes out exactly as typed, with leading, trailing and doubled spaces kept.
        // FullyDecoded compares it after percent-decoding.
        QCOMPARE(first.queryItemValue(u"keyword"_qs, QUrl::FullyDecoded), u" noodle  house "_qs);
        QCOMPARE(first.queryItemValue(u"startIndex"_qs), u"0"_qs);
        QCOMPARE(first.queryItemValue(u"endIndex"_qs), u"15"_qs);
        QCOMPARE(first.queryItemValue(u"isVIP"_qs), u"1"_qs);
        QVERIFY(search->canLoadMore());

        QVERIFY(search->loadMore());
        QTRY_COMPARE(search->searchData().size(), 19);
        QCOMPARE(searches().at(1).queryItemValue(u"startIndex"_qs), u"16"_qs);
        QCOMPARE(searches().at(1).queryItemValue(u"endIndex"_qs), u"31"_qs);
        // A last ID of 18 shows that the second page was appended after the first rather than
        // replacing it.
        QCOMPARE(idsOf(search->searchData()).last(), 18);
        QVERIFY(!search->canLoadMore());

        // A row opens the store's page.
        search->didSelectRow(search->tableView(), IndexPath{0, 2});
        // With the first page's IDs running 0 to 15, the row selected here holds store 2, so the
        // pushed detail screen must carry ID 2.
        auto *store = qobject_cast<StoreDetailCtrl *>(nav->topViewController());
        QVERIFY(store);
        QCOMPARE(store->storeId().toId(), 2);
    }

    // A failed request (500) and an empty list both end in the same toast. Only the empty list
    // shows the no-results label.
    void firstPageOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<bool>("saysNothingFound");
        QTest::newRow("failed") << 500 << QByteArray() << QStringList{u"<noData>"_qs} << false;
        // An empty list comes from the request layer as no list: nothing found.
        QTest::newRow("no stores") << 200 << QByteArray("[]") << QStringList{u"<noData>"_qs} << true;
    }
    void firstPageOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, toasts);
        QFETCH(bool, saysNothingFound);
        pages << ScriptedAnswer{status, body, {}, false};
        open(0);
        type(u"tea"_qs);
        search->searchBarSearchButtonClicked();
        // The waits run in order: the request is sent, nothing is in flight, the HUD is gone. Only
        // then are the outcomes checked, after the answer has been handled.
        QTRY_COMPARE(searches().size(), 1);
        QTRY_COMPARE(HttpClient::inFlightCount(), 0);
        QTRY_VERIFY(!search->HUD() || !search->HUD()->isShowing());
        QCOMPARE(this->toasts(), toasts);
        QVERIFY(search->searchData().isEmpty());
        QVERIFY(!search->canLoadMore());
        // The answer stays on the screen, not only in a passing toast.
        QCOMPARE(search->noResultsLabel()->isVisible(), saysNothingFound);
        // The label's text is checked in both rows; only its visibility differs between them.
        QCOMPARE(search->noResultsLabel()->text(), u"<noSearchResults>"_qs);
    }

    // A tap outside the field ends editing, before and after a search.
    void backgroundTapEndsEditing()
    {
        pages << ScriptedAnswer{200, "[]", {}, false};
        open(0);
        QTRY_VERIFY(search->searchBar()->isEditing());
        QWidget *root = search->view();
        // The check below confirms that this point lies outside the search bar, so a layout change
        // fails here instead of making the tap miss.
        const QPoint outside(160, 300);
        QVERIFY(!search->searchBar()->geometry().contains(outside));
        // The click goes to whichever child lies under the point, with the point mapped into that
        // child's coordinates.
        QTest::mouseClick(root->childAt(outside), Qt::LeftButton, {}, root->childAt(outside)->mapFrom(root, outside));
        QVERIFY(!search->searchBar()->isEditing());

        type(u"tea"_qs);
        search->searchBarSearchButtonClicked();
        QTRY_VERIFY(search->noResultsLabel()->isVisible());
        // The search ended editing, so focus is given back to give the second tap some editing to
        // end.
        search->searchBar()->becomeFirstResponder();
        QTRY_VERIFY(search->searchBar()->isEditing());
        QTest::mouseClick(root->childAt(outside), Qt::LeftButton, {}, root->childAt(outside)->mapFrom(root, outside));
        QVERIFY(!search->searchBar()->isEditing());
        QVERIFY(search->noResultsLabel()->isVisible());
    }

    // A new search clears the results and asks from 0; a page of the earlier
    // search that comes after it is dropped.
    void newSearchReplacesTheResults()
    {
        // Three answers in request order: the first "tea" page, then a held answer for its second
        // page (the true flag, counted by hangingCount and later released with releaseOne), then a
        // two-store first page for "cake".
        pages << ScriptedAnswer{200, storesPage(0, 16), {}, false} << ScriptedAnswer{200, {}, {}, true}
              << ScriptedAnswer{200, storesPage(100, 2), {}, false};
        open(0);
        type(u"tea"_qs);
        search->searchBarSearchButtonClicked();
        QTRY_COMPARE(search->searchData().size(), 16);
        QVERIFY(search->loadMore());
        // Waits until the server holds the second-page request, so the new search starts while
        // that page is still unanswered.
        QTRY_COMPARE(server.hangingCount(), 1);
        type(u"cake"_qs);
        search->searchBarSearchButtonClicked();
        // The results are emptied at once, before any answer to the new search.
        QVERIFY(search->searchData().isEmpty());
        QTRY_COMPARE(idsOf(search->searchData()), (QList<int>{100, 101}));
        QCOMPARE(searches().last().queryItemValue(u"startIndex"_qs), u"0"_qs);
        QCOMPARE(searches().last().queryItemValue(u"keyword"_qs), u"cake"_qs);
        // The held "tea" page, with IDs 16 to 31, arrives only now, after the "cake" results have
        // landed.
        server.releaseOne(ScriptedAnswer{200, storesPage(16, 16), {}, false});
        QTRY_COMPARE(HttpClient::inFlightCount(), 0);
        // Once nothing is in flight, the list must still hold only 100 and 101.
        QCOMPARE(idsOf(search->searchData()), (QList<int>{100, 101}));
    }
};

QTEST_MAIN(TestSearchKeyword)
#include "tst_searchkeyword.moc"
