// The point card screen against the reference services: held cards, the
// scan screening through the real scanning view, the stamp grid and the
// wallet button.
#include "AcceptedPayloads.h"
#include "AppTestSupport.h"
#include "BuildConfig.h"
#include "CellStore.h"
#include "HttpClient.h"
#include "LoginCtrl.h"
#include "MyAlertView.h"
#include "NavigationController.h"
#include "PartialPointCardRow.h"
#include "PayloadCipher.h"
#include "PhoneLabel.h"
#include "PhoneWindow.h"
#include "PointCardDetailCtrl.h"
#include "ProgressHUD.h"
#include "QRScannerView.h"
#include "SQLiteHelper.h"
#include "ScreenTools.h"
#include "ServiceFixture.h"
#include "StoreDetailCtrl.h"
#include "Tools.h"
#include "UserMgr.h"
#include "Views.h"
#include "MyUIImageView.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 kMerchant = 1001;

// The demo's event 1: ten stamps at store 1. Event 2 is the dining group's
// card, valid at stores 1 to 11.
PointCard eventCard(int eventId)
{
    // Any id other than 1 gets the group card's values. The key is left empty, so the card is not
    // one the member holds; heldCard gives it a key and stores it.
    const bool single = eventId == 1;
    return EntityRecords::fromJson<PointCard>(QJsonObject{
        {u"cardKey"_qs, QString()},
        {u"name"_qs, single ? u"Noodle stamp card"_qs : u"Dining group card"_qs},
        {u"eventId"_qs, eventId},
        {u"merchantId"_qs, kMerchant},
        {u"point"_qs, 0},
        {u"isUsed"_qs, 0},
        {u"isDeleted"_qs, 0},
        {u"totalPoints"_qs, single ? 10 : 8},
        {u"storeId"_qs, single ? 1 : 0},
        {u"enableStoreIds"_qs, single ? u"1"_qs : u"1,2,3,4,5,6,7,8,9,10,11"_qs},
        {u"storeName"_qs, u"Bund Noodle House"_qs},
        {u"brief"_qs, u"A free bowl"_qs},
        {u"detail"_qs, QString()},
        {u"detailPic"_qs, u"event-%1-detail.png"_qs.arg(eventId)},
        {u"startTime"_qs, 1704038400000LL},
        {u"endTime"_qs, 2082729600000LL},
    });
}

// The member's stored card of the event with points.
PointCard heldCard(qint64 member, int eventId, int points, const QString &key)
{
    // The card is written to the local store before it is returned, so a screen opened afterwards
    // finds it by its event.
    PointCard card = eventCard(eventId);
    card.cardKey = Field(key);
    card.memberId = Field(member);
    card.point = Field(points);
    SQLiteHelper::getInstance().insertWithEntity(card);
    return card;
}

// Linear search over every stored card by key; returns nullopt when none matches, so callers can
// test the result before reading it.
std::optional<PointCard> storedCard(const QString &key)
{
    for (const PointCard &card : SQLiteHelper::getInstance().getAllEntities<PointCard>()) {
        if (card.cardKey.text() == key)
            return card;
    }
    return std::nullopt;
}

QString addCode(int points, const QStringList &store)
{
    // The fields are the merchant, the current time in milliseconds, the points, two fixed fields
    // and then the store fields. With one store field the code has 6 fields and the store is field
    // 5, counting from 0. Because of the time, each call makes a new code, so scanning one code
    // twice needs the same string kept.
    return PayloadCipher::encipherFields(QStringList{QString::number(kMerchant),
                                                     QString::number(QDateTime::currentMSecsSinceEpoch()),
                                                     QString::number(points), u"42"_qs, u"Alice"_qs}
                                         + store);
}

QString exchangeCode(const QStringList &store)
{
    // Same layout as addCode without the points: merchant, time, two fixed fields, then the store.
    // One store field gives 5 fields, with the store at index 4.
    return PayloadCipher::encipherFields(QStringList{QString::number(kMerchant),
                                                     QString::number(QDateTime::currentMSecsSinceEpoch()),
                                                     u"42"_qs, u"Alice"_qs}
                                         + store);
}

QStringList textsOf(const QList<QWidget *> &views)
{
    // Only QLabel children give a text and other widgets are skipped, so the list can be shorter
    // than views.
    QStringList texts;
    for (QWidget *view : views) {
        if (auto *label = qobject_cast<QLabel *>(view))
            texts << label->text();
    }
    return texts;
}

