// The whole road of one point against the reference services: a new member
// registers and logs in from the member menu, scans codes made by the
// merchant tool, and the card and its logs reach the services; then the same
// without the services, and the waiting logs go up once they are back.
#include "AcceptedPayloads.h"
#include "AppDelegate.h"
#include "AppTestSupport.h"
#include "MerchantTool.h"
#include "BuildConfig.h"
#include "Event.h"
#include "InnerRequest.h"
#include "HttpClient.h"
#include "LoginCtrl.h"
#include "MainWalletCtrl.h"
#include "MemberCouponUtil.h"
#include "NavigationController.h"
#include "PhoneButton.h"
#include "PhoneWindow.h"
#include "PointCardDetailCtrl.h"
#include "QRScannerView.h"
#include "RegisterCtrl.h"
#include "SQLiteHelper.h"
#include "StoreDetailCtrl.h"
#include "ScreenTools.h"
#include "ServiceFixture.h"
#include "TabBarController.h"
#include "TextField.h"
#include "Tools.h"
#include "UserMgr.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

constexpr int kWaitMs = 15000;

// The newest alert that is not the network notice (requests of a screen
// opened without the services say "noInternet" too).
AlertView *answerAlert()
{
    // Walked from the end of the list, so the last alert listed is checked first and the network
    // notice is passed over wherever it sits.
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    for (auto it = alerts.crbegin(); it != alerts.crend(); ++it) {
        if ((*it)->message() != u"<noInternet>"_qs)
            return *it;
    }
    // Also reached when no alert shows at all; alertMessage keeps asking until one appears or the
    // wait runs out.
    return nullptr;
}

// Waits up to kWaitMs for an alert other than the network notice. The text "(no alert)" stands in
// for a timeout, so callers compare strings and never touch a null alert.
QString alertMessage()
{
    // qWaitFor runs the event loop while it polls, so replies from the services can arrive and
    // raise their alert during the wait.
    if (!QTest::qWaitFor([] { return answerAlert() != nullptr; }, kWaitMs))
        return u"(no alert)"_qs;
    // Asks again rather than keeping a pointer from the wait; the message is read and the alert
    // stays open for pressOk or closeAlerts.
    return answerAlert()->message();
}

void pressOk()
{
    // Uses topAlert, whatever sits on top, and not answerAlert's choice.
    AlertView *alert = topAlert();
    // A failing QVERIFY here returns from this helper only; the calling test goes on to its next
    // line.
    QVERIFY(alert);
    // The last button is taken, index numberOfButtons() - 1, which is 0 for a one-button alert.
    QTest::mouseClick(alert->button(alert->numberOfButtons() - 1), Qt::LeftButton);
}

// Clears first so text already in the field, such as a remembered account, is replaced rather than
// added to; keyClicks then sends each character as a key event, so the field's own input handling
// runs.
void type(TextField *field, const QString &text)
{
    QVERIFY(field);
    field->clear();
    QTest::keyClicks(field, text);
}

} // namespace

// The slots run in the order they are declared and share state: the member registered and logged
// in by the first test is the one every later test reads through UserMgr, and later tests pick up
// cards left by earlier ones.
class TestJourney : public QObject
{
    Q_OBJECT

    ServiceFixture services;
    // Made only once the services are up, and reset in cleanupTestCase before the database
    // singletons.
    std::unique_ptr<AppTestEnvironment> env;
    // Holds the code pictures; codesMade numbers them so each code gets a new file, code1.png,
    // code2.png and so on, and none is overwritten.
    QTemporaryDir codes;
    int codesMade = 0;

