/*
 * Tests the app shell's delegate: the five-button strip and its float menu, logins and logouts
 * started from that menu, activation handling, the version check against a scripted HTTP server,
 * the location-fix rule, decimal coordinate offsets, and the order tab's placeholder. Before each
 * test, init builds a fresh AppTestEnvironment and resets MemberServices. The loyalty address
 * points at a closed local port unless a test starts a service, and cleanup clears it and the URL
 * handler before dropping the environment. Shell launches a delegate and shows its window, and its
 * helpers press buttons as a user would.
 */
#include "AppDelegate.h"
#include "AppTestSupport.h"
#include "Application.h"
#include "BuildConfig.h"
#include "LocationService.h"
#include "LoginCtrl.h"
#include "MemberServices.h"
#include "MyAlertView.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PhoneButton.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "TableView.h"
#include "PhoneWindow.h"
#include "ScriptedHttpServer.h"
#include "TabBarController.h"
#include "UrlOpener.h"
#include "UserMgr.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A launched shell on screen.
struct Shell
{
    AppDelegate delegate;
    // Launch must run before the window is shown, since it builds the window's content.
    Shell()
    {
        delegate.didFinishLaunchingWithOptions();
        delegate.window()->show();
    }
    TabBarController *tabs() const { return delegate.tabBarController(); }
    int shownTab() const { return tabs()->selectedIndex(); }
    bool floatShown() const { return delegate.floatView()->isVisible(); }
    // The strip reacts on touch-down, like a finger.
    void press(int tag)
    {
        PhoneButton *button = delegate.stripButton(tag);
        QVERIFY(button);
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
    }
    void tapFloat(int tag)
    {
        // A hidden button is refused, so a test cannot tap a menu the user could not see.
        PhoneButton *button = delegate.floatButton(tag);
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The top screen of the selected tab's navigation stack.
    ViewController *top() const { return delegate.selectedNavigationController()->topViewController(); }
};

// Clicks button index of the alert on top, after checking its texts.
void answerAlert(const QString &message, int index)
{
    // A failed QVERIFY or QCOMPARE here returns only from this helper; the failure is still
    // recorded for the test.
    AlertView *alert = topAlert();
    QVERIFY(alert);
    QCOMPARE(alert->message(), message);
    QTest::mouseClick(alert->button(index), Qt::LeftButton);
}

QGeoCoordinate east(const QGeoCoordinate &from, double metres)
{
    // Azimuth 90 degrees is due east, distance in metres.
    return from.atDistanceAndAzimuth(metres, 90);
}

} // namespace

