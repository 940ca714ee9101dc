// Store pages against the reference services, from the nearby tab: a store
// becomes a favourite that the wallet's store tab lists and the catalogue
// keeps, then is removed; and a store's point card event collects points
// from a code made by the merchant tool, ending in the wallet and at the
// loyalty service.
#include "AcceptedPayloads.h"
#include "AppTestSupport.h"
#include "MerchantTool.h"
#include "BuildConfig.h"
#include "CellNearBy.h"
#include "HttpClient.h"
#include "MainNearByCtrl.h"
#include "MainWalletCtrl.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "PhoneWindow.h"
#include "PointCardDetailCtrl.h"
#include "ProgressHUD.h"
#include "QRScannerView.h"
#include "SQLiteHelper.h"
#include "ScreenTools.h"
#include "ServiceFixture.h"
#include "StoreDetailCtrl.h"
#include "TabBarController.h"
#include "Tools.h"
#include "UserMgr.h"
#include "Views.h"

#include <QAccessible>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

constexpr int kWaitMs = 15000;
// Tab indexes follow the order showTabs gives the stacks to the tab bar: the nearby stack first,
// the wallet stack second.
constexpr int kNearbyTab = 0;
constexpr int kWalletTab = 1;
// About 300 m north of the demo's store 1, "Bund Noodle House".
constexpr double kMemberLat = 31.236093;
constexpr double kMemberLon = 121.52224;

// Returns the name the accessibility layer reports for a widget, or an empty string when the
// widget has no accessible interface, so shownRows yields "" for such a cell instead of failing.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// What the rows of a list in sight read as, top to bottom.
QStringList shownRows(TableView *table)
{
    // Only rows the table reports as visible are read, so rows scrolled out of sight are not
    // counted.
    QStringList rows;
    for (const IndexPath &path : table->indexPathsForVisibleRows())
        rows << accessibleName(table->cellForRow(path));
    return rows;
}

} // namespace

class TestStoreJourney : public QObject
{
    Q_OBJECT

    ServiceFixture services;
    std::unique_ptr<AppTestEnvironment> env;
    // Scratch folder where the merchant tool writes the code images that the scanner view is
    // pointed at.
    QTemporaryDir codes;
    // Loyalty member id set in initTestCase; 0 until then. serviceCard filters the loyalty
    // service's cards by it.
    qint64 member = 0;

    // The nearby and wallet tabs, as the shell shows them.
    std::unique_ptr<PhoneWindow> window;
    // Raw pointers into the tree that showTabs builds. They are assigned again at every init,
    // after cleanup has reset the window.
    TabBarController *tabs = nullptr;
    NavigationController *nearbyStack = nullptr;
    NavigationController *walletStack = nullptr;
    MainNearByCtrl *nearby = nullptr;
    MainWalletCtrl *wallet = nullptr;

    QStringList toasts() const { return shownToasts(window.get()); }

    // Favourites are looked up under the outer member id, not the loyalty id that serviceCard
    // uses.
    QStringList serviceFavourites() { return services.favouriteStoreNames(UserMgr::getOutMemberId()); }
    QJsonObject serviceCard(const QString &cardKey)
    {
        // Lists every point card the loyalty service holds for the member and keeps the one with
        // this key. With no match the result is an empty object, whose "point" reads 0, so a QTRY
        // comparison keeps waiting.
        const auto cards = services.get(services.loyaltyPort(), u"admin/pointCards?memberId=%1"_qs.arg(member)).array();
        for (const QJsonValue &card : cards) {
            if (card[u"cardKey"_qs].toString() == cardKey)
                return card.toObject();
        }
        return {};
    }

    void showTabs()
    {
        window = std::make_unique<PhoneWindow>();
        nearby = new MainNearByCtrl;
        wallet = new MainWalletCtrl;
        nearbyStack = new NavigationController(nearby);
        walletStack = new NavigationController(wallet);
        tabs = new TabBarController;
        tabs->setViewControllers({nearbyStack, walletStack});
        // The nearby tab is selected before the window shows, so it is the nearby controller that
        // loads and sends pageAnswered.
        tabs->setSelectedIndex(kNearbyTab);
        window->setRootViewController(tabs);
        QSignalSpy answered(nearby, &MainNearByCtrl::pageAnswered);
        window->show();
        // The spy exists before show: the count covers the signal having fired during show, and
        // wait covers it arriving later.
        QVERIFY(answered.count() || answered.wait(kWaitMs));
    }

