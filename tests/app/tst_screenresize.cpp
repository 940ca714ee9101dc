#include "AppDelegate.h"
#include "AppModes.h"
#include "AppTestSupport.h"
#include "BuildConfig.h"
#include "HttpClient.h"
#include "MainIndexCtrl.h"
#include "MainNearByCtrl.h"
#include "NavigationBar.h"
#include "ScaledHost.h"
#include "ServiceFixture.h"
#include "TableView.h"
#include "UserMgr.h"

#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 15000;

template <typename T>
T *rootOf(TabBarController *tabs, int index)
{
    auto *nav = qobject_cast<NavigationController *>(tabs->viewControllers().value(index));
    return nav ? qobject_cast<T *>(nav->rootViewController()) : nullptr;
}

int visibleRows(const TableView *table)
{
    return int(table->indexPathsForVisibleRows().size());
}

} // namespace

// The running app in a window the compositor makes taller and back, over the
// reference services and their demo data: on every tab the navigation bar
// stays at the top and the tab bar at the bottom, in design points and in
// the window's pixels, and a list shows more rows while the window is taller.
class TestScreenResize : public QObject
{
    Q_OBJECT

    ServiceFixture services;
    std::unique_ptr<AppTestEnvironment> env;

    static QPoint inHost(const ScaledHost &host, const QWidget *widget, const QPoint &point)
    {
        return host.mapFromGlobal(widget->mapToGlobal(point));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(services.start(), qPrintable(services.error()));
        env = std::make_unique<AppTestEnvironment>();
        AppModes::installShell();
        BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:%1/"_qs.arg(services.loyaltyPort()));
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, u"http://127.0.0.1:%1/"_qs.arg(services.cataloguePort()));
        // People's Square, where the demo stores are.
        UserMgr::saveCurLocation(121.4737, 31.2304);
    }
    void cleanupTestCase()
    {
        QTRY_VERIFY_WITH_TIMEOUT(HttpClient::inFlightCount() + HttpClient::queuedCount() == 0, kWaitMs);
        BuildConfig::setLoyaltyBaseUrl(QString());
        env.reset();
    }

    void barsAndListsFollowTheWindowOnEveryTab()
    {
        AppDelegate delegate;
        QVERIFY(delegate.didFinishLaunchingWithOptions());
        PhoneWindow *window = delegate.window();
        // Goes before the delegate, taking the window with it.
        ScaledHost host(window);
        host.show();
        TabBarController *tabs = delegate.tabBarController();

        // The lists of the home and nearby tabs, filled by the demo data.
        auto *home = rootOf<MainIndexCtrl>(tabs, 0);
        QVERIFY(home);
        QTRY_COMPARE_WITH_TIMEOUT(home->newsData().size(), 16, kWaitMs);
        delegate.touchButton(delegate.stripButton(1));
        auto *nearby = rootOf<MainNearByCtrl>(tabs, 1);
        QVERIFY(nearby);
        QTRY_VERIFY_WITH_TIMEOUT(nearby->storeData().size() >= 8, kWaitMs);
        const QHash<int, TableView *> lists{{0, home->tView()},
                                            {1, nearby->view()->findChild<TableView *>(u"tView"_qs)}};
        QVERIFY(lists.value(1));

        const struct
        {
            QSize screen;
            int designHeight;
        } sizes[] = {{QSize(320, 568), 568}, {QSize(412, 915), 711}, {QSize(320, 568), 568}};
        for (int tab = 0; tab < 5; ++tab) {
            if (tab < 4) {
                delegate.touchButton(delegate.stripButton(tab));
            } else {
                // The wallet as "favor" shows it, without the member menu.
                delegate.touchButton(delegate.stripButton(tab));
                tabs->setSelectedIndex(tab);
                delegate.floatView()->hide();
            }
            QCOMPARE(tabs->selectedIndex(), tab);
            NavigationController *nav = delegate.selectedNavigationController();
            QVERIFY(nav);
            QHash<int, int> rowsAt;
            for (const auto &size : sizes) {
                const QString where = u"tab %1 at %2x%3"_qs.arg(tab).arg(size.screen.width()).arg(size.screen.height());
                host.resize(size.screen);
                QCoreApplication::processEvents();
                QCOMPARE(window->size(), QSize(PhoneWindow::Width, size.designHeight));
                const qreal scale = host.scale();
                QCOMPARE(scale, size.screen.width() / 320.0);

                // The navigation bar at the top, as wide as the window.
                NavigationBar *bar = nav->navigationBar();
                QVERIFY2(bar->isVisible(), qPrintable(where));
                QCOMPARE(bar->mapTo(window, QPoint(0, 0)), QPoint(0, 0));
                QCOMPARE(bar->size(), QSize(PhoneWindow::Width, NavigationBar::Height));
                QCOMPARE(inHost(host, bar, QPoint(0, 0)), QPoint(0, 0));
                QVERIFY2(qAbs(inHost(host, bar, QPoint(bar->width(), 0)).x() - size.screen.width()) <= 1,
                         qPrintable(where));

                // The tab bar at the bottom: its last row is the window's, in
                // points and (to a pixel) in the host's pixels.
                QWidget *tabBar = tabs->tabBar();
                QVERIFY2(tabBar->isVisible(), qPrintable(where));
                QCOMPARE(tabBar->mapTo(window, QPoint(0, tabBar->height())).y(), size.designHeight);
                QCOMPARE(tabBar->height(), TabBarController::DefaultTabBarHeight);
                QVERIFY2(qAbs(inHost(host, tabBar, QPoint(0, tabBar->height())).y() - size.screen.height()) <= 1,
                         qPrintable(where));
                // The screen between them takes the height that is left.
                QCOMPARE(nav->topViewController()->view()->height(),
                         size.designHeight - NavigationBar::Height - TabBarController::DefaultTabBarHeight);

                if (TableView *list = lists.value(tab)) {
                    QVERIFY2(list->isVisible(), qPrintable(where));
                    QCOMPARE(list->mapTo(window, QPoint(0, list->height())).y(),
                             size.designHeight - TabBarController::DefaultTabBarHeight);
                    const int rows = visibleRows(list);
                    if (rowsAt.contains(size.designHeight))
                        QCOMPARE(rows, rowsAt.value(size.designHeight));
                    rowsAt.insert(size.designHeight, rows);
                }
            }
            if (lists.contains(tab))
                QVERIFY2(rowsAt.value(711) > rowsAt.value(568),
                         qPrintable(u"tab %1: %2 rows taller, %3 at 568"_qs.arg(tab).arg(rowsAt.value(711)).arg(rowsAt.value(568))));
        }
    }
};

QTEST_MAIN(TestScreenResize)
#include "tst_screenresize.moc"
