// The coupon tab against a scripted loyalty service: pages of 16 positions,
// the end of paging, the two tabs with their own lists, refresh and answers
// that arrive after a refresh.
#include "AppTestSupport.h"
#include "BuildConfig.h"
#include "ComingSoonView.h"
#include "CouponDetailCtrl.h"
#include "HttpClient.h"
#include "MainCouponCtrl.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PhoneLabel.h"
#include "PhoneWindow.h"
#include "ProgressHUD.h"
#include "ScriptedHttpServer.h"
#include "UserMgr.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

// n coupon events numbered from first.
QByteArray eventsPage(int first, int n)
{
    // Builds a JSON array of n objects with ids first to first+n-1, all of event type 3, the type
    // each page request asks for. With n equal to 0 the result is [].
    QJsonArray events;
    for (int i = 0; i < n; ++i) {
        events.append(QJsonObject{{u"eventId"_qs, first + i},
                                  {u"eventType"_qs, 3},
                                  {u"name"_qs, u"Offer %1"_qs.arg(first + i)},
                                  {u"storeName"_qs, u"Store"_qs},
                                  {u"merchantId"_qs, 1001},
                                  {u"enableStoreIds"_qs, u"1"_qs},
                                  {u"startTime"_qs, 1704038400000LL},
                                  {u"endTime"_qs, 2082729600000LL}});
    }
    return QJsonDocument(events).toJson(QJsonDocument::Compact);
}

// Page requests send their parameters as a form-encoded body, which is parsed here as a query.
QUrlQuery formOf(const RecordedRequest &request)
{
    return QUrlQuery(QString::fromUtf8(request.body));
}

// Reduces events to int ids so a list can be compared with range().
QList<int> eventIds(const QList<Event> &events)
{
    QList<int> ids;
    for (const Event &event : events)
        ids << int(event.eventId.toId());
    return ids;
}

// Returns consecutive ids starting at first; for example, range(16, 15) is 16 to 30.
QList<int> range(int first, int n)
{
    QList<int> ids;
    for (int i = 0; i < n; ++i)
        ids << first + i;
    return ids;
}

} // namespace