    // Taps the nearby row of store 1 and waits for its page to stand whole.
    StoreDetailCtrl *openNoodleHouse()
    {
        auto *table = nearby->view()->findChild<TableView *>(u"tView"_qs);
        // Failures return nullptr so the caller's QVERIFY reports them. The top row must be store
        // 1, which depends on the member's saved location making it the nearest.
        if (!table || nearby->storeData().isEmpty() || nearby->storeData().first().storeID.toId() != 1)
            return nullptr;
        TableViewCell *row = table->cellForRow({0, 0});
        if (!row)
            return nullptr;
        QTest::mouseClick(row, Qt::LeftButton);
        // The tap must push a store page onto the nearby stack. Anything else on top means no
        // store page opened.
        auto *store = qobject_cast<StoreDetailCtrl *>(nearbyStack->topViewController());
        if (!store)
            return nullptr;
        QSignalSpy events(store, &StoreDetailCtrl::eventsShown);
        QSignalSpy foot(store, &StoreDetailCtrl::footShown);
        // Both the events section and the foot must have arrived, because the event rows and the
        // favourite button live in them.
        if (!QTest::qWaitFor([&] { return events.count() > 0 && foot.count() > 0; }, kWaitMs))
            return nullptr;
        return store;
    }

    // Shows the wallet tab on the list of a tab button and waits for the
    // services' answer to be applied (no request left running).
    void showWalletList(const QString &tabButton)
    {
        tabs->setSelectedIndex(kWalletTab);
        auto *button = wallet->view()->findChild<PhoneButton *>(tabButton);
        QVERIFY(button);
        // A disabled button marks its list as already shown, so it is clicked only when enabled.
        // Either way it must end up disabled.
        if (button->isEnabled())
            QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->isEnabled());
        // Zero requests running or queued means the wallet's answer has been applied before the
        // caller reads its data.
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0, kWaitMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The services start first because their ports go into every address configured below.
        QVERIFY2(services.start(), qPrintable(services.error()));
        env = std::make_unique<AppTestEnvironment>();
        ScreenTools::installMessageHandler();
        // The database and payload singletons start fresh for this run; cleanupTestCase resets
        // them again at the end.
        SQLiteHelper::resetInstance();
        AcceptedPayloads::resetInstance();
        BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:%1/"_qs.arg(services.loyaltyPort()));
        // The catalogue client keeps its first address for the whole run.
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, u"http://127.0.0.1:%1/"_qs.arg(services.cataloguePort()));
        // A new account is registered. Both its loyalty member id and its outer member id must
        // come back, since favourites and cards are looked up under different ids.
        const QString account = services.registerMember(u"stroller"_qs);
        member = services.loyaltyMemberFor(account, u"secret1"_qs);
        QVERIFY(member > 0);
        UserMgr::setMemberId(member);
        UserMgr::setOutMemberId(services.outerMemberIdFor(account, u"secret1"_qs));
        QVERIFY(!UserMgr::getOutMemberId().isEmpty());
        UserMgr::rememberAccount(account);
        // Longitude comes first, then latitude. This puts the member about 300 m from store 1, a
        // distance the first test reads back.
        UserMgr::saveCurLocation(kMemberLon, kMemberLat);
    }
    void init() { showTabs(); }
    void cleanup()
    {
        // The window is destroyed and leftover alerts are closed. Then the HTTP queue must drain,
        // so no answer from one test lands in the next.
        window.reset();
        AppTestEnvironment::closeAlerts();
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0, kWaitMs);
    }
    void cleanupTestCase()
    {
        // Clears the scan image, handlers, location and member ids set during the run, then drops
        // the environment and singletons.
        QRScannerView::setScanImagePath(QString());
        Tools::setMessageHandler(nullptr);
        UserMgr::clearCurLocation();
        UserMgr::setMemberId(QVariant());
        UserMgr::setOutMemberId(QString());
        UserMgr::unremember();
        env.reset();
        SQLiteHelper::resetInstance();
        AcceptedPayloads::resetInstance();
    }

    void nearbyStoreIsAFavouriteUntilRemoved()
    {
        // The first page: every category, nearest first, with distances.
        QCOMPARE(nearby->storeData().size(), 16);
        QCOMPARE(nearby->storeData().first().storeName.text(), u"Bund Noodle House"_qs);
        auto *table = nearby->view()->findChild<TableView *>(u"tView"_qs);
        QVERIFY(table);
        auto *first = qobject_cast<CellNearBy *>(table->cellForRow({0, 0}));
        QVERIFY(first);
        QCOMPARE(Views::withTag<PhoneLabel>(first, 2)->text(), u"Bund Noodle House"_qs);
        // Tag 2 is the name label and tag 9 the distance label, which must read as whole metres,
        // "<n> m".
        const QRegularExpressionMatch metres =
            QRegularExpression(u"^(\\d+) m$"_qs).match(Views::withTag<PhoneLabel>(first, 9)->text());
        QVERIFY2(metres.hasMatch(), qPrintable(Views::withTag<PhoneLabel>(first, 9)->text()));
        // Readings from 295 to 305 pass. For example, "302 m" gives |302 − 300| = 2.
        QVERIFY(qAbs(metres.captured(1).toInt() - 300) <= 5);

        StoreDetailCtrl *store = openNoodleHouse();
        QVERIFY(store);
        QCOMPARE(store->title(), u"Bund Noodle House"_qs);
        auto *favour = store->view()->findChild<PhoneButton *>(u"favorButton"_qs);
        QVERIFY(favour);
        QCOMPARE(favour->text(), u"<addFavor>"_qs);
        // The toast and the label swap are checked at once after the click. The service gets the
        // favourite later, hence the QTRY wait.
        QTest::mouseClick(favour, Qt::LeftButton);
        QCOMPARE(toasts(), QStringList{u"<addToMyFavoriteDone>"_qs});
        QCOMPARE(favour->text(), u"<delFavor>"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(serviceFavourites(), QStringList{u"Bund Noodle House"_qs}, kWaitMs);

        showWalletList(u"storeButton"_qs);
        // The wallet's favourite list must hold exactly store 1, as the service now keeps it.
        QCOMPARE(wallet->favorStoreData().size(), 1);
        QCOMPARE(wallet->favorStoreData().first().storeID.toId(), 1);
        const QStringList rows = shownRows(wallet->tView());
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows.first().contains(u"Bund Noodle House"_qs), qPrintable(rows.first()));

        // Back to the store page on the nearby tab: removed there, gone everywhere.
        tabs->setSelectedIndex(kNearbyTab);
        // The nearby stack still shows the same store page, so the favour pointer from before is
        // still its button.
        QCOMPARE(nearbyStack->topViewController(), store);
        QTest::mouseClick(favour, Qt::LeftButton);
        QVERIFY(toasts().contains(u"<removeFromMyFavoriteDone>"_qs));
        QCOMPARE(favour->text(), u"<addFavor>"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(serviceFavourites(), QStringList(), kWaitMs);
        showWalletList(u"storeButton"_qs);
        QVERIFY(wallet->favorStoreData().isEmpty());
        QVERIFY(shownRows(wallet->tView()).isEmpty());
    }

    void storeEventCardCollectsPoints()
    {
        StoreDetailCtrl *store = openNoodleHouse();
        QVERIFY(store);
        // The noodle stamp card (event 1, ten stamps at this store) through its row.
        qsizetype index = -1;
        for (qsizetype i = 0; i < store->salesEvent().size(); ++i)
            index = store->salesEvent().at(i).eventId.toId() == 1 ? i : index;
        QVERIFY(index >= 0);
        auto *row = store->eventView()->findChild<PhoneButton *>(u"pointCardEvent%1"_qs.arg(index));
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        auto *card = qobject_cast<PointCardDetailCtrl *>(nearbyStack->topViewController());
        QVERIFY(card);
        QCOMPARE(card->pointCard().eventId.toId(), 1);
        QCOMPARE(card->store()->storeName.text(), u"Bund Noodle House"_qs);

        // Asks the merchant tool for a code that adds 3 points at store 1, saved as an image in
        // the scratch folder. An empty path means the tool failed.
        const QString code = storeOneCode({u"add"_qs, u"--points"_qs, u"3"_qs}, codes.filePath(u"add3.png"_qs));
        QVERIFY(!code.isEmpty());
        // The scanner view reads this image file when the scan button is pressed.
        QRScannerView::setScanImagePath(code);
        auto *scan = card->view()->findChild<PhoneButton *>(u"scanButton"_qs);
        QVERIFY(scan);
        QTest::mouseClick(scan, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(topAlert(), kWaitMs);
        QCOMPARE(topAlert()->message(), u"<setPointDone>"_qs);
        // The success alert is closed so the later steps are not left under it.
        AppTestEnvironment::closeAlerts();
        // The card has a key only after the scan succeeded, and the same key is looked up at the
        // service and in the wallet.
        const QString key = card->pointCard().cardKey.text();
        QVERIFY(!key.isEmpty());
        QCOMPARE(card->pointCard().point.toInt(), 3);

        // At the loyalty service: the card with its points, the log taken up.
        QTRY_COMPARE_WITH_TIMEOUT(serviceCard(key)[u"point"_qs].toInt(), 3, kWaitMs);
        QCOMPARE(serviceCard(key)[u"eventId"_qs].toInteger(), 1);
        // The local PointCardLog table must empty within the wait, meaning the app has taken up
        // the entry the scan recorded.
        QTRY_VERIFY_WITH_TIMEOUT(SQLiteHelper::getInstance().getAllEntities<PointCardLog>().isEmpty(), kWaitMs);

        // In the wallet's card list, as the services keep it.
        showWalletList(u"pointCardButton"_qs);
        // Exactly one card, since this run's newly registered member gets points only here.
        QCOMPARE(wallet->pointCardData().size(), 1);
        QCOMPARE(wallet->pointCardData().first().cardKey.text(), key);
        QCOMPARE(wallet->pointCardData().first().point.toInt(), 3);
        QCOMPARE(shownRows(wallet->tView()).size(), 1);
    }
};

QTEST_MAIN(TestStoreJourney)
#include "tst_storejourney.moc"
