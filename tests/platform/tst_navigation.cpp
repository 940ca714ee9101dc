/*
 * Drives navigation, tab and modal screens through their appearance callbacks and checks the order
 * they fire in. Every LoggingScreen appends "name:event" to the shared g_log, so a test clears the
 * log, acts, and compares the whole list. init turns animations off, so pushes, pops and tab
 * switches finish inside the call. The tests that turn animations back on wait with QTRY, which
 * keeps the event loop running until the slide ends. Each test puts its controller into a
 * PhoneWindow and shows it, which is what runs the first screen's load and appear callbacks.
 */
#include "Animations.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "TabBarController.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Shared by every LoggingScreen; entries are in the order the callbacks ran, and each test clears
// it before the part it checks.
QStringList g_log;

// Records its load and the four appearance callbacks under its name, and uses the name as its
// title so navigation bar titles can be compared.
class LoggingScreen : public ViewController
{
public:
    explicit LoggingScreen(const QString &name) : m_name(name) { setTitle(name); }

protected:
    void viewDidLoad() override { g_log << m_name + u":load"_qs; }
    void viewWillAppear(bool) override { g_log << m_name + u":willAppear"_qs; }
    void viewDidAppear(bool) override { g_log << m_name + u":didAppear"_qs; }
    void viewWillDisappear(bool) override { g_log << m_name + u":willDisappear"_qs; }
    void viewDidDisappear(bool) override { g_log << m_name + u":didDisappear"_qs; }

private:
    QString m_name;
};

} // namespace

class TestNavigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Set per test because the tests that switch animations on leave them on.
        Animations::setEnabled(false);
        g_log.clear();
    }

    void viewLoadsLazilyOnce()
    {
        LoggingScreen screen(u"a"_qs);
        QVERIFY(!screen.isViewLoaded());
        QWidget *first = screen.view();
        // A second view() gives back the same widget and logs no second load.
        QCOMPARE(screen.view(), first);
        QCOMPARE(g_log, QStringList{u"a:load"_qs});
    }

    void transitionEndsWhenAnotherAnimationTakesTheSameProperty()
    {
        PhoneWindow window;
        auto *root = new LoggingScreen(u"root"_qs);
        auto *nav = new NavigationController(root);
        window.setRootViewController(nav);
        window.show();
        Animations::setEnabled(true);
        auto *detail = new LoggingScreen(u"detail"_qs);
        nav->pushViewController(detail, true);
        QVERIFY(nav->isTransitioning());
        // Cleared after the push has already run its will- callbacks, so the log shows only how
        // the interrupted transition ends.
        g_log.clear();
        // Qt stops the whole navigation group when this starts.
        Animations::animate(root->view(), "pos", QPoint(0, -40), 50);
        // The new 50 ms animation on root's position ends the push early; the push must still
        // finish in its end state: root hidden, detail at the origin, each did- callback once.
        QTRY_VERIFY(!nav->isTransitioning());
        QVERIFY(!root->view()->isVisible());
        QVERIFY(detail->view()->isVisible());
        QCOMPARE(detail->view()->pos(), QPoint(0, 0));
        QCOMPARE(g_log, (QStringList{u"root:didDisappear"_qs, u"detail:didAppear"_qs}));
    }

    void pushAndPopRunTheLifecycleInOrder()
    {
        PhoneWindow window;
        auto *nav = new NavigationController(new LoggingScreen(u"root"_qs));
        window.setRootViewController(nav);
        window.show();
        // Showing the window loads the root, then runs its will and did appear.
        QCOMPARE(g_log, (QStringList{u"root:load"_qs, u"root:willAppear"_qs, u"root:didAppear"_qs}));

        g_log.clear();
        auto *detail = new LoggingScreen(u"detail"_qs);
        nav->pushViewController(detail, true);
        // The pushed screen loads first, then both will- callbacks run before both did- callbacks.
        QCOMPARE(g_log, (QStringList{u"detail:load"_qs, u"root:willDisappear"_qs, u"detail:willAppear"_qs,
                                     u"root:didDisappear"_qs, u"detail:didAppear"_qs}));
        QCOMPARE(nav->topViewController(), detail);
        QCOMPARE(detail->navigationController(), nav);
        QCOMPARE(nav->navigationBar()->title(), u"detail"_qs);
        QVERIFY(detail->view()->isVisible());
        // The root's view is hidden under the pushed screen.
        QVERIFY(!nav->rootViewController()->view()->isVisible());

        g_log.clear();
        // QPointer turns null once the popped controller is deleted.
        QPointer<ViewController> popped = nav->popViewControllerAnimated(true);
        QCOMPARE(popped.data(), detail);
        QCOMPARE(g_log, (QStringList{u"detail:willDisappear"_qs, u"root:willAppear"_qs,
                                     u"detail:didDisappear"_qs, u"root:didAppear"_qs}));
        QCOMPARE(nav->navigationBar()->title(), u"root"_qs);
        // The popped screen goes on the next turn of the loop.
        QTRY_VERIFY(popped.isNull());
        // With only the root left, a pop returns nullptr and keeps the root.
        QCOMPARE(nav->popViewControllerAnimated(true), nullptr);
    }

    void animatedPushFinishesAfterTheSlide()
    {
        Animations::setEnabled(true);
        PhoneWindow window;
        auto *nav = new NavigationController(new LoggingScreen(u"root"_qs));
        window.setRootViewController(nav);
        window.show();
        g_log.clear();
        nav->pushViewController(new LoggingScreen(u"next"_qs), true);
        QVERIFY(nav->isTransitioning());
        // The animated push is still running, so didAppear has not yet fired.
        QVERIFY(!g_log.contains(u"next:didAppear"_qs));
        QTRY_VERIFY(g_log.contains(u"next:didAppear"_qs));
        QVERIFY(!nav->isTransitioning());
        // Once the slide is done the new top sits at the origin.
        QCOMPARE(nav->topViewController()->view()->pos(), QPoint(0, 0));
        // A pop during a push finishes the push first.
        nav->pushViewController(new LoggingScreen(u"third"_qs), true);
        // The second push is still animating; it completes first and is then popped, leaving
        // "next" on top with its view filling the content rect.
        nav->popViewControllerAnimated(false);
        QCOMPARE(nav->topViewController()->title(), u"next"_qs);
        QCOMPARE(nav->topViewController()->view()->geometry(), nav->contentRect());
    }

    void popToRootSkipsTheMiddle()
    {
        PhoneWindow window;
        auto *nav = new NavigationController(new LoggingScreen(u"root"_qs));
        window.setRootViewController(nav);
        window.show();
        nav->pushViewController(new LoggingScreen(u"b"_qs), false);
        nav->pushViewController(new LoggingScreen(u"c"_qs), false);
        g_log.clear();
        nav->popToRootViewControllerAnimated(false);
        QCOMPARE(nav->viewControllers().size(), 1);
        // The middle screen "b" gets no appearance callbacks; only the root comes back.
        QVERIFY(!g_log.contains(u"b:willAppear"_qs));
        QVERIFY(g_log.contains(u"root:didAppear"_qs));
    }

    void tabsSwitchAndHideTheStripForDetailScreens()
    {
        PhoneWindow window;
        auto *tabs = new TabBarController;
        QList<ViewController *> stacks;
        QList<NavigationController *> navs;
        // Five tabs, each a navigation stack of its own; stacks has the element type
        // setViewControllers takes, navs keeps the typed pointers for later pushes.
        for (int i = 0; i < 5; ++i) {
            auto *nav = new NavigationController(new LoggingScreen(u"tab%1"_qs.arg(i)));
            navs << nav;
            stacks << nav;
        }
        tabs->setViewControllers(stacks);
        window.setRootViewController(tabs);
        window.show();
        QCOMPARE(tabs->selectedIndex(), 0);
        QVERIFY(g_log.contains(u"tab0:didAppear"_qs));
        // Only the selected tab has been loaded; the others load when first selected.
        QVERIFY(!g_log.contains(u"tab1:load"_qs));

        // What the shell puts over the tabs stays over tabs shown later.
        auto *floatView = new QWidget(tabs->view());
        // The point (250, 350) checked below lies inside this 100 by 100 square at (200, 300).
        floatView->setGeometry(200, 300, 100, 100);
        floatView->show();

        g_log.clear();
        QSignalSpy changed(tabs, &TabBarController::selectedIndexChanged);
        // Moving to tab 4 emits selectedIndexChanged once and loads tab 4 before the swap
        // callbacks.
        tabs->setSelectedIndex(4);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(g_log, (QStringList{u"tab4:load"_qs, u"tab0:willDisappear"_qs, u"tab4:willAppear"_qs,
                                     u"tab0:didDisappear"_qs, u"tab4:didAppear"_qs}));
        // Index 9 is past the five tabs and leaves the selection at 4.
        tabs->setSelectedIndex(9);
        QCOMPARE(tabs->selectedIndex(), 4);
        // Tab 4's view was added after the floating view, which must still be the topmost child at
        // that point.
        QCOMPARE(tabs->view()->childAt(QPoint(250, 350)), floatView);

        const int withBar = navs[4]->view()->height();
        QVERIFY(!tabs->isTabBarHidden());
        auto *detail = new LoggingScreen(u"detail"_qs);
        detail->setHidesBottomBarWhenPushed(true);
        navs[4]->pushViewController(detail, false);
        QVERIFY(tabs->isTabBarHidden());
        QVERIFY(!tabs->tabBar()->isVisible());
        // While the pushed screen hides the bar, the stack grows by the bar's height; the pop
        // gives the height back.
        QCOMPARE(navs[4]->view()->height(), withBar + tabs->tabBar()->height());
        navs[4]->popViewControllerAnimated(false);
        QVERIFY(!tabs->isTabBarHidden());
        QVERIFY(tabs->tabBar()->isVisible());
        QCOMPARE(navs[4]->view()->height(), withBar);
        // QRect::bottom() is top + height - 1, so this puts the bar flush with the window's last
        // pixel row.
        QCOMPARE(tabs->tabBar()->geometry().bottom(), window.height() - 1);
    }

    void modalCoversTheWindowAndGoesAway()
    {
        PhoneWindow window;
        auto *nav = new NavigationController(new LoggingScreen(u"root"_qs));
        window.setRootViewController(nav);
        window.show();
        g_log.clear();
        QPointer<ViewController> modal = new LoggingScreen(u"modal"_qs);
        nav->topViewController()->presentViewController(modal, true);
        // The presented screen covers the whole window, and the stack reports it as the visible
        // controller.
        QCOMPARE(modal->view()->geometry(), window.rect());
        QCOMPARE(nav->visibleViewController(), modal.data());
        QVERIFY(g_log.contains(u"modal:didAppear"_qs));
        QVERIFY(g_log.contains(u"root:didDisappear"_qs));
        g_log.clear();
        modal->dismissViewController(true);
        // Unlike a pop, the dismissed screen's didDisappear comes last, after the root has fully
        // reappeared.
        QCOMPARE(g_log, (QStringList{u"modal:willDisappear"_qs, u"root:willAppear"_qs, u"root:didAppear"_qs,
                                     u"modal:didDisappear"_qs}));
        // The dismissed screen is deleted on a later turn of the event loop.
        QTRY_VERIFY(modal.isNull());
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