    // Must be called again after each services.start(), since the restarted services listen on new
    // ports.
    void pointAtLoyalty() { BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:%1/"_qs.arg(services.loyaltyPort())); }

    // Reads the services' own record, e.g. admin/pointCards?memberId=7, so the tests check what
    // reached the services and not what the app believes.
    QJsonArray admin(const QString &view, qint64 member)
    {
        return services.get(services.loyaltyPort(), u"admin/%1?memberId=%2"_qs.arg(view).arg(member)).array();
    }
    // The first card with that key, or an empty object whose fields read as 0, which lets QTRY
    // waits keep polling until the card arrives.
    QJsonObject serviceCard(qint64 member, const QString &cardKey)
    {
        for (const QJsonValue &card : admin(u"pointCards"_qs, member)) {
            if (card[u"cardKey"_qs].toString() == cardKey)
                return card.toObject();
        }
        // No card with that key on the services yet.
        return {};
    }
    // Counts every log with the key, so a log uploaded twice shows as 2; this is how "once" is
    // checked.
    int serviceLogsOf(qint64 member, const QString &cardKey)
    {
        int count = 0;
        for (const QJsonValue &log : admin(u"pointCardLogs"_qs, member))
            count += log[u"cardKey"_qs].toString() == cardKey ? 1 : 0;
        return count;
    }

    // The result is the picture path that scan takes; the tests check it is not empty before
    // relying on it.
    QString addCode(int points)
    {
        return storeOneCode({u"add"_qs, u"--points"_qs, QString::number(points)},
                            codes.filePath(u"code%1.png"_qs.arg(++codesMade)));
    }
    QString exchangeCode()
    {
        return storeOneCode({u"exchange"_qs}, codes.filePath(u"code%1.png"_qs.arg(++codesMade)));
    }

    // Scans the picture through the screen's scanning view; the alert's message, closed.
    static QString scan(PointCardDetailCtrl *screen, const QString &picture)
    {
        // Closed first so alertMessage cannot pick up an alert left from an earlier step.
        AppTestEnvironment::closeAlerts();
        QRScannerView::setScanImagePath(picture);
        QTest::mouseClick(screen->scanButton(), Qt::LeftButton);
        const QString message = alertMessage();
        // Closed again so the next step starts with no alert showing.
        AppTestEnvironment::closeAlerts();
        return message;
    }

    // The demo's event 1 (ten stamps at store 1) as the store screen makes its card.
    static PointCard eventCard()
    {
        // Left as a default card, without store fields, when no answer comes in time.
        PointCard card;
        bool answered = false;
        // Asks for the type 1 events of store 1; the callback sets answered whether or not the
        // request worked, so a failure ends the wait at once.
        InnerRequest::salesEventsByOuterStore(1, Field(1), [&](bool ok, std::optional<QList<Event>> events) {
            answered = true;
            if (!ok || !events)
                return;
            for (const Event &event : *events) {
                // Only event 1 is turned into a card; when it is missing, the card stays default
                // but still gets the store fields below.
                if (event.eventId.toId() == 1)
                    card = Event::caseToPointCard(event);
            }
        });
        if (!QTest::qWaitFor([&] { return answered; }, kWaitMs))
            return card;
        // The store's id and name are set by hand here, as the store screen would fill them in.
        card.storeId = Field(1);
        card.storeName = Field(u"Bund Noodle House"_qs);
        return card;
    }

    // The demo's "Group dinner voucher": five uses at stores 1 to 11.
    static MemberCoupons eventCoupon()
    {
        MemberCoupons coupon;
        bool answered = false;
        // Type 3 events of store 1; event 15 is the voucher.
        InnerRequest::salesEventsByOuterStore(3, Field(1), [&](bool ok, std::optional<QList<Event>> events) {
            answered = true;
            if (!ok || !events)
                return;
            for (const Event &event : *events) {
                if (event.eventId.toId() == 15)
                    coupon = Event::caseToMemberCoupons(event);
            }
        });
        // An empty coupon on timeout; the caller checks eventId.isSet() before using it.
        if (!QTest::qWaitFor([&] { return answered; }, kWaitMs))
            return {};
        return coupon;
    }

    QJsonObject serviceCoupon(qint64 member, const QString &couponKey)
    {
        // The coupon with that key as the services hold it, or an empty object whose fields read
        // as 0.
        for (const QJsonValue &coupon : admin(u"memberCoupons"_qs, member)) {
            if (coupon[u"couponKey"_qs].toString() == couponKey)
                return coupon.toObject();
        }
        return {};
    }
    int serviceCouponLogsOf(qint64 member, const QString &couponKey)
    {
        int count = 0;
        // Counts every coupon log with the key, so a duplicate upload would show as 2.
        for (const QJsonValue &log : admin(u"memberCouponLogs"_qs, member))
            count += log[u"couponKey"_qs].toString() == couponKey ? 1 : 0;
        return count;
    }

    // Stops the services, runs the change, brings them back on new ports.
    template <typename Change>
    void whileOffline(Change change)
    {
        // Stopped before the change, so any request the change makes fails and its log stays
        // waiting in the local database.
        QVERIFY(services.stop());
        change();
        // Waits for the failed requests to end so none of them lands on the restarted services.
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::inFlightCount(), 0, kWaitMs);
        QVERIFY2(services.start(), qPrintable(services.error()));
        // The restarted services listen on new ports.
        pointAtLoyalty();
    }

