// The coupon screen against the reference services: collecting and removing,
// using a coupon through the real scanning view with codes made by the
// merchant tool, the checks in their order, and the used state.
#include "AppTestSupport.h"
#include "MerchantTool.h"
#include "BuildConfig.h"
#include "CellCoupon.h"
#include "CouponDetailCtrl.h"
#include "HttpClient.h"
#include "InnerRequest.h"
#include "LoginCtrl.h"
#include "MainCouponCtrl.h"
#include "MainWalletCtrl.h"
#include "MemberCouponLogs.h"
#include "NavigationController.h"
#include "PhoneLabel.h"
#include "PhoneWindow.h"
#include "ProgressHUD.h"
#include "SQLiteHelper.h"
#include "ScreenTools.h"
#include "ServiceFixture.h"
#include "Tools.h"
#include "UserMgr.h"
#include "Views.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Upper bound in milliseconds for every asynchronous wait: spies, QTRY macros and polling of the
// services.
constexpr int kWaitMs = 15000;

// The demo's "Group dinner voucher" (five uses at stores 1 to 11) as an
// opener makes it from the event.
MemberCoupons eventCoupon(int status = 0)
{
    // couponKey starts empty. scanResult expects a 32-character key once the coupon is used. The
    // status argument lets rows start at 1 or 2, which the rows below pair with the use-limit and
    // issue-limit toasts.
    return EntityRecords::fromJson<MemberCoupons>(QJsonObject{
        {u"couponKey"_qs, QString()},
        {u"name"_qs, u"Group dinner voucher"_qs},
        {u"eventId"_qs, 15},
        {u"merchantId"_qs, 1001},
        {u"storeId"_qs, 0},
        {u"storeName"_qs, u"Bund Noodle House"_qs},
        {u"enableStoreIds"_qs, u"1,2,3,4,5,6,7,8,9,10,11"_qs},
        {u"leftCount"_qs, 5},
        {u"status"_qs, status},
        {u"isDeleted"_qs, 0},
        {u"brief"_qs, u"50 CNY off a bill over 300 CNY"_qs},
        {u"detail"_qs, u"Five uses at any restaurant."_qs},
        {u"detailPic"_qs, u"event-15-detail.png"_qs},
        {u"startTime"_qs, 1704038400000LL},
        {u"endTime"_qs, 2082729600000LL},
    });
}

// The PNG the merchant tool draws for a code (as a store prints it).
QString merchantCode(const QStringList &args)
{
    // The static directory and counter last for the whole run. Each picture gets its own file
    // (code1.png, code2.png, …), so codes made for earlier data rows are never overwritten. A
    // failed tool run returns "(no code)"; that text does not end in .png, so scan would draw it
    // as a QR code.
    static QTemporaryDir pictures;
    static int made = 0;
    const QString png =
        merchantToolPicture(args + QStringList{u"--no-qr"_qs}, pictures.filePath(u"code%1.png"_qs.arg(++made)));
    return png.isEmpty() ? u"(no code)"_qs : png;
}

QString simpleCode(int storeId, const QString &storeName = u"Bund Noodle House"_qs)
{
    // Makes a code from the "coupon" subcommand, always for merchant 1001, with the given store id
    // and store name.
    return merchantCode({u"coupon"_qs, u"--merchant-id"_qs, u"1001"_qs, u"--store-id"_qs, QString::number(storeId),
                         u"--store-name"_qs, storeName});
}

QString encipheredCode(int merchant, int storeId)
{
    // Makes a code from the "coupon-code" subcommand for the given merchant and store, with staff
    // id 42 and staff name Alice.
    return merchantCode({u"coupon-code"_qs, u"--merchant-id"_qs, QString::number(merchant), u"--store-id"_qs,
                         QString::number(storeId), u"--staff-id"_qs, u"42"_qs, u"--staff-name"_qs, u"Alice"_qs});
}

// A coupon screen on a stack in a shown window.
struct Screen
{
    // The window is a member, so it and its stack are torn down when the Screen leaves scope. nav
    // and coupon point into that stack.
    PhoneWindow window;
    NavigationController *nav = nullptr;
    CouponDetailCtrl *coupon = nullptr;