// A point card screen on a stack in a shown window.
struct Screen
{
    PhoneWindow window;
    NavigationController *nav = nullptr;
    PointCardDetailCtrl *card = nullptr;

    // The root controller goes first so the card screen is second on the stack; the wallet tests
    // count on that when they check for a pop back to one.
    explicit Screen(const PointCard &pointCard, const std::optional<Store> &store = std::nullopt)
    {
        auto *root = new MainCtrl;
        nav = new NavigationController(root);
        window.setRootViewController(nav);
        window.show();
        card = new PointCardDetailCtrl;
        card->setPointCard(pointCard);
        if (store)
            card->setStore(*store);
        // The spy is made before the push so a picture shown during the push is still caught. The
        // wait runs only if the signal has not come yet, and its result is not checked.
        QSignalSpy pictured(card, &PointCardDetailCtrl::detailPictureShown);
        nav->pushViewController(card, false);
        if (pictured.isEmpty())
            pictured.wait(10000);
    }

    // Scans a QR code holding text through the scanning view's picture path;
    // the alert's message, closed.
    QString scan(const QString &text, QTemporaryDir &dir)
    {
        // The QR code is drawn into a PNG in the caller's temporary directory and handed to the
        // scanning view as the picture it reads.
        const QString path = dir.filePath(u"code.png"_qs);
        ScreenTools::qrImage(text, 360).save(path);
        QRScannerView::setScanImagePath(path);
        QTest::mouseClick(card->scanButton(), Qt::LeftButton);
        // No scanner means the tap was turned away, as for a logged-out member or a removed or
        // exchanged card; this returns an empty message.
        if (!card->scanner())
            return QString();
        // "(no alert)" matches no expected message, so a missing alert fails the comparison with a
        // readable value.
        if (!QTest::qWaitFor([] { return topAlert() != nullptr; }, 10000))
            return u"(no alert)"_qs;
        const QString message = topAlert()->message();
        // The alert is closed before returning so that the next scan cannot take this one for its
        // own top alert.
        AppTestEnvironment::closeAlerts();
        return message;
    }

    QStringList rowTexts() const
    {
        // Returns an empty list when the row has not been drawn, so a comparison fails instead of
        // dereferencing null.
        auto *row = card->pointCardRowView()->findChild<PartialPointCardRow *>();
        return row ? textsOf(row->findChildren<QWidget *>()) : QStringList();
    }
    QString storeRowName() const
    {
        // The store's name is the label tagged 2 in the store row; the result is empty if that
        // label is missing.
        auto *name = Views::withTag<PhoneLabel>(card->storeRow(), 2);
        return name ? name->text() : QString();
    }
};

ProgressHUD *shownToast(QWidget *window)
{
    for (ProgressHUD *hud : window->findChildren<ProgressHUD *>()) {
        // Only a showing HUD in text mode counts, which tells a toast apart from a progress HUD on
        // the same window.
        if (hud->mode() == ProgressHUD::Mode::Text && hud->isShowing())
            return hud;
    }
    return nullptr;
}

// index picks the alert button; the tests here press 1 to confirm and 0 to cancel or to close a
// result alert.
void answerAlert(const QString &message, int index)
{
    AlertView *alert = topAlert();
    QVERIFY(alert);
    QCOMPARE(alert->message(), message);
    QTest::mouseClick(alert->button(index), Qt::LeftButton);
}

} // namespace

class TestPointCardDetail : public QObject
{
    Q_OBJECT

    ServiceFixture services;
    // The current test's loyalty member; it stays 0 until init sets it.
    qint64 member = 0;
    std::unique_ptr<AppTestEnvironment> env;

    // Card keys are the services' keys too: one per member.
    QString heldKey() const { return u"held-%1"_qs.arg(member); }