    static PointCardDetailCtrl *openCard(NavigationController *nav, const PointCard &card)
    {
        // Handed to the navigation controller by the push below.
        auto *screen = new PointCardDetailCtrl;
        screen->setPointCard(card);
        // The spy is connected before the push, because the picture may be shown during the push
        // itself.
        QSignalSpy shown(screen, &PointCardDetailCtrl::detailPictureShown);
        nav->pushViewController(screen, false);
        // Skips the wait when the signal already came; a timeout is not checked, and the screen is
        // returned anyway.
        if (shown.isEmpty())
            shown.wait(kWaitMs);
        return screen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Started first: the loyalty and catalogue ports read below exist only once the services
        // run.
        QVERIFY2(services.start(), qPrintable(services.error()));
        env = std::make_unique<AppTestEnvironment>();
        ScreenTools::installMessageHandler();
        // Both singletons are reset, here and again in cleanupTestCase, so their next use builds
        // them afresh.
        SQLiteHelper::resetInstance();
        AcceptedPayloads::resetInstance();
        pointAtLoyalty();
        // Set once only; the catalogue address is read once, so tests that restart the services on
        // new ports come after the one that needs the catalogue.
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, u"http://127.0.0.1:%1/"_qs.arg(services.cataloguePort()));
    }
    void cleanupTestCase()
    {
        // Teardown waits for outstanding requests so none finishes against a destroyed
        // environment.
        QTRY_VERIFY_WITH_TIMEOUT(HttpClient::inFlightCount() == 0, kWaitMs);
        QRScannerView::setScanImagePath(QString());
        Tools::setMessageHandler(nullptr);
        env.reset();
        SQLiteHelper::resetInstance();
        AcceptedPayloads::resetInstance();
    }

    void registerThenLogInFromTheMemberMenu()
    {
        AppDelegate shell;
        shell.didFinishLaunchingWithOptions();
        shell.window()->show();
        // Strip button 4 and float button 1 lead from the member menu to the login screen, which
        // the next lines check.
        shell.touchButton(shell.stripButton(4));
        QTest::mouseClick(shell.floatButton(1), Qt::LeftButton);
        NavigationController *nav = shell.selectedNavigationController();
        auto *login = qobject_cast<LoginCtrl *>(nav->topViewController());
        QVERIFY(login);

        QTest::mouseClick(login->registerBtn(), Qt::LeftButton);
        auto *form = qobject_cast<RegisterCtrl *>(nav->topViewController());
        QVERIFY(form);
        type(form->nickText(), u"walker"_qs);
        type(form->passwordText(), u"steps12"_qs);
        type(form->ckPasswordText(), u"steps12"_qs);
        type(form->emailText(), u"walker@example.com"_qs);
        type(form->mobileText(), u"13900000000"_qs);
        // Registration answers with an alert; once it is dismissed the form gives way to the login
        // screen.
        QTest::mouseClick(form->registerBtn(), Qt::LeftButton);
        QVERIFY(alertMessage() != u"(no alert)"_qs);
        pressOk();
        QTRY_COMPARE(nav->topViewController(), login);

        // Remembered by the registration: the account. This test has no
        // secret store, so the password is not kept and the member is told.
        QCOMPARE(alertMessage(), u"<passwordNotKept>"_qs);
        pressOk();
        // The remembered account is the nickname typed in the form, not the mobile number.
        QCOMPARE(login->mobileText()->text(), u"walker"_qs);
        // Waits until the password read has finished, so the empty field checked next is its final
        // state.
        QTRY_VERIFY(!login->isReadingPassword());
        QCOMPARE(login->passwordText()->text(), QString());
        type(login->passwordText(), u"steps12"_qs);
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        QVERIFY(alertMessage() != u"(no alert)"_qs);
        // Still 0 while the login alert shows: the member id is stored only once the alert is
        // dismissed.
        QCOMPARE(UserMgr::getMemberId(), 0);
        pressOk();
        QVERIFY(UserMgr::getMemberId() > 0);
        QVERIFY(!UserMgr::getOutMemberId().isEmpty());
        // The member menu's favourites go on: the wallet.
        QTRY_COMPARE(shell.tabBarController()->selectedIndex(), 4);
    }

    void pointsReachTheServicesAndTheWallet()
    {
        // Relies on the member logged in by registerThenLogInFromTheMemberMenu.
        const qint64 member = UserMgr::getMemberId();
        QVERIFY(member > 0);
        AppDelegate shell;
        shell.didFinishLaunchingWithOptions();
        shell.window()->show();
        shell.touchButton(shell.stripButton(4));
        shell.tabBarController()->setSelectedIndex(4);
        shell.floatView()->hide();
        NavigationController *nav = shell.selectedNavigationController();

        // A code worth 3 points; the card's event holds ten stamps.
        const QString first = addCode(3);
        QVERIFY(!first.isEmpty());
        PointCardDetailCtrl *screen = openCard(nav, eventCard());
        QCOMPARE(scan(screen, first), u"<setPointDone>"_qs);
        const QString key = screen->pointCard().cardKey.text();
        QVERIFY(!key.isEmpty());
        QCOMPARE(screen->pointCard().point.toInt(), 3);
        // The stamp grid is looked up by object name inside the detail picture.
        QVERIFY(screen->detailPicView()->findChild<PhoneImageView *>(u"stampGrid"_qs));

        // Uploaded: the card with its points and one log.
        QTRY_COMPARE_WITH_TIMEOUT(serviceCard(member, key)[u"point"_qs].toInt(), 3, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(serviceLogsOf(member, key), 1, kWaitMs);
        // The local log table empties once the upload has gone through.
        QTRY_VERIFY_WITH_TIMEOUT(SQLiteHelper::getInstance().getAllEntities<PointCardLog>().isEmpty(), kWaitMs);

        // The same code again is refused.
        QCOMPARE(scan(screen, first), u"<codeAlreadyUsed>"_qs);
        // A refused code leaves the points as they were.
        QCOMPARE(screen->pointCard().point.toInt(), 3);

        // Filled up, then exchanged.
        QCOMPARE(scan(screen, addCode(7)), u"<setPointDone>"_qs);
        // 3 + 7 = 10, the event's ten stamps, which the exchange code then needs.
        QCOMPARE(screen->pointCard().point.toInt(), 10);
        QCOMPARE(scan(screen, exchangeCode()), u"<exchangePointDone>"_qs);
        QCOMPARE(screen->pointCard().isUsed.toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(serviceCard(member, key)[u"isUsed"_qs].toInt(), 1, kWaitMs);

        // Back in the wallet: the card as the services keep it.
        nav->popViewControllerAnimated(false);
        auto *wallet = qobject_cast<MainWalletCtrl *>(nav->topViewController());
        QVERIFY(wallet);
        // The wallet fetches from the services, so this waits for a card with the same key, 10
        // points and isUsed 1.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(wallet->pointCardData().cbegin(), wallet->pointCardData().cend(),
                                             [&](const PointCard &card) {
                                                 return card.cardKey.text() == key && card.point.toInt() == 10
                                                     && card.isUsed.toInt() == 1;
                                             }),
                                 kWaitMs);
    }

    // From a store's page: a favourite that the wallet lists and the
    // services keep, then removed; and a point card collected from the
    // store's event row. (Before the services move to new ports: the
    // catalogue address is read once.)
    void storePageToFavouritesAndACard()
    {
        // Runs before the offline tests because they restart the services on new ports and the
        // catalogue address is not read again.
        const qint64 member = UserMgr::getMemberId();
        QVERIFY(member > 0);
        PhoneWindow window;
        auto *nav = new NavigationController(new MainCtrl);
        window.setRootViewController(nav);
        window.show();
        auto *store = new StoreDetailCtrl;
        store->setStoreId(Field(1));
        // Connected before the push, since the events may be shown while the screen is pushed.
        QSignalSpy events(store, &StoreDetailCtrl::eventsShown);
        nav->pushViewController(store, false);
        QVERIFY(events.wait(kWaitMs));
        QCOMPARE(store->title(), u"Bund Noodle House"_qs);

        // Favourites are looked up on the services by the member's outer id.
        const auto favourites = [&] { return services.favouriteStoreNames(UserMgr::getOutMemberId()); };
        QTest::mouseClick(store->footButton(StoreDetailCtrl::FavorTag), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(favourites(), QStringList{u"Bund Noodle House"_qs}, kWaitMs);
        // Waits until no request is running so the wallet's fetch below starts after the favourite
        // is stored.
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::inFlightCount(), 0, kWaitMs);
        // Set before the wallet is built, so it opens on the store tab.
        MainWalletCtrl::setBtnTag(MainWalletCtrl::StoreTab);
        auto *wallet = new MainWalletCtrl;
        nav->pushViewController(wallet, false);
        QTRY_VERIFY_WITH_TIMEOUT(wallet->favorStoreData().size() == 1
                                     && wallet->favorStoreData().first().storeName.text() == u"Bund Noodle House"_qs,
                                 kWaitMs);
        nav->popViewControllerAnimated(false);
        // A second click on the same button removes the favourite.
        QTest::mouseClick(store->footButton(StoreDetailCtrl::FavorTag), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(favourites(), QStringList(), kWaitMs);

        // The dining group's card (event 2; the noodle card is for the tests
        // below) through its row.
        const QList<PhoneButton *> rows = store->eventView()->findChildren<PhoneButton *>();
        // Ends as the last index whose event id is 2, or -1 if none is.
        qsizetype row = -1;
        for (qsizetype i = 0; i < store->salesEvent().size(); ++i)
            row = store->salesEvent().at(i).eventId.toId() == 2 ? i : row;
        // Assumes the row buttons come in the same order as salesEvent().
        QVERIFY(row >= 0 && row < rows.size());
        QTest::mouseClick(rows.at(row), Qt::LeftButton);
        auto *card = qobject_cast<PointCardDetailCtrl *>(nav->topViewController());
        QVERIFY(card);
        QCOMPARE(card->store()->storeName.text(), u"Bund Noodle House"_qs);
        QCOMPARE(scan(card, addCode(1)), u"<setPointDone>"_qs);
        const QString key = card->pointCard().cardKey.text();
        // The card has reached the services once its key appears there.
        QTRY_VERIFY_WITH_TIMEOUT(!serviceCard(member, key).isEmpty(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::inFlightCount(), 0, kWaitMs);
    }

    void offlinePointsWaitAndGoUpOnce()
    {
        const qint64 member = UserMgr::getMemberId();
        QVERIFY(member > 0);
        // Fetched before the stop, since building the card needs the services.
        const PointCard event = eventCard();
        QVERIFY(services.stop());

        PhoneWindow window;
        auto *nav = new NavigationController(new MainCtrl);
        window.setRootViewController(nav);
        window.show();
        // Made while the services are down; the code picture comes from the merchant tool, not the
        // services.
        const QString code = addCode(2);
        PointCardDetailCtrl *screen = openCard(nav, event);
        // The exchanged card is not offered again: a new one takes the points.
        QVERIFY(screen->pointCard().cardKey.text().isEmpty());
        QCOMPARE(scan(screen, code), u"<setPointDone>"_qs);
        const QString key = screen->pointCard().cardKey.text();
        QCOMPARE(screen->pointCard().point.toInt(), 2);
        // With every request ended, the one point log waits locally.
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::inFlightCount(), 0, kWaitMs);
        QCOMPARE(SQLiteHelper::getInstance().getAllEntities<PointCardLog>().size(), 1);

        // The services come back (on new ports): the next sync takes the log up, once.
        QVERIFY2(services.start(), qPrintable(services.error()));
        pointAtLoyalty();
        bool synced = false;
        // The sync uploads the waiting log; the callback's ok flag is what the wait watches.
        InnerRequest::syncPointCard(member, [&](bool ok) { synced = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(synced, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(SQLiteHelper::getInstance().getAllEntities<PointCardLog>().isEmpty(), kWaitMs);
        QCOMPARE(serviceLogsOf(member, key), 1);
        QCOMPARE(serviceCard(member, key)[u"point"_qs].toInt(), 2);

        // A second sync must not upload the same log again: the count stays 1.
        synced = false;
        InnerRequest::syncPointCard(member, [&](bool ok) { synced = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(synced, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::inFlightCount(), 0, kWaitMs);
        QCOMPARE(serviceLogsOf(member, key), 1);
    }

    // A change made offline must outlive the wallet's fetch once the services
    // are back: it goes up first (once), and the wallet shows it.
    void offlineChangesSurviveTheWallet_data()
    {
        // The one column names the change made while offline.
        QTest::addColumn<QString>("change");
        QTest::newRow("add points") << u"add"_qs;
        QTest::newRow("exchange") << u"exchange"_qs;
        QTest::newRow("coupon use") << u"coupon"_qs;
    }
    void offlineChangesSurviveTheWallet()
    {
        QFETCH(QString, change);
        const qint64 member = UserMgr::getMemberId();
        QVERIFY(member > 0);
        PhoneWindow window;
        auto *nav = new NavigationController(new MainCtrl);
        window.setRootViewController(nav);
        window.show();

        QString key;
        int pointsBefore = 0;
        int logsBefore = 0;
        // The coupon path never opens a card screen: the coupon is made, synced and used through
        // MemberCouponUtil.
        if (change == u"coupon"_qs) {
            MemberCoupons coupon = eventCoupon();
            QVERIFY(coupon.eventId.isSet());
            // Creates the member's coupon for the voucher, with five uses, under the name
            // "walker".
            MemberCouponUtil::genEmptyMemberCoupon(coupon, member, Field(u"walker"_qs));
            key = coupon.couponKey.text();
            bool synced = false;
            // Synced while online so the services hold it with five uses before the offline use.
            InnerRequest::syncMemberCoupon(member, [&](bool ok) { synced = ok; });
            QTRY_VERIFY_WITH_TIMEOUT(synced, kWaitMs);
            QCOMPARE(serviceCoupon(member, key)[u"leftCount"_qs].toInt(), 5);
            whileOffline([&] {
                // Uses it once while offline: 5 becomes 4 once it goes up.
                QVERIFY(MemberCouponUtil::changeMemberCoupon(coupon, member, Field(u"walker"_qs), 1));
            });
        } else {
            PointCardDetailCtrl *screen = openCard(nav, eventCard());
            // An exchange needs a full card; e.g. a card at 4 gets a code for 6, which brings it
            // to 10.
            if (change == u"exchange"_qs && screen->pointCard().point.toInt() < 10) {
                const int missing = 10 - screen->pointCard().point.toInt();
                QCOMPARE(scan(screen, addCode(missing)), u"<setPointDone>"_qs);
                const QString full = screen->pointCard().cardKey.text();
                QTRY_COMPARE_WITH_TIMEOUT(serviceCard(member, full)[u"point"_qs].toInt(), 10, kWaitMs);
                // Waits for the fill-up to be uploaded so the offline exchange below is the only
                // waiting change.
                QTRY_VERIFY_WITH_TIMEOUT(SQLiteHelper::getInstance().getAllEntities<PointCardLog>().isEmpty(),
                                         kWaitMs);
            }
            // Taken before the change so the expected points and log count can be derived after
            // it.
            pointsBefore = screen->pointCard().point.toInt();
            logsBefore = serviceLogsOf(member, screen->pointCard().cardKey.text());
            // Made before going offline; the code is then scanned while the services are down.
            const QString code = change == u"add"_qs ? addCode(2) : exchangeCode();
            whileOffline([&] {
                QCOMPARE(scan(screen, code), change == u"add"_qs ? u"<setPointDone>"_qs : u"<exchangePointDone>"_qs);
            });
            // Read after the scan, since a card without a key gets one with its first points.
            key = screen->pointCard().cardKey.text();
            nav->popViewControllerAnimated(false);
        }
        QVERIFY(!key.isEmpty());

        // Set before the wallet is built, so it opens on the tab that shows the change.
        MainWalletCtrl::setBtnTag(change == u"coupon"_qs ? MainWalletCtrl::CouponTab : MainWalletCtrl::PointCardTab);
        auto *wallet = new MainWalletCtrl;
        nav->pushViewController(wallet, false);
        if (change == u"coupon"_qs) {
            // True only when the coupon with that key shows one use fewer, 5 to 4.
            const auto usedOnce = [&] {
                for (const MemberCoupons &coupon : wallet->couponData()) {
                    if (coupon.couponKey.text() == key)
                        return coupon.leftCount.toInt() == 4;
                }
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(usedOnce(), kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(HttpClient::inFlightCount(), 0, kWaitMs);
            // No coupon log is left waiting locally once the wallet's fetch is done.
            QVERIFY(SQLiteHelper::getInstance().getAllEntities<MemberCouponLogs>().isEmpty());
            QCOMPARE(serviceCoupon(member, key)[u"leftCount"_qs].toInt(), 4);
            QCOMPARE(serviceCouponLogsOf(member, key), 1);
            return;
        }
        // The expected points: for "add" the count before plus 2, e.g. 4 becomes 6; for an
        // exchange a full 10.
        const int point = change == u"add"_qs ? pointsBefore + 2 : 10;
        const int used = change == u"exchange"_qs ? 1 : 0;
        const auto shown = [&] {
            for (const PointCard &card : wallet->pointCardData()) {
                if (card.cardKey.text() == key)
                    return card.point.toInt() == point && card.isUsed.toInt() == used;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::inFlightCount(), 0, kWaitMs);
        // Checked again after every request has ended, so a later fetch did not overwrite the
        // offline change.
        QVERIFY(shown());
        QVERIFY(SQLiteHelper::getInstance().getAllEntities<PointCardLog>().isEmpty());
        const QJsonObject held = serviceCard(member, key);
        QCOMPARE(held[u"point"_qs].toInt(), point);
        QCOMPARE(held[u"isUsed"_qs].toInt(), used);
        // Exactly one log more than before the change: uploaded once, not twice.
        QCOMPARE(serviceLogsOf(member, key), logsBefore + 1);
    }
};

// QTEST_MAIN builds the application object and runs the slots in order.
QTEST_MAIN(TestJourney)
#include "tst_journey.moc"