    explicit Screen(const MemberCoupons &shown)
    {
        nav = new NavigationController(new MainCtrl);
        window.setRootViewController(nav);
        window.show();
        coupon = new CouponDetailCtrl;
        coupon->setMCoupon(shown);
        // The picture may already be shown during the push. The spy is checked before waiting, so
        // it does not wait for a second signal.
        QSignalSpy pictured(coupon, &CouponDetailCtrl::pictureShown);
        nav->pushViewController(coupon, false);
        if (pictured.isEmpty())
            pictured.wait(kWaitMs);
    }

    // Scans a picture (a merchant tool's PNG) or a QR code drawn for a text
    // through the scanning view's picture path.
    void scan(const QString &code, QTemporaryDir &dir)
    {
        // Any text that is not a PNG path is drawn as a 360-pixel QR code into code.png in dir,
        // overwriting an earlier one. The scanner must open on the click and close once it has
        // read the picture; cleanup clears the scan path.
        QString path = code;
        if (!code.endsWith(u".png"_qs)) {
            path = dir.filePath(u"code.png"_qs);
            ScreenTools::qrImage(code, 360).save(path);
        }
        QRScannerView::setScanImagePath(path);
        QTest::mouseClick(coupon->useButton(), Qt::LeftButton);
        QVERIFY(coupon->scanner());
        QTRY_VERIFY_WITH_TIMEOUT(!coupon->scanner(), kWaitMs);
    }
};

// Reads the use logs held in the local database. Tests use it both to see that a refused scan
// wrote nothing and that accepted uses were sent and removed.
QList<MemberCouponLogs> storedLogs()
{
    return SQLiteHelper::getInstance().getAllEntities<MemberCouponLogs>();
}

// uses holds the text of the row's label with tag 5, or is empty when that label is hidden. spent
// is what the cell reports.
struct WalletRow
{
    QString uses;
    bool spent = false;
};

// The wallet's coupon row of the coupon with this key, once it holds the
// services' count and state; the screen comes back on top after.
void walletRowOf(Screen &screen, const QString &key, int leftCount, int status, WalletRow &shown)
{
    // The tab is set before the wallet is built, so it opens on the coupon list. The wait asks
    // both for the row and for the expected count and status, then for HTTP to go idle, so the
    // cell shows the services' final data.
    MainWalletCtrl::setBtnTag(MainWalletCtrl::CouponTab);
    auto *wallet = new MainWalletCtrl;
    screen.nav->pushViewController(wallet, false);
    int row = -1;
    const auto find = [&] {
        row = -1;
        for (int i = 0; i < wallet->couponData().size(); ++i)
            row = wallet->couponData().at(i).couponKey.text() == key ? i : row;
        return row >= 0 && wallet->couponData().at(row).leftCount.toInt() == leftCount
            && wallet->couponData().at(row).status.toInt() == status;
    };
    QTRY_VERIFY_WITH_TIMEOUT(find(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::inFlightCount(), 0, kWaitMs);
    // If the row has no CellCoupon, shown is left as it was. A failed QTRY above returns only from
    // this helper, so callers check QTest::currentTestFailed.
    if (auto *cell = qobject_cast<CellCoupon *>(wallet->tView()->cellForRow(IndexPath{0, row}))) {
        if (auto *label = Views::withTag<PhoneLabel>(cell, 5))
            shown.uses = label->isVisibleTo(cell) ? label->text() : QString();
        shown.spent = cell->isSpent();
    }
    screen.nav->popViewControllerAnimated(false);
}

} // namespace

class TestCouponDetail : public QObject
{
    Q_OBJECT

    ServiceFixture services;
    // The loyalty member of the current test, set in init. issueLimitShownOnTheWalletRow replaces
    // it, and admin() always queries the current value.
    qint64 member = 0;
    std::unique_ptr<AppTestEnvironment> env;

    qint64 newMember()
    {
        // The account is remembered in UserMgr before the loyalty member is looked up for it. init
        // checks that the result is positive.
        const QString account = services.registerMember(u"coupon"_qs);
        UserMgr::rememberAccount(account);
        return services.loyaltyMemberFor(account, u"secret1"_qs);
    }