class TestAppDelegate : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;
    // Made before any screen asks the catalogue, whose address is read once.
    MemberServices services;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        services.reset();
        // No loyalty service unless a test starts one: the version check fails at once.
        BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:1/"_qs);
    }
    void cleanup()
    {
        BuildConfig::setLoyaltyBaseUrl(QString());
        UrlOpener::setHandler(nullptr);
        env.reset();
    }

    void startUpBuildsStripAndFloatView_data()
    {
        QTest::addColumn<int>("defaultTab");
        QTest::addColumn<int>("shownTab");
        QTest::newRow("home") << 0 << 0;
        QTest::newRow("order") << 3 << 3;
        // The wallet button only opens the member menu.
        QTest::newRow("wallet button") << 4 << 0;
    }
    // Titles show their keys in angle brackets because of the test text lookup, e.g. tag 0 reads
    // "<home>".
    void startUpBuildsStripAndFloatView()
    {
        QFETCH(int, defaultTab);
        QFETCH(int, shownTab);
        EditionConfig::set(u"DEFAULT_TAB"_qs, defaultTab);
        Shell shell;
        QCOMPARE(shell.tabs()->viewControllers().size(), 5);
        const QStringList stripKeys{u"home"_qs, u"nearby"_qs, u"coupon"_qs, u"order"_qs, u"wallet"_qs};
        for (int tag = 0; tag < 5; ++tag)
            QCOMPARE(shell.delegate.stripButton(tag)->title(PhoneButton::Normal), u'<' + stripKeys[tag] + u'>');
        // The booking history has a name of its own, not the order tab's.
        const QStringList floatKeys{u"favor"_qs, u"member"_qs, u"myBookings"_qs};
        for (int tag = 1; tag <= 3; ++tag)
            QCOMPARE(shell.delegate.floatButton(tag)->title(PhoneButton::Normal), u'<' + floatKeys[tag - 1] + u'>');
        QCOMPARE(shell.shownTab(), shownTab);
        QCOMPARE(shell.delegate.selectedButton(), shell.delegate.stripButton(defaultTab));
        QVERIFY(shell.delegate.stripButton(defaultTab)->isSelected());
        // The float menu shows at launch only when the default is the wallet button, tag 4.
        QCOMPARE(shell.floatShown(), defaultTab == 4);

        // The strip lies on the tab bar, which has the strip's size, at the bottom.
        QWidget *bar = shell.tabs()->tabBar();
        QCOMPARE(bar->size(), shell.delegate.tabBarStrip()->size());
        // QRect::bottom is inclusive, hence Height - 1 for the last row.
        QCOMPARE(bar->geometry().bottom(), PhoneWindow::Height - 1);
        // The float view sits right above it, over the tabs.
        QCOMPARE(shell.delegate.floatView()->geometry().bottom() + 1, bar->y());
    }

    // Tab 9 does not exist: nothing is selected, tab 0 shows, and the strip still works
    // afterwards.
    void defaultTabOutsideTheStripIsIgnored()
    {
        EditionConfig::set(u"DEFAULT_TAB"_qs, 9);
        Shell shell;
        QCOMPARE(shell.delegate.selectedButton(), nullptr);
        QCOMPARE(shell.shownTab(), 0);
        QVERIFY(!shell.floatShown());
        shell.press(1);
        QCOMPARE(shell.shownTab(), 1);
    }

    // The wallet button opens and closes the menu without changing the shown tab, and remains the
    // selected strip button.
    void walletButtonTogglesFloatView()
    {
        Shell shell;
        shell.press(2);
        QCOMPARE(shell.shownTab(), 2);
        shell.press(4);
        QVERIFY(shell.floatShown());
        QCOMPARE(shell.shownTab(), 2);
        shell.press(4);
        QVERIFY(!shell.floatShown());
        QCOMPARE(shell.shownTab(), 2);
        QVERIFY(shell.delegate.stripButton(4)->isSelected());
        QVERIFY(!shell.delegate.stripButton(2)->isSelected());
        QCOMPARE(shell.delegate.prevSelectedButton(), shell.delegate.stripButton(4));
        // Any other strip button closes the menu.
        shell.press(4);
        shell.press(1);
        QVERIFY(!shell.floatShown());
        QCOMPARE(shell.shownTab(), 1);
    }

    void loggedOutActionsLoginThenShowWallet_data()
    {
        QTest::addColumn<int>("floatTag");
        QTest::newRow("favor") << 1;
        // The logout question makes no sense right after a login: the wallet instead.
        QTest::newRow("member") << 2;
    }
    void loggedOutActionsLoginThenShowWallet()
    {
        QFETCH(int, floatTag);
        BuildConfig::setLoyaltyBaseUrl(services.server().baseUrl());
        // The login answer carries the outer member id "9001" and the message "welcome";
        // mapMemberId then maps it to member 77.
        services.loginAnswers(u"9001"_qs, u"welcome"_qs);
        services.answer(u"mapMemberId"_qs, 200, "77");
        Shell shell;
        shell.press(4);
        shell.tapFloat(floatTag);
        QVERIFY(!shell.floatShown());
        auto *login = qobject_cast<LoginCtrl *>(shell.top());
        QVERIFY(login);
        QCOMPARE(login->delegate(), &shell.delegate);
        QCOMPARE(shell.shownTab(), 0);

        QTest::keyClicks(login->mobileText(), u"alice"_qs);
        QTest::keyClicks(login->passwordText(), u"secret"_qs);
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        QTRY_VERIFY(topAlert());
        // The member id is still 0 until the welcome alert is answered.
        QCOMPARE(UserMgr::getMemberId(), 0);
        answerAlert(u"welcome"_qs, 0);
        QCOMPARE(UserMgr::getMemberId(), 77);
        QCOMPARE(UserMgr::getOutMemberId(), u"9001"_qs);
        QCOMPARE(shell.shownTab(), 4);
        QVERIFY(!topAlert());
        // In both rows the menu ends with button 1 selected.
        QCOMPARE(shell.delegate.floatViewSelectedButton(), shell.delegate.floatButton(1));
        // The login screen left the home stack before the wallet showed.
        auto *home = qobject_cast<NavigationController *>(shell.tabs()->viewControllers().at(0));
        QVERIFY(home);
        QCOMPARE(home->viewControllers().size(), 1);
    }

    void loggedInOrderPushesReservationHistory()
    {
        UserMgr::setMemberId(7);
        Shell shell;
        int made = 0;
        shell.delegate.setReservationHistoryFactory([&made] {
            ++made;
            return new MainCtrl;
        });
        // Pressing tab 1 first makes the history land on that tab's stack, growing it to two
        // screens.
        shell.press(1);
        shell.press(4);
        shell.tapFloat(3);
        QCOMPARE(made, 1);
        QCOMPARE(shell.delegate.selectedNavigationController()->viewControllers().size(), 2);
        QCOMPARE(shell.shownTab(), 1);
    }

    void logout_data()
    {
        QTest::addColumn<bool>("throughFavor");
        QTest::addColumn<bool>("rememberMe");
        QTest::addColumn<int>("endTab");
        QTest::newRow("wallet reached through favor ends on coupon") << true << false << 2;
        QTest::newRow("from home stays on home") << false << false << 0;
        QTest::newRow("remember me keeps the account") << false << true << 0;
    }
    // The confirmation offers cancel and ok; after ok, a one-button notice follows. Remember-me
    // keeps the saved account and clears only the outer member id.
    void logout()
    {
        QFETCH(bool, throughFavor);
        QFETCH(bool, rememberMe);
        QFETCH(int, endTab);
        UserMgr::setMemberId(42);
        UserMgr::setOutMemberId(u"9001"_qs);
        UserMgr::rememberAccount(u"alice"_qs);
        UserMgr::setRememberMeStatus(rememberMe);
        Shell shell;
        if (throughFavor) {
            shell.press(4);
            shell.tapFloat(1);
            QCOMPARE(shell.shownTab(), 4);
        }
        shell.press(4);
        shell.tapFloat(2);
        QVERIFY(topAlert());
        QCOMPARE(topAlert()->title(), u"<warningTitle>"_qs);
        QCOMPARE(topAlert()->buttonTitle(0), u"<cancel>"_qs);
        QCOMPARE(topAlert()->buttonTitle(1), u"<ok>"_qs);
        answerAlert(u"<memberLogoutConfirm>"_qs, 1);
        QCOMPARE(UserMgr::getMemberId(), 0);
        QCOMPARE(UserMgr::getAccount().has_value(), rememberMe);
        if (rememberMe)
            QCOMPARE(UserMgr::getOutMemberId(), QString());
        QCOMPARE(topAlert()->numberOfButtons(), 1);
        answerAlert(u"<logoutDone>"_qs, 0);
        QVERIFY(!topAlert());
        QCOMPARE(shell.shownTab(), endTab);
        // The coupon button is selected when the logout ends on tab 2, the wallet button
        // otherwise.
        QVERIFY(shell.delegate.stripButton(endTab == 2 ? 2 : 4)->isSelected());
    }

    void logoutCancelKeepsMember()
    {
        UserMgr::setMemberId(42);
        Shell shell;
        shell.press(4);
        shell.tapFloat(2);
        // Button 0 is cancel, so the member stays logged in.
        answerAlert(u"<memberLogoutConfirm>"_qs, 0);
        QVERIFY(!topAlert());
        QCOMPARE(UserMgr::getMemberId(), 42);
    }

    void activationPostsRefreshAndClearsPosition()
    {
        Shell shell;
        UserMgr::saveCurLocation(116.4, 39.9);
        int refreshes = 0;
        QObject observer;
        // The observer object scopes the registration; refreshes counts posts of "refresh".
        NotificationCenter::defaultCenter().addObserver(&observer, u"refresh"_qs, [&refreshes] { ++refreshes; });
        QSignalSpy checked(&shell.delegate, &AppDelegate::versionCheckFinished);
        shell.delegate.applicationDidBecomeActive();
        QCOMPARE(refreshes, 1);
        QCOMPARE(UserMgr::getCurLon(), 0.0);
        QVERIFY(shell.delegate.needNewLocation());
        // The version check fails (no service): nothing shows.
        QVERIFY(checked.wait());
        // The first argument is false because the check failed against the closed port.
        QCOMPARE(checked.first().at(0).toBool(), false);
        QVERIFY(!topAlert());
    }

    void activationAtLaunchWaitsForTheFirstFrame()
    {
        // The delegate is wired to the shared application events before launch, and the
        // application is made inactive first so the activation below is a real change.
        ApplicationEvents &events = ApplicationEvents::instance();
        events.setActive(false);
        AppDelegate delegate;
        delegate.connectApplicationEvents();
        delegate.didFinishLaunchingWithOptions();
        int refreshes = 0;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(&observer, u"refresh"_qs, [&refreshes] { ++refreshes; });
        events.setActive(true);
        QCoreApplication::processEvents();
        // No refresh while the window has not shown its first frame.
        QCOMPARE(refreshes, 0);
        delegate.window()->show();
        QTRY_COMPARE(refreshes, 1);
        // Later activations act at once.
        events.setActive(false);
        events.setActive(true);
        QCOMPARE(refreshes, 2);
        events.setActive(false);
    }

    void updatePromptOnlyForGreaterBuild_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("prompted");
        // This build's CFBundleVersion is "1.0".
        QTest::newRow("equal build") << 200 << QByteArray("{\"iosBuild\":1,\"iosUrl\":\"http://dl.example/app\"}") << false;
        QTest::newRow("older build") << 200 << QByteArray("{\"iosBuild\":0,\"iosUrl\":\"http://dl.example/app\"}") << false;
        QTest::newRow("greater build") << 200 << QByteArray("{\"iosBuild\":2,\"iosUrl\":\"http://dl.example/app\"}") << true;
        // A build given as text is compared as a number, 12 against 1.0.
        QTest::newRow("greater build as text") << 200 << QByteArray("{\"iosBuild\":\"12\",\"iosUrl\":\"http://dl.example/app\"}") << true;
        QTest::newRow("no build") << 200 << QByteArray("{\"iosUrl\":\"http://dl.example/app\"}") << false;
        QTest::newRow("service error") << 500 << QByteArray("{\"iosBuild\":9,\"iosUrl\":\"http://dl.example/app\"}") << false;
    }
    void updatePromptOnlyForGreaterBuild()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, prompted);
        ScriptedHttpServer server;
        QVERIFY(server.isListening());
        server.setDefaultAnswer(ScriptedAnswer{status, answer, QByteArrayLiteral("application/json"), false});
        BuildConfig::setLoyaltyBaseUrl(server.baseUrl());
        QList<QUrl> opened;
        UrlOpener::setHandler([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        Shell shell;
        QSignalSpy checked(&shell.delegate, &AppDelegate::versionCheckFinished);
        // Every activation asks again, and prompts again while the build is old.
        for (int activation = 1; activation <= 2; ++activation) {
            shell.delegate.applicationDidBecomeActive();
            QTRY_COMPARE(checked.size(), activation);
            QCOMPARE(checked.last().at(1).toBool(), prompted);
            QCOMPARE(AlertView::visibleAlerts().size(), prompted ? activation : 0);
        }
        QCOMPARE(server.count(), 2);
        QVERIFY(server.last().segments().contains(u"checkVersion"_qs));
        if (!prompted)
            return;
        AlertView *alert = topAlert();
        QCOMPARE(alert->title(), u"<updateApkTitle>"_qs);
        QCOMPARE(alert->message(), u"<updateApkInfo>"_qs);
        QCOMPARE(alert->buttonTitle(0), u"<later>"_qs);
        QCOMPARE(alert->buttonTitle(1), u"<updateNow>"_qs);
        // "Later" closes the top prompt and opens nothing; the prompt left beneath then opens the
        // download address once.
        QTest::mouseClick(alert->button(0), Qt::LeftButton);
        QVERIFY(opened.isEmpty());
        QTest::mouseClick(topAlert()->button(1), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(u"http://dl.example/app"_qs)});
    }

    void locationFixRule_data()
    {
        QTest::addColumn<bool>("afterActivation");
        QTest::addColumn<double>("metres");
        QTest::addColumn<bool>("saved");
        // A hair under 10 m, so that rounding in the distance cannot push it over.
        QTest::newRow("10 m is ignored") << false << 10.0 - 1e-6 << false;
        QTest::newRow("10.5 m is saved") << false << 10.5 << true;
        QTest::newRow("first fix after activation, 1 m") << true << 1.0 << true;
    }
    void locationFixRule()
    {
        QFETCH(bool, afterActivation);
        QFETCH(double, metres);
        QFETCH(bool, saved);
        // Zero offsets make the saved longitude equal the fix itself.
        EditionConfig::set(u"FIX_LON"_qs, 0);
        EditionConfig::set(u"FIX_LAT"_qs, 0);
        AppDelegate delegate;
        const QGeoCoordinate start(39.9, 116.4);
        // The first fix of a run is always kept; later ones only when far enough.
        delegate.applicationDidBecomeActive();
        delegate.locationManagerDidUpdateToLocation(start, QGeoCoordinate());
        QVERIFY(!delegate.needNewLocation());
        QCOMPARE(UserMgr::getCurLon(), 116.4);
        if (afterActivation)
            delegate.applicationDidBecomeActive();
        const QGeoCoordinate next = east(start, metres);
        // Confirms east() gives the intended distance by LocationService's own measure, so each
        // row turns on the 10 m threshold alone.
        QVERIFY(qAbs(LocationService::distance(next, start) - metres) < 1e-6);
        delegate.locationManagerDidUpdateToLocation(next, start);
        const double expected = saved ? next.longitude() : (afterActivation ? 0.0 : 116.4);
        // The failure message prints 17 significant digits so tiny differences are visible.
        QVERIFY2(qAbs(UserMgr::getCurLon() - expected) < 1e-9, qPrintable(QString::number(UserMgr::getCurLon(), 'g', 17)));
        QVERIFY(!delegate.needNewLocation());
    }

    void offsetsAreAddedInDecimal_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("sum");
        QTest::newRow("demo longitude") << u"116.404"_qs << u"0.0065"_qs << u"116.4105"_qs;
        // Expected texts drop trailing zeros, e.g. "999.999" + "0.001" gives "1000", not
        // "1000.000".
        QTest::newRow("binary trap") << u"0.1"_qs << u"0.2"_qs << u"0.3"_qs;
        QTest::newRow("negative offset") << u"39.9"_qs << u"-0.006"_qs << u"39.894"_qs;
        QTest::newRow("signs cancel") << u"-1.5"_qs << u"1.5"_qs << u"0"_qs;
        QTest::newRow("carry") << u"999.999"_qs << u"0.001"_qs << u"1000"_qs;
        QTest::newRow("exponent form") << u"1e-05"_qs << u"0.1"_qs << u"0.10001"_qs;
        QTest::newRow("blanks and plus") << u" +2.50 "_qs << u"0.5"_qs << u"3"_qs;
        QTest::newRow("not a number") << u"116.404"_qs << u"east"_qs << QString();
        QTest::newRow("empty offset") << u"116.404"_qs << QString() << QString();
        QTest::newRow("trailing junk") << u"1.2.3"_qs << u"1"_qs << QString();
    }
    void offsetsAreAddedInDecimal()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, sum);
        const std::optional<QString> got = AppDelegate::addDecimalTexts(a, b);
        // An empty expected sum means the addition must return no value.
        QCOMPARE(got.has_value(), !sum.isEmpty());
        if (got)
            QCOMPARE(*got, sum);
    }

    void savedPositionCarriesTheOffset()
    {
        // The demo edition: FIX_LON 0.0065, FIX_LAT 0.006, given as JSON numbers.
        QCOMPARE(AppDelegate::fixedCoordinate(116.404, EditionConfig::text(u"FIX_LON"_qs)), 116.4105);
        // Decimal, not binary, addition: 0.1 + 0.2 in doubles is not 0.3.
        QCOMPARE(AppDelegate::fixedCoordinate(0.1, u"0.2"_qs), 0.3);
        // A broken offset adds nothing rather than losing the position.
        QCOMPARE(AppDelegate::fixedCoordinate(116.404, u"n/a"_qs), 116.404);

        // End to end: a position source, an activation, the saved fix.
        AppDelegate delegate;
        auto *location = new LocationService;
        location->setSource(LocationService::fixedSource(QGeoCoordinate(39.915, 116.404), location));
        delegate.setLocationManager(location);
        // Maps show the member from the same client.
        QCOMPARE(LocationService::shared(), location);
        // An activation starts the fixed source; the saved position carries both offsets: 116.404
        // + 0.0065 and 39.915 + 0.006 = 39.921.
        delegate.applicationDidBecomeActive();
        QVERIFY(location->isUpdating());
        QCOMPARE(location->desiredAccuracy(), 10.0);
        QTRY_COMPARE(UserMgr::getCurLon(), 116.4105);
        QCOMPARE(UserMgr::getCurLat(), 39.921);

        // Code 0: the position is only momentarily unknown.
        delegate.locationManagerDidFailWithError(LocationService::PositionUnknown);
        QVERIFY(location->isUpdating());
        delegate.locationManagerDidFailWithError(LocationService::AccessDenied);
        QVERIFY(!location->isUpdating());
        delegate.applicationDidBecomeActive();
        QVERIFY(location->isUpdating());
        delegate.applicationWillResignActive();
        QVERIFY(!location->isUpdating());
        // Clearing the manager also clears the shared instance maps use.
        delegate.setLocationManager(nullptr);
        QCOMPARE(LocationService::shared(), nullptr);
    }

    void orderTabIsAPicture()
    {
        Shell shell;
        shell.press(3);
        auto *order = shell.top();
        QCOMPARE(order->title(), u"<order>"_qs);
        auto *image = order->view()->findChild<PhoneImageView *>(u"comingSoonImage"_qs);
        QVERIFY(image);
        // The picture sits at the screen's origin at 320x329, scaled to fit.
        QCOMPARE(image->mapTo(order->view(), QPoint()), QPoint(0, 0));
        QCOMPARE(image->size(), QSize(320, 329));
        QCOMPARE(image->imageName(), u"release_001.png"_qs);
        QCOMPARE(image->contentMode(), PhoneImageView::ContentMode::AspectFit);
        // The picture says what it stands for, below it and in sight.
        auto *caption = order->view()->findChild<PhoneLabel *>(u"comingSoonCaption"_qs);
        QVERIFY(caption);
        QCOMPARE(caption->text(), u"<comingSoon>"_qs);
        QVERIFY(caption->isVisibleTo(order->view()));
        QVERIFY(caption->mapTo(order->view(), QPoint(0, caption->height())).y() <= order->view()->height());
        auto *list = order->view()->findChild<TableView *>(u"tView"_qs);
        QVERIFY(list);
        // The order list is hidden and has no sections.
        QVERIFY(list->isHidden());
        QCOMPARE(list->numberOfSections(), 0);
        QVERIFY(shell.delegate.handleOpenURL(QUrl(u"loyalty://anything"_qs)));
    }
};

// Creates the application and runs each test slot, with init before and cleanup after each one.
QTEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