class TestMainCoupon : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;
    // Local HTTP server whose handler, set in init, answers every request the tab makes.
    ScriptedHttpServer server;
    // Answers for the page requests in order; the rows' pictures get 404.
    QList<ScriptedAnswer> pages;
    // Held here so that cleanup can destroy the screen before it waits for outstanding requests.
    std::unique_ptr<PhoneWindow> window;
    NavigationController *nav = nullptr;
    // Set only by open(), and not valid before it is called.
    MainCouponCtrl *coupons = nullptr;

    // The tab on a shown stack; its first page goes out at once.
    void open()
    {
        // Building and showing the stack sends the first page request, so pages must be queued
        // before this call.
        window = std::make_unique<PhoneWindow>();
        coupons = new MainCouponCtrl;
        nav = new NavigationController(coupons);
        window->setRootViewController(nav);
        window->show();
    }
    QStringList toasts() const { return shownToasts(window.get()); }
    // Queues a 200 answer with this body for the next page request.
    void enqueuePage(const QByteArray &body) { pages << ScriptedAnswer{200, body, {}, false}; }
    // Keeps only page requests and skips picture requests, so that index i counts pages alone.
    QList<RecordedRequest> pageRequests() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requests()) {
            if (isPageRequest(request))
                found << request;
        }
        return found;
    }
    static bool isPageRequest(const RecordedRequest &request)
    {
        // A page request is recognised by the endpoint name in its target.
        return request.target.contains("getNearbyStoreEventsByCompany2");
    }
    // The window of page request i: start and end index, event type.
    QList<int> windowOf(qsizetype i) const
    {
        // For the first page this yields {0, 15, 3}: the end index is inclusive, so each window
        // spans 16 positions.
        const QUrlQuery form = formOf(pageRequests().at(i));
        return {form.queryItemValue(u"startIndex"_qs).toInt(), form.queryItemValue(u"endIndex"_qs).toInt(),
                form.queryItemValue(u"eventType"_qs).toInt()};
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        server.clear();
        pages.clear();
        // Non-page requests, such as row pictures, get 404. Page requests take the queued answers
        // in order, and once the queue is empty they get three events, 900 to 902.
        server.setHandler([this](const RecordedRequest &request) {
            if (!isPageRequest(request))
                return ScriptedAnswer{404, {}, {}, false};
            return pages.isEmpty() ? ScriptedAnswer{200, eventsPage(900, 3), {}, false} : pages.takeFirst();
        });
        // Points the app's loyalty requests at this server for the length of the test.
        BuildConfig::setLoyaltyBaseUrl(server.baseUrl());
        UserMgr::saveCurLocation(121.47, 31.23);
    }
    void cleanup()
    {
        // Destroying the window first and then waiting for zero requests keeps one test's traffic
        // from reaching the next test's server.
        window.reset();
        QTRY_COMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0);
        BuildConfig::setLoyaltyBaseUrl(QString());
        env.reset();
    }

    void pagesOfSixteenUntilAShortOne()
    {
        enqueuePage(eventsPage(0, 16));
        // The second page has 15 rows and the third has 4.
        enqueuePage(eventsPage(16, 15));
        enqueuePage(eventsPage(31, 4));
        open();
        QCOMPARE(coupons->title(), u"<coupon>"_qs);
        QCOMPARE(coupons->btnTag(), int(MainCouponCtrl::CouponTab));
        QVERIFY(!coupons->tabButton(MainCouponCtrl::CouponTab)->isEnabled());
        QTRY_COMPARE(coupons->couponData().size(), 16);
        QCOMPARE(windowOf(0), (QList<int>{0, 15, 3}));
        QVERIFY(coupons->canLoadMore());
        QCOMPARE(coupons->tableView()->numberOfRows(0), 16);

        QVERIFY(coupons->loadMore());
        QTRY_COMPARE(coupons->couponData().size(), 31);
        // The second window is 16 to 31, even though only 16 rows were loaded before it.
        QCOMPARE(windowOf(1), (QList<int>{16, 31, 3}));
        // A page of exactly 15 keeps paging on; the next, short, ends it.
        QVERIFY(coupons->canLoadMore());
        QVERIFY(coupons->loadMore());
        QTRY_COMPARE(coupons->couponData().size(), 35);
        // The window starts at 32, not 31, although only 31 rows are loaded, because windows
        // advance by 16 positions whatever a page returned.
        QCOMPARE(windowOf(2), (QList<int>{32, 47, 3}));
        // A page of 4 rows is short, so paging ends and the footer hides.
        QVERIFY(!coupons->canLoadMore());
        QVERIFY(!coupons->loadMoreFooter()->isVisible());
        QCOMPARE(eventIds(coupons->couponData()), range(0, 35));
        QVERIFY(toasts().isEmpty());
    }

    void emptyOrFailedFirstPageSaysNoData_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no records") << 200 << QByteArray("[]");
        QTest::newRow("failed request") << 500 << QByteArray();
        QTest::newRow("not a list") << 200 << QByteArray("{\"a\":1}");
    }
    void emptyOrFailedFirstPageSaysNoData()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Queued directly, because enqueuePage always uses status 200.
        pages << ScriptedAnswer{status, body, {}, false};
        open();
        QTRY_COMPARE(toasts(), QStringList{u"<noData>"_qs});
        QVERIFY(coupons->couponData().isEmpty());
        QVERIFY(!coupons->canLoadMore());
        // couponMoreData stays false as well when nothing was loaded.
        QVERIFY(!coupons->couponMoreData());
        QVERIFY(!coupons->HUD() || !coupons->HUD()->isShowing());
    }

    void tabsKeepTheirListsAndTheRefreshButtonFollows()
    {
        enqueuePage(eventsPage(0, 16));
        open();
        QTRY_COMPARE(coupons->couponData().size(), 16);
        // The table is scrolled so that returning to the tab can be seen resetting the offset.
        coupons->tableView()->setContentOffset(QPointF(0, 300));
        // Captures the look of the usable refresh button, for pixel comparison after the tab
        // switches.
        const QImage usableLook = coupons->refreshButton()->grab().toImage();

        // Tabs switch on press, with no release needed.
        QTest::mousePress(coupons->tabButton(MainCouponCtrl::PointCardTab), Qt::LeftButton);
        QCOMPARE(coupons->btnTag(), int(MainCouponCtrl::PointCardTab));
        QVERIFY(coupons->comingSoonView()->isVisible());
        // The picture is captioned, and the refresh button looks as unusable as it is.
        QCOMPARE(coupons->comingSoonView()->caption()->text(), u"<comingSoon>"_qs);
        QVERIFY(coupons->comingSoonView()->caption()->isVisible());
        QVERIFY(coupons->refreshButton()->grab().toImage() != usableLook);
        QVERIFY(!coupons->tableView()->isVisible());
        QVERIFY(!coupons->refreshButton()->isEnabled());
        QVERIFY(coupons->tabButton(MainCouponCtrl::CouponTab)->isEnabled());
        QCOMPARE(pageRequests().size(), 1); // nothing loaded for the picture

        QTest::mousePress(coupons->tabButton(MainCouponCtrl::CouponTab), Qt::LeftButton);
        QVERIFY(!coupons->comingSoonView()->isVisible());
        QVERIFY(coupons->tableView()->isVisible());
        QVERIFY(coupons->refreshButton()->isEnabled());
        QCOMPARE(coupons->refreshButton()->grab().toImage(), usableLook);
        // Returning to the coupon tab scrolls to the top but keeps the same 16 rows, with no new
        // request.
        QCOMPARE(coupons->tableView()->contentOffset(), QPointF(0, 0));
        QCOMPARE(coupons->couponData().size(), 16);
        QCOMPARE(pageRequests().size(), 1);
    }

    void refreshReplacesTheList()
    {
        enqueuePage(eventsPage(0, 16));
        enqueuePage(eventsPage(100, 5));
        open();
        QTRY_COMPARE(coupons->couponData().size(), 16);
        QTest::mouseClick(coupons->refreshButton(), Qt::LeftButton);
        // The old rows stay until the new first page is in.
        QCOMPARE(coupons->couponData().size(), 16);
        QTRY_COMPARE(eventIds(coupons->couponData()), range(100, 5));
        // The refresh asks again for the first window, 0 to 15 with type 3.
        QCOMPARE(windowOf(1), (QList<int>{0, 15, 3}));
        QCOMPARE(coupons->tableView()->numberOfRows(0), 5);
    }

    // A page still out when the list starts afresh must leave nothing behind.
    void lateAnswerAfterRefreshIsDropped()
    {
        enqueuePage(eventsPage(0, 16));
        // The second page request is held until it is released below.
        pages << ScriptedAnswer{200, {}, {}, true}; // the second page hangs
        enqueuePage(eventsPage(100, 16));
        open();
        QTRY_COMPARE(coupons->couponData().size(), 16);
        QVERIFY(coupons->loadMore());
        QTRY_COMPARE(server.hangingCount(), 1);
        // setDefault starts the list afresh and sends a new first page, which takes the third
        // queued answer, 100 to 115.
        coupons->setDefault();
        QVERIFY(!coupons->canLoadMore());
        QTRY_COMPARE(eventIds(coupons->couponData()), range(100, 16));
        // The stale second page now arrives with ids 16 to 31 and must change nothing.
        server.releaseOne(ScriptedAnswer{200, eventsPage(16, 16), {}, false});
        QTRY_COMPARE(HttpClient::inFlightCount(), 0);
        QCOMPARE(eventIds(coupons->couponData()), range(100, 16));
        // Paging goes on from the new list's second page.
        QVERIFY(coupons->canLoadMore());
        enqueuePage(eventsPage(116, 2));
        QVERIFY(coupons->loadMore());
        QTRY_COMPARE(coupons->couponData().size(), 18);
        // Windows restart from the new list, so its second page asks for 16 to 31 again.
        QCOMPARE(windowOf(pageRequests().size() - 1), (QList<int>{16, 31, 3}));
    }

    void refreshNotificationOnlyWhileShown()
    {
        enqueuePage(eventsPage(0, 3));
        open();
        QTRY_COMPARE(coupons->couponData().size(), 3);
        QTRY_COMPARE(HttpClient::inFlightCount(), 0);
        // While the tab is shown, the refresh notification sends one more page request.
        NotificationCenter::defaultCenter().post(u"refresh"_qs);
        QTRY_COMPARE(pageRequests().size(), 2);
        QTRY_COMPARE(HttpClient::inFlightCount(), 0);

        // Covered by a pushed screen: not observed (a request would be out at once).
        nav->pushViewController(new MainCtrl, false);
        NotificationCenter::defaultCenter().post(u"refresh"_qs);
        // Adds sent, running and queued requests, so a request started by the notification would
        // show in the sum.
        QCOMPARE(pageRequests().size() + HttpClient::inFlightCount() + HttpClient::queuedCount(), 2);
    }

    void choosingARowOpensTheCoupon()
    {
        enqueuePage(eventsPage(40, 3));
        open();
        QTRY_COMPARE(coupons->couponData().size(), 3);
        // Picks the second row. The ids are 40 to 42, so the detail must receive 41.
        coupons->didSelectRow(coupons->tableView(), IndexPath{0, 1});
        auto *detail = qobject_cast<CouponDetailCtrl *>(nav->topViewController());
        QVERIFY(detail);
        QCOMPARE(detail->mCoupon().eventId.toId(), 41);
        // A coupon opened from the list has no coupon key yet.
        QVERIFY(detail->mCoupon().couponKey.text().isEmpty());
    }
};

// Supplies main: it creates the application object and runs each private slot as a test, with init
// and cleanup around each.
QTEST_MAIN(TestMainCoupon)
#include "tst_maincoupon.moc"