    // Returns the first coupon with the key, or an empty object. Fields read from the empty object
    // give 0 through toInt, so the QTRY comparisons below keep retrying until the coupon appears.
    static QJsonObject byKey(const QJsonArray &coupons, const QString &key)
    {
        for (const QJsonValue &coupon : coupons) {
            if (coupon[u"couponKey"_qs].toString() == key)
                return coupon.toObject();
        }
        return {};
    }
    QJsonArray admin(const QString &view)
    {
        // A GET on the loyalty port's admin view, filtered to the current member. The answer is
        // read as a JSON array of records.
        return services.get(services.loyaltyPort(), u"admin/%1?memberId=%2"_qs.arg(view).arg(member)).array();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(services.start(), qPrintable(services.error()));
    }
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        ScreenTools::installMessageHandler();
        // The database instance is reset here and again in cleanup. Several tests assert empty
        // tables, and they expect to start from none.
        SQLiteHelper::resetInstance();
        BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:%1/"_qs.arg(services.loyaltyPort()));
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, u"http://127.0.0.1:%1/"_qs.arg(services.cataloguePort()));
        member = newMember();
        QVERIFY(member > 0);
        UserMgr::setMemberId(member);
    }
    void cleanup()
    {
        // The wait for HTTP to go idle comes before the scan path, message handler, environment
        // and database are cleared. This way no reply from this test lands in the next test's
        // state.
        QTRY_VERIFY_WITH_TIMEOUT(HttpClient::inFlightCount() == 0 && HttpClient::queuedCount() == 0, kWaitMs);
        QRScannerView::setScanImagePath(QString());
        Tools::setMessageHandler(nullptr);
        env.reset();
        SQLiteHelper::resetInstance();
    }

    void loadsTheCouponsTexts()
    {
        Screen screen(eventCoupon());
        QCOMPARE(screen.coupon->title(), u"<coupons>"_qs);
        QCOMPARE(screen.coupon->couponTitleText()->text(), u"<couponNumber>"_qs);
        QCOMPARE(screen.coupon->noteText()->text(), u"50 CNY off a bill over 300 CNY"_qs);
        QVERIFY(!screen.coupon->couponDateText()->text().isEmpty());
        QCOMPARE(screen.coupon->infoContent()->toPlainText(), u"Five uses at any restaurant."_qs);
        QCOMPARE(screen.coupon->useButton()->title(PhoneButton::Normal), u"<couponUse>"_qs);
        QCOMPARE(screen.coupon->collectButton()->title(PhoneButton::Normal), u"<couponCollect>"_qs);
        QVERIFY(screen.coupon->collectButton()->isEnabled());
        // The before state: the common part in its first place.
        QVERIFY(screen.coupon->beforeView()->isVisible());
        QVERIFY(!screen.coupon->afterView()->isVisible());
        // In the state before use, the common part sits in the first container, "view1CommView".
        // After a use, scanResult expects it in "view3CommView".
        QCOMPARE(screen.coupon->commView()->parentWidget()->objectName(), u"view1CommView"_qs);
        QVERIFY(!screen.coupon->barcodeImage()->image().isNull());
        // Usage information and back.
        QTest::mouseClick(screen.coupon->showInfoButton(), Qt::LeftButton);
        // The info button swaps the before view for the usage information, and its back button
        // swaps them back.
        QVERIFY(screen.coupon->infoView()->isVisible());
        QVERIFY(!screen.coupon->beforeView()->isVisible());
        QTest::mouseClick(screen.coupon->infoBackButton(), Qt::LeftButton);
        QVERIFY(!screen.coupon->infoView()->isVisible());
        QVERIFY(screen.coupon->beforeView()->isVisible());
    }

    // The checks in their order; only an accepted code writes anything.
    void scanResult_data()
    {
        // status is the coupon's starting status. An empty toast means the scan must be accepted.
        // Store 12 is outside the listed stores 1 to 11; "Jade Dumpling Hall" and merchant 1002 do
        // not match the coupon; "hello" is drawn as a QR code that is not a code at all.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("toast"); // empty: used
        QTest::newRow("simple code, listed store") << 0 << simpleCode(3) << QString();
        QTest::newRow("enciphered code, listed store") << 0 << encipheredCode(1001, 11) << QString();
        QTest::newRow("simple code, store not listed") << 0 << simpleCode(12) << u"<disableStore>"_qs;
        QTest::newRow("code of another store name") << 0 << simpleCode(3, u"Jade Dumpling Hall"_qs)
                                                    << u"<couponChangeFail>"_qs;
        QTest::newRow("another merchant") << 0 << encipheredCode(1002, 3) << u"<couponChangeFail>"_qs;
        QTest::newRow("not a code") << 0 << u"hello"_qs << u"<couponChangeFail>"_qs;
        QTest::newRow("use limit reached") << 1 << simpleCode(3) << u"<couponUseLimit>"_qs;
        QTest::newRow("issue limit reached") << 2 << simpleCode(3) << u"<couponIssueLimit>"_qs;
        // The store check comes before the limits.
        QTest::newRow("use limit, store not listed") << 1 << simpleCode(12) << u"<disableStore>"_qs;
    }
    void scanResult()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, toast);
        Screen screen(eventCoupon(status));
        QTemporaryDir dir;
        screen.scan(code, dir);
        if (!toast.isEmpty()) {
            // A refused scan shows exactly one toast. The coupon is not collected and nothing
            // lands in the local database.
            QTRY_COMPARE(shownToasts(&screen.window), QStringList{toast});
            QVERIFY(!screen.coupon->isUsedState());
            QVERIFY(storedLogs().isEmpty());
            QVERIFY(SQLiteHelper::getInstance().getAllEntities<MemberCoupons>().isEmpty());
            return;
        }
        // Collected with a new key, then the use logged; no message at all.
        QVERIFY(screen.coupon->isUsedState());
        // An accepted code collects the coupon and logs the use with no toast and no alert. The
        // screen moves to the used state with the stamp and the "used" title.
        QVERIFY(shownToasts(&screen.window).isEmpty());
        QVERIFY(!topAlert());
        const QString key = screen.coupon->mCoupon().couponKey.text();
        QCOMPARE(key.size(), 32);
        QVERIFY(screen.coupon->afterView()->isVisible());
        QCOMPARE(screen.coupon->commView()->parentWidget()->objectName(), u"view3CommView"_qs);
        QCOMPARE(screen.coupon->stampImg()->geometry(), CouponDetailCtrl::StampFrame);
        QCOMPARE(screen.coupon->collectButton()->title(PhoneButton::Normal), u"<couponUsed>"_qs);
        // At the services once: the coupon with one use counted, the local log gone.
        const auto usedOnce = [&] {
            // Polls the services until the coupon with the new key shows leftCount 4, one less
            // than the 5 it started with.
            for (const QJsonValue &held : admin(u"memberCoupons"_qs)) {
                if (held[u"couponKey"_qs].toString() == key)
                    return held[u"leftCount"_qs].toInt() == 4;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(usedOnce(), kWaitMs);
        // The local log is removed once the services have it. The services then hold exactly one
        // use log for the member.
        QTRY_VERIFY_WITH_TIMEOUT(storedLogs().isEmpty(), kWaitMs);
        QCOMPARE(admin(u"memberCouponLogs"_qs).size(), 1);
    }

    // Records with missing or malformed terms refuse the use and write nothing.
    void malformedCouponRecords_data()
    {
        // A null value means the field is removed from the record; any other value replaces it.
        // Each row scans a store 3 code that the intact record would accept. For example, status
        // "1 (limit)" still ends in the use-limit toast.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no store list") << u"enableStoreIds"_qs << QJsonValue() << u"<disableStore>"_qs;
        QTest::newRow("store list of text") << u"enableStoreIds"_qs << QJsonValue(u"all"_qs) << u"<disableStore>"_qs;
        QTest::newRow("no merchant") << u"merchantId"_qs << QJsonValue() << u"<couponChangeFail>"_qs;
        QTest::newRow("status as text") << u"status"_qs << QJsonValue(u"1 (limit)"_qs) << u"<couponUseLimit>"_qs;
    }
    void malformedCouponRecords()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(QString, toast);
        // The record is turned into JSON so a single field can be dropped or replaced, then turned
        // back into a coupon.
        QJsonObject json = EntityRecords::toMap(eventCoupon());
        if (value.isNull())
            json.remove(field);
        else
            json.insert(field, value);
        Screen screen(EntityRecords::fromJson<MemberCoupons>(json));
        QTemporaryDir dir;
        screen.scan(simpleCode(3), dir);
        QTRY_COMPARE(shownToasts(&screen.window), QStringList{toast});
        QVERIFY(storedLogs().isEmpty());
        QVERIFY(SQLiteHelper::getInstance().getAllEntities<MemberCoupons>().isEmpty());
    }

    void emptyScanShowsNothing()
    {
        Screen screen(eventCoupon());
        QTest::mouseClick(screen.coupon->useButton(), Qt::LeftButton);
        QVERIFY(screen.coupon->scanner());
        // An empty scan result closes the scanner without a toast and without using the coupon.
        screen.coupon->didScan(QString());
        QVERIFY(!screen.coupon->scanner());
        QVERIFY(shownToasts(&screen.window).isEmpty());
        QVERIFY(!screen.coupon->isUsedState());
    }

    void collectThenRemove()
    {
        Screen screen(eventCoupon());
        // The first press collects: a toast, one local coupon, and the collect button disabled
        // with the used title.
        QTest::mouseClick(screen.coupon->favoritesButton(), Qt::LeftButton);
        QCOMPARE(shownToasts(&screen.window), QStringList{u"<addFavorDone>"_qs});
        QVERIFY(!topAlert());
        const QList<MemberCoupons> held = SQLiteHelper::getInstance().getAllEntities<MemberCoupons>();
        QCOMPARE(held.size(), 1);
        QVERIFY(!screen.coupon->collectButton()->isEnabled());
        QCOMPARE(screen.coupon->collectButton()->title(PhoneButton::Normal), u"<couponUsed>"_qs);

        // Removing asks first; "cancel" changes nothing.
        QTest::mouseClick(screen.coupon->favoritesButton(), Qt::LeftButton);
        // A second press asks before removing. Button 0 cancels and leaves isDeleted at 0; button
        // 1 confirms.
        QVERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<removeFavorCouponConfirm>"_qs);
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        QCOMPARE(SQLiteHelper::getInstance().getAllEntities<MemberCoupons>().first().isDeleted.toInt(), 0);

        QTest::mouseClick(screen.coupon->favoritesButton(), Qt::LeftButton);
        QTest::mouseClick(topAlert()->button(1), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(topAlert() && topAlert()->message() == u"<removeFavorDone>"_qs, kWaitMs);
        QVERIFY(!screen.coupon->HUD() || !screen.coupon->HUD()->isShowing());
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        // Dismissing the done alert pops the coupon screen, leaving only MainCtrl on the stack.
        QTRY_COMPARE(screen.nav->viewControllers().size(), 1);
        // The services took the removal: the member holds no coupon of the event.
        const auto removed = [&] {
            // The check counts as removed when the key is absent at the services or marked
            // isDeleted 1.
            for (const QJsonValue &coupon : admin(u"memberCoupons"_qs)) {
                if (coupon[u"couponKey"_qs].toString() == held.first().couponKey.text())
                    return coupon[u"isDeleted"_qs].toInt() == 1;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(removed(), kWaitMs);
    }

    // A coupon whose event names no stores is collected once: the screen
    // finds the coupon it stored and a second press offers its removal.
    void collectingACouponWithoutStoresStoresOne()
    {
        MemberCoupons shown = eventCoupon();
        // An empty store list. The second press must still find the coupon stored by the first and
        // offer its removal; the cancel keeps the one record.
        shown.enableStoreIds = Field();
        Screen screen(shown);
        QTest::mouseClick(screen.coupon->favoritesButton(), Qt::LeftButton);
        QCOMPARE(shownToasts(&screen.window), QStringList{u"<addFavorDone>"_qs});
        QTest::mouseClick(screen.coupon->favoritesButton(), Qt::LeftButton);
        QVERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<removeFavorCouponConfirm>"_qs);
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        QCOMPARE(SQLiteHelper::getInstance().getAllEntities<MemberCoupons>().size(), 1);
    }

    // The coupon tab near the member: a coupon collected from it is in the wallet.
    void fromTheCouponTabToTheWallet()
    {
        // A current location is saved before the coupon tab is built, so its list of nearby
        // coupons can load.
        UserMgr::saveCurLocation(121.4737, 31.2304);
        PhoneWindow window;
        auto *list = new MainCouponCtrl;
        auto *nav = new NavigationController(list);
        window.setRootViewController(nav);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!list->couponData().isEmpty(), kWaitMs);
        int row = -1;
        // Keeps the last row whose event is 15. Selecting it pushes the coupon screen, whose view
        // is loaded before its button is pressed.
        for (int i = 0; i < list->couponData().size(); ++i)
            row = list->couponData().at(i).eventId.toId() == 15 ? i : row;
        QVERIFY(row >= 0);
        list->didSelectRow(list->tableView(), IndexPath{0, row});
        auto *coupon = qobject_cast<CouponDetailCtrl *>(nav->topViewController());
        QVERIFY(coupon);
        coupon->view();
        QTest::mouseClick(coupon->collectButton(), Qt::LeftButton);
        QVERIFY(!coupon->collectButton()->isEnabled());
        // The collection must have reached the services before the wallet is opened. Only then can
        // the wallet list the coupon with its five uses.
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::inFlightCount(), 0, kWaitMs);

        MainWalletCtrl::setBtnTag(MainWalletCtrl::CouponTab);
        auto *wallet = new MainWalletCtrl;
        nav->pushViewController(wallet, false);
        const auto held = [&] {
            for (const MemberCoupons &c : wallet->couponData()) {
                if (c.eventId.toId() == 15 && c.leftCount.toInt() == 5)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(held(), kWaitMs);
    }

    // A coupon with one use: the first use counts; the wallet's copy then
    // carries the use limit and the screen refuses a second scan.
    void oneUseLeftRefusedOnTheSecondUse()
    {
        // A variant of the demo coupon: event 11, one use, at store 1 only.
        MemberCoupons lunch = eventCoupon();
        lunch.eventId = Field(11);
        lunch.name = Field(u"10% off lunch"_qs);
        lunch.storeId = Field(1);
        lunch.enableStoreIds = Field(u"1"_qs);
        lunch.leftCount = Field(1);
        QString key;
        {
            Screen screen(lunch);
            QTemporaryDir dir;
            screen.scan(simpleCode(1), dir);
            QVERIFY(screen.coupon->isUsedState());
            // The first screen's block ends here, so its window is gone before the second screen
            // opens.
            key = screen.coupon->mCoupon().couponKey.text();
        }
        {
            // Opened again from the offer, which knows nothing of the use:
            // the member's own coupon, its use still counted here, decides.
            Screen fromOffer(lunch);
            QTemporaryDir dir;
            fromOffer.scan(simpleCode(1), dir);
            QTRY_COMPARE(shownToasts(&fromOffer.window), QStringList{u"<couponUseLimit>"_qs});
            QVERIFY(!fromOffer.coupon->isUsedState());
            // At most one local log may remain, since the first use may not have been sent yet.
            // The refused scan must add none.
            QVERIFY(storedLogs().size() <= 1);
        }
        const auto atServices = [&] {
            return byKey(admin(u"memberCoupons"_qs), key);
        };
        // The services mark the spent coupon with status 1 and leftCount 0. The local log is then
        // gone.
        QTRY_COMPARE_WITH_TIMEOUT(atServices()[u"status"_qs].toInt(), 1, kWaitMs);
        QCOMPARE(atServices()[u"leftCount"_qs].toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(storedLogs().isEmpty(), kWaitMs);

        std::optional<MemberCoupons> walletCopy;
        // Fetches the member's coupons from the services. The callback keeps the one with the key,
        // and the wait that follows ends once it has been found.
        InnerRequest::getMemberCouponsByCompany(member, [&](QList<MemberCoupons> coupons) {
            for (const MemberCoupons &c : coupons) {
                if (c.couponKey.text() == key)
                    walletCopy = c;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(walletCopy.has_value(), kWaitMs);
        Screen again(*walletCopy);
        QTemporaryDir dir;
        again.scan(simpleCode(1), dir);
        QTRY_COMPARE(shownToasts(&again.window), QStringList{u"<couponUseLimit>"_qs});
        QVERIFY(!again.coupon->isUsedState());
        QVERIFY(storedLogs().isEmpty());
        // A screen built from the services' own copy refuses the scan too. The services still hold
        // only the one use log.
        QCOMPARE(admin(u"memberCouponLogs"_qs).size(), 1);
    }

    // The uses left on the screen and in the wallet row: a use made here
    // counts at once and stays counted once the services have taken it.
    void usesLeftOnTheScreenAndTheWalletRow()
    {
        // couponUsesLeft gets a format with the count. Every other key comes back as "<key>", the
        // form the other expectations use.
        Texts::setLookup([](const QString &key) {
            return key == u"couponUsesLeft"_qs ? u"%1 left"_qs : u'<' + key + u'>';
        });
        Screen screen(eventCoupon());
        QCOMPARE(screen.coupon->usesText()->text(), u"5 left"_qs);
        QTemporaryDir dir;
        screen.scan(simpleCode(3), dir);
        QVERIFY(screen.coupon->isUsedState());
        QCOMPARE(screen.coupon->usesText()->text(), u"4 left"_qs);
        const QString key = screen.coupon->mCoupon().couponKey.text();
        // The test waits until the services count 4 uses and the log is sent. Only then does the
        // wallet row reflect the use.
        QTRY_COMPARE_WITH_TIMEOUT(byKey(admin(u"memberCoupons"_qs), key)[u"leftCount"_qs].toInt(), 4, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(storedLogs().isEmpty(), kWaitMs);

        WalletRow row;
        walletRowOf(screen, key, 4, 0, row);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(row.uses, u"4 left"_qs);
        QVERIFY(!row.spent);
    }

    // An event that has issued all its coupons: the services answer the
    // next member's coupon with no uses, and the row says why, dimmed.
    void issueLimitShownOnTheWalletRow()
    {
        // A spa variant of the demo coupon: event 14, merchant 1003, store 29, one use.
        MemberCoupons spa = eventCoupon();
        spa.eventId = Field(14);
        spa.name = Field(u"Spa welcome"_qs);
        spa.merchantId = Field(1003);
        spa.storeId = Field(29);
        spa.enableStoreIds = Field(u"29"_qs);
        spa.leftCount = Field(1);
        // The first member takes the one coupon the event may issue (or finds it gone).
        {
            // The first member's block ends once the services list a coupon for that member.
            Screen first(spa);
            QTest::mouseClick(first.coupon->collectButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!admin(u"memberCoupons"_qs).isEmpty(), kWaitMs);
        }
        // From here member is the second member, so admin() and UserMgr both refer to them.
        member = newMember();
        UserMgr::setMemberId(member);
        Screen second(spa);
        QTest::mouseClick(second.coupon->collectButton(), Qt::LeftButton);
        // The collected coupon is read from the local database by member, event and store list.
        // Its key is what the services are then asked about.
        const std::optional<MemberCoupons> held =
            SQLiteHelper::getInstance().getMemberCoupons(member, spa.eventId, spa.enableStoreIds);
        QVERIFY(held);
        const QString key = held->couponKey.text();
        // Status 2 at the services is paired with the issued-out text on the screen and a spent
        // row with no uses.
        QTRY_COMPARE_WITH_TIMEOUT(byKey(admin(u"memberCoupons"_qs), key)[u"status"_qs].toInt(), 2, kWaitMs);
        // The screen follows the services' answer to the collection.
        QTRY_COMPARE_WITH_TIMEOUT(second.coupon->usesText()->text(), u"<couponIssuedOut>"_qs, kWaitMs);

        WalletRow row;
        walletRowOf(second, key, 0, 2, row);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(row.uses, u"<couponIssuedOut>"_qs);
        QVERIFY(row.spent);
    }

    void withoutMemberBothButtonsOpenTheLogin_data()
    {
        QTest::addColumn<bool>("useButton");
        // false presses the favourites button; true presses the use button.
        QTest::newRow("favourites") << false;
        QTest::newRow("use") << true;
    }
    void withoutMemberBothButtonsOpenTheLogin()
    {
        QFETCH(bool, useButton);
        // Member id 0 means no member. Either button then pushes the login screen, opens no
        // scanner and stores no coupon.
        UserMgr::setMemberId(0);
        Screen screen(eventCoupon());
        QCOMPARE(screen.coupon->collectButton()->title(PhoneButton::Normal), u"<couponCollect>"_qs);
        QTest::mouseClick(useButton ? screen.coupon->useButton() : screen.coupon->favoritesButton(),
                          Qt::LeftButton);
        QVERIFY(qobject_cast<LoginCtrl *>(screen.nav->topViewController()));
        QVERIFY(!screen.coupon->scanner());
        QVERIFY(SQLiteHelper::getInstance().getAllEntities<MemberCoupons>().isEmpty());
    }
};

QTEST_MAIN(TestCouponDetail)
#include "tst_coupondetail.moc"