    void pointAtServices()
    {
        // Both services run on localhost at the ports the fixture chose when it started.
        BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:%1/"_qs.arg(services.loyaltyPort()));
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, u"http://127.0.0.1:%1/"_qs.arg(services.cataloguePort()));
    }

    // The services keep a member's cards between tests: each test has its own member.
    qint64 newMember()
    {
        // Registers a fresh account and returns its loyalty member id; init then checks that the
        // id is positive.
        return services.loyaltyMemberFor(services.registerMember(u"card"_qs), u"secret1"_qs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The services start once for the whole run, and the fixture's error text says why when
        // they cannot.
        QVERIFY2(services.start(), qPrintable(services.error()));
    }
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        ScreenTools::installMessageHandler();
        // The local store and the AcceptedPayloads instance are reset before each test, so cards
        // and scans from an earlier test cannot show up.
        SQLiteHelper::resetInstance();
        AcceptedPayloads::resetInstance();
        pointAtServices();
        member = newMember();
        QVERIFY(member > 0);
        // The screen reads the member from UserMgr; the logged-out test replaces it with 0.
        UserMgr::setMemberId(member);
    }
    void cleanup()
    {
        // Answers still on their way would land in the next test's store.
        QTRY_VERIFY_WITH_TIMEOUT(HttpClient::inFlightCount() == 0 && HttpClient::queuedCount() == 0, 15000);
        // Undoes what init and the scans set, in order: the scan picture path, the message
        // handler, the environment and both singletons.
        QRScannerView::setScanImagePath(QString());
        Tools::setMessageHandler(nullptr);
        env.reset();
        SQLiteHelper::resetInstance();
        AcceptedPayloads::resetInstance();
    }

    void opensTheHeldCardOfAnEvent_data()
    {
        QTest::addColumn<int>("heldPoints");
        QTest::addColumn<bool>("replaced");
        // A part-filled held card of the same event replaces the shown event card, with its key
        // and points. A full one does not, so the screen keeps the empty key and 0 points.
        QTest::newRow("held, part-filled") << 3 << true;
        QTest::newRow("held, full") << 10 << false;
    }
    void opensTheHeldCardOfAnEvent()
    {
        QFETCH(int, heldPoints);
        QFETCH(bool, replaced);
        heldCard(member, 1, heldPoints, heldKey());
        Screen screen(eventCard(1));
        QCOMPARE(screen.card->pointCard().cardKey.text(), replaced ? heldKey() : QString());
        QCOMPARE(screen.card->pointCard().point.toInt(), replaced ? heldPoints : 0);
        // The picture address is completed from the file name, and the card was drawn.
        QVERIFY(screen.card->pointCard().detailPic.text().startsWith(BuildConfig::loyaltyBaseUrl()));
        // The stamp grid is a child named stampGrid inside the picture view. The badge stays
        // hidden because neither card is exchanged.
        QVERIFY(screen.card->detailPicView()->findChild<PhoneImageView *>(u"stampGrid"_qs));
        QVERIFY(!screen.card->badgeImageView()->isVisible());
        QVERIFY(!screen.card->dateLabel()->text().isEmpty());
    }

    void scanScreensThenApplies_data()
    {
        QTest::addColumn<int>("heldPoints"); // -1: no card held
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("isUsed");
        QTest::addColumn<bool>("cardMade");
        // Field 5 counts from 0: merchant, time, points, two fixed fields, then the store.
        QTest::newRow("6-field add code: field 5 is the store")
            << -1 << addCode(2, {u"1"_qs}) << u"<setPointDone>"_qs << 2 << 0 << true;
        // The held 3 points plus the scanned 4 give 7 on the same stored card.
        QTest::newRow("7-field add code on a held card")
            << 3 << addCode(4, {u"1"_qs, u"Bund Noodle House"_qs}) << u"<setPointDone>"_qs << 7 << 0 << true;
        // With no store field, the code is refused as unreadable rather than as belonging to
        // another store.
        QTest::newRow("5-field add code") << -1 << addCode(2, {}) << u"<setPointFail>"_qs << 0 << 0 << false;
        // Store 2 is not among this event's stores ("1"), so the code is refused and no card is
        // made.
        QTest::newRow("another store") << -1 << addCode(2, {u"2"_qs}) << u"<disableStore>"_qs << 0 << 0 << false;
        QTest::newRow("not a payload") << -1 << u"hello"_qs << u"<setPointFail>"_qs << 0 << 0 << false;
        // Ten of ten points: the code exchanges the card, isUsed becomes 1 and the badge shows,
        // while the points stay 10.
        QTest::newRow("full card, 5-field exchange code: field 4 is the store")
            << 10 << exchangeCode({u"1"_qs}) << u"<exchangePointDone>"_qs << 10 << 1 << true;
        QTest::newRow("full card, 4-field exchange code") << 10 << exchangeCode({}) << u"<setPointFail>"_qs << 10 << 0
                                                           << true;
        // Store 3 is outside the event's stores, so the held card stays as it was, still stored
        // and not used.
        QTest::newRow("full card, exchange at another store")
            << 10 << exchangeCode({u"3"_qs}) << u"<disableStore>"_qs << 10 << 0 << true;
    }
    void scanScreensThenApplies()
    {
        QFETCH(int, heldPoints);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(int, points);
        QFETCH(int, isUsed);
        QFETCH(bool, cardMade);
        // A negative heldPoints shows the bare event card; otherwise the member's card is stored
        // first and then shown.
        PointCard shown = heldPoints < 0 ? eventCard(1) : heldCard(member, 1, heldPoints, heldKey());
        Screen screen(shown);
        QTemporaryDir dir;

        QCOMPARE(screen.scan(code, dir), message);
        // The scanner is gone after every result, whether the scan succeeded or was refused.
        QVERIFY(!screen.card->scanner());
        const PointCard &now = screen.card->pointCard();
        QCOMPARE(now.point.toInt(), points);
        QCOMPARE(now.isUsed.toInt(), isUsed);
        QCOMPARE(screen.card->badgeImageView()->isVisible(), isUsed == 1);
        const QList<PointCard> stored = SQLiteHelper::getInstance().getAllEntities<PointCard>();
        // Cards are stored exactly when cardMade holds; rows with a held card count as made
        // because that card was stored before the scan.
        QCOMPARE(stored.isEmpty(), !cardMade);
        if (cardMade) {
            std::optional<PointCard> reread = storedCard(now.cardKey.text());
            QVERIFY(reread);
            QCOMPARE(reread->point.toInt(), points);
            QCOMPARE(reread->isUsed.toInt(), isUsed);
        }
        // Redrawn: the row's text names the card and the points strip shows.
        QVERIFY(screen.rowTexts().join(u' ').contains(u"Noodle stamp card"_qs));
    }

    void emptyScanFailsWithoutCard()
    {
        Screen screen(eventCard(1));
        // Feeds an empty result straight to the scan handler, without the scanning view.
        screen.card->didScan(QString());
        QVERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<setPointFail>"_qs);
        QVERIFY(SQLiteHelper::getInstance().getAllEntities<PointCard>().isEmpty());
    }

    void scanningTheSameCodeTwiceIsRefused()
    {
        Screen screen(eventCard(1));
        QTemporaryDir dir;
        const QString code = addCode(3, {u"1"_qs});
        QCOMPARE(screen.scan(code, dir), u"<setPointDone>"_qs);
        // Said as it is: the code was used, not "could not add".
        QCOMPARE(screen.scan(code, dir), u"<codeAlreadyUsed>"_qs);
        // The refused second scan added nothing, so the points stay at 3.
        QCOMPARE(screen.card->pointCard().point.toInt(), 3);
    }

    void overflowShowsTheFullCardAndTheNextScanExchanges()
    {
        // 8 held points plus 5 scanned is 13 on a 10-point card: the held card stops at 10 and the
        // other 3 are kept apart from it.
        heldCard(member, 1, 8, heldKey());
        Screen screen(eventCard(1));
        QTemporaryDir dir;
        QCOMPARE(screen.scan(addCode(5, {u"1"_qs}), dir), u"<setPointDone>"_qs);
        QCOMPARE(screen.card->pointCard().cardKey.text(), heldKey());
        QCOMPARE(screen.card->pointCard().point.toInt(), 10);
        // The surplus went onto a new card of the same event.
        QCOMPARE(SQLiteHelper::getInstance().getAllEntities<PointCard>().size(), 2);
        // The held card, now full, is exchanged by the next code.
        QCOMPARE(screen.scan(exchangeCode({u"1"_qs}), dir), u"<exchangePointDone>"_qs);
        QCOMPARE(screen.card->pointCard().isUsed.toInt(), 1);
        QVERIFY(screen.card->badgeImageView()->isVisible());
    }

    void loggedOutScanAndWalletButtonOpenTheLogin_data()
    {
        QTest::addColumn<bool>("scan");
        QTest::newRow("scan") << true;
        QTest::newRow("wallet button") << false;
    }
    void loggedOutScanAndWalletButtonOpenTheLogin()
    {
        QFETCH(bool, scan);
        // Member 0 means logged out; init sets a fresh member for the next test.
        UserMgr::setMemberId(0);
        Screen screen(eventCard(1));
        QTest::mouseClick(scan ? screen.card->scanButton() : screen.card->favoritesButton(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<LoginCtrl *>(screen.nav->topViewController()));
        QVERIFY(!screen.card->scanner());
        // The login screen comes up instead of the scanner, and no alert is shown.
        QVERIFY(!topAlert());
    }

    void removedOrExchangedCardIgnoresScan_data()
    {
        QTest::addColumn<int>("isDeleted");
        QTest::addColumn<int>("isUsed");
        QTest::newRow("removed") << 1 << 0;
        QTest::newRow("exchanged") << 0 << 1;
    }
    void removedOrExchangedCardIgnoresScan()
    {
        QFETCH(int, isDeleted);
        QFETCH(int, isUsed);
        PointCard card = eventCard(1);
        // The key makes this a held card, and each row sets one flag to mark it removed or
        // exchanged.
        card.cardKey = Field(u"gone"_qs);
        card.isDeleted = Field(isDeleted);
        card.isUsed = Field(isUsed);
        Screen screen(card);
        QTest::mouseClick(screen.card->scanButton(), Qt::LeftButton);
        // The tap opens no scanner and shows no alert.
        QVERIFY(!screen.card->scanner());
        QVERIFY(!topAlert());
    }

    void cancelledScanChangesNothing()
    {
        Screen screen(eventCard(1));
        // No scan picture path is set, so the scanner stays open until the member cancels it.
        QTest::mouseClick(screen.card->scanButton(), Qt::LeftButton);
        QVERIFY(screen.card->scanner());
        QTest::mouseClick(screen.card->scanner()->cancelButton(), Qt::LeftButton);
        // The scanner may close after a delay once cancel is tapped, hence the polling.
        QTRY_VERIFY(!screen.card->scanner());
        QVERIFY(!topAlert());
        QVERIFY(SQLiteHelper::getInstance().getAllEntities<PointCard>().isEmpty());
    }

    void walletButtonAddsACardNotHeld()
    {
        Screen screen(eventCard(1));
        QTest::mouseClick(screen.card->favoritesButton(), Qt::LeftButton);
        // Button 1 confirms the add; afterwards the card has a key and is stored.
        answerAlert(u"<addFavorCouponConfirm>"_qs, 1);
        ProgressHUD *toast = shownToast(&screen.window);
        QVERIFY(toast);
        QCOMPARE(toast->labelText(), u"<addFavorDone>"_qs);
        const QString key = screen.card->pointCard().cardKey.text();
        QVERIFY(!key.isEmpty());
        QVERIFY(storedCard(key));
    }

    void walletButtonRemovesAHeldCard()
    {
        heldCard(member, 1, 3, heldKey());
        // Opened with an event card: the held card is found when the button is pressed.
        PointCard shown = eventCard(1);
        Screen screen(shown);
        // The screen already shows the held card's key at open, because a part-filled held card
        // replaces the event card.
        QCOMPARE(screen.card->pointCard().cardKey.text(), heldKey());

        QTest::mouseClick(screen.card->favoritesButton(), Qt::LeftButton);
        answerAlert(u"<removeFavorStoresEventConfirm>"_qs, 1);
        // The HUD shows while the delete request runs, and it is hidden by the time the result
        // alert appears.
        QVERIFY(screen.card->HUD()->isShowing());
        QCOMPARE(screen.card->HUD()->labelText(), u"<deleting>"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(topAlert(), 10000);
        QVERIFY(!screen.card->HUD()->isShowing());
        // The local card is only marked deleted, so storedCard still finds it.
        QCOMPARE(storedCard(heldKey())->isDeleted.toInt(), 1);
        // Closing the done alert pops the card screen back to the root.
        answerAlert(u"<removeFavorDone>"_qs, 0);
        QTRY_COMPARE(screen.nav->viewControllers().size(), 1);
    }

    void walletButtonCancelKeepsTheCard()
    {
        heldCard(member, 1, 3, heldKey());
        Screen screen(eventCard(1));
        QTest::mouseClick(screen.card->favoritesButton(), Qt::LeftButton);
        // Button 0 cancels: the card is kept and the stack still holds the root and the card
        // screen.
        answerAlert(u"<removeFavorStoresEventConfirm>"_qs, 0);
        QCOMPARE(storedCard(heldKey())->isDeleted.toInt(), 0);
        QCOMPARE(screen.nav->viewControllers().size(), 2);
    }

    void storeRowFromTheOpenerOrTheService()
    {
        Store given;
        given.storeID = Field(1);
        given.storeName = Field(u"Given store"_qs);
        {
            // A store given by the opener is shown as given, with no button to open it. The inner
            // scope destroys this screen before the next one is built.
            Screen screen(eventCard(1), given);
            QCOMPARE(screen.storeRowName(), u"Given store"_qs);
            QVERIFY(!screen.card->storeButton());
        }
        Screen screen(eventCard(1));
        // The store lookup may already have finished during construction, so the test waits only
        // when it has not.
        if (!screen.card->store()) {
            QSignalSpy loaded(screen.card, &PointCardDetailCtrl::storeLoaded);
            QVERIFY(loaded.wait(10000));
        }
        QCOMPARE(screen.storeRowName(), u"Bund Noodle House"_qs);
        QVERIFY(screen.card->storeButton());
        // The button pushes the detail screen of store 1, filled with the looked-up store.
        QTest::mouseClick(screen.card->storeButton(), Qt::LeftButton);
        auto *detail = qobject_cast<StoreDetailCtrl *>(screen.nav->topViewController());
        QVERIFY(detail);
        QCOMPARE(detail->storeId().toId(), 1);
        QCOMPARE(detail->store()->storeName.text(), u"Bund Noodle House"_qs);
    }

    // A card of several stores has no one store to look up: the row names the
    // store the card carries and how many stores take it, and asks nothing.
    void severalStoresShowTheirCount()
    {
        Screen screen(eventCard(2));
        QCOMPARE(screen.storeRowName(), u"Bund Noodle House"_qs);
        // The label tagged 3 carries the text key for the store count.
        auto *discount = Views::withTag<PhoneLabel>(screen.card->storeRow(), 3);
        QVERIFY(discount);
        QCOMPARE(discount->text(), u"<validAtStores>"_qs);
        // No single store is looked up, so no button is offered.
        QVERIFY(!screen.card->storeButton());
    }

    // Without a store name the row shows the event: its name and picture,
    // and neither an empty average cost nor grey stars.
    void severalStoresWithoutAStoreNameShowTheEvent()
    {
        PointCard card = eventCard(2);
        card.storeName = Field(QString());
        // The row shows the event picture through Event::genFullImagePath.
        card.picture = Field(u"event-2.png"_qs);
        Screen screen(card);
        CellStore *row = screen.card->storeRow();
        QCOMPARE(screen.storeRowName(), u"Dining group card"_qs);
        auto *picture = dynamic_cast<MyUIImageView *>(Views::withTag(row, 1));
        QVERIFY(picture);
        QCOMPARE(picture->imageUrl(), Event::genFullImagePath(u"event-2.png"_qs));
        // isVisibleTo(row) checks each widget's own hidden state relative to the row, so it holds
        // whether or not the window is shown.
        QVERIFY(!Views::withTag(row, 4)->isVisibleTo(row));
        for (int tag = 5; tag <= 9; ++tag)
            QVERIFY(!Views::withTag(row, tag)->isVisibleTo(row));
    }

    // Offline the row falls back to the store name the card holds; tapping
    // it leads nowhere, so it is not offered.
    void storeLookupFailedShowsTheCardsStoreName()
    {
        // Points the loyalty service at port 1 on localhost so the store lookup fails, as it would
        // offline.
        BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:1/"_qs);
        Screen screen(eventCard(1));
        // A missing button or one still enabled means the lookup has not ended; a disabled button
        // marks its failure.
        if (!screen.card->storeButton() || screen.card->storeButton()->isEnabled()) {
            QSignalSpy loaded(screen.card, &PointCardDetailCtrl::storeLoaded);
            QVERIFY(loaded.wait(10000));
        }
        QVERIFY(!screen.card->store());
        QCOMPARE(screen.storeRowName(), u"Bund Noodle House"_qs);
        QVERIFY(!screen.card->storeButton()->isEnabled());
    }
};

QTEST_MAIN(TestPointCardDetail)
#include "tst_pointcarddetail.moc"
