#include "TourMemberScreens.h"

#include "AppDelegate.h"
#include "ImageChooser.h"
#include "LocalChange.h"
#include "LoginCtrl.h"
#include "MainWalletCtrl.h"
#include "NavigationController.h"
#include "PointCardDetailCtrl.h"
#include "QRScannerView.h"
#include "RegisterCtrl.h"
#include "SQLiteHelper.h"
#include "SyncEngine.h"
#include "TabBarController.h"
#include "Texts.h"
#include "TextField.h"
#include "Tools.h"
#include "TourData.h"
#include "UserMgr.h"

#include <QEventLoop>
#include <QTimer>


namespace TourMemberScreens {

namespace {

// Opens the card on the stack and waits until its picture and grid are drawn.
PointCardDetailCtrl *openCard(NavigationController *nav, TourData::CardState state)
{
    auto *screen = new PointCardDetailCtrl;
    screen->setPointCard(TourData::card(state));
    screen->setStore(TourData::store());
    return TourData::pushAndWait(nav, screen, &PointCardDetailCtrl::detailPictureShown);
}

// The wallet's line under the tabs: changes that wait and cannot go up (the
// tour's service knows no loyalty method), then a change the services refused.
bool shootSyncLines(MainWalletCtrl &wallet, const std::function<bool(const QString &name)> &shoot)
{
    const qint64 member = UserMgr::getMemberId();
    SQLiteHelper &store = SQLiteHelper::getInstance();
    SyncEngine::shared().setRetryDelays(0, 0);
    // The same two waiting changes in either language's pass (the first
    // pass's coupon and card screens leave logs of their own).
    for (const QString &table : {u"sync_pending"_qs, u"PointCardLog"_qs, u"MemberCouponLogs"_qs})
        store.execute(u"DELETE FROM %1 WHERE memberId = ?"_qs.arg(table), {Field(member)});
    const QList<PointCard> held = store.getAllPointCard(member);
    {
        LocalChange change(member, SyncLedger::Kind::PointCards);
        for (PointCard card : held.mid(0, 2)) {
            card.lastUpdatedTime = Field(card.lastUpdatedTime.toId() + 1);
            change.update(card);
        }
        if (!change.commit())
            return false;
    }
    bool ended = false;
    QEventLoop loop;
    QTimer limit; // an object of the wait's own: nothing outlives it
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(10000);
    SyncEngine::shared().sync(SyncLedger::Kind::PointCards, member, [&ended, &loop](bool) {
        ended = true;
        loop.quit();
    });
    if (!ended)
        loop.exec();
    if (!ended)
        return false;
    wallet.btnTouchDown(wallet.tabButton(MainWalletCtrl::PointCardTab));
    wallet.showSyncStatus();
    bool ok = shoot(u"10a-wallet-waiting"_qs);

    SyncLedger ledger(store);
    ledger.acknowledge(member, SyncLedger::Kind::PointCards,
                       ledger.pendingRecords(member, SyncLedger::Kind::PointCards, 100));
    ledger.setAside(member, SyncLedger::Kind::PointCards, false, 400, {Tools::dictionaryWithEntity(held.value(0))},
                    0);
    wallet.showSyncStatus();
    ok = ok && shoot(u"10b-wallet-refused"_qs);
    store.execute(u"DELETE FROM sync_refused WHERE memberId = ?"_qs, {Field(member)});
    store.execute(u"DELETE FROM sync_pending WHERE memberId = ?"_qs, {Field(member)});
    wallet.showSyncStatus();
    return ok;
}

} // namespace

bool run(AppDelegate &delegate, const std::function<bool(const QString &name)> &shoot)
{
    // The wallet tab as the strip selects it, without the member menu.
    TabBarController *tabs = delegate.tabBarController();
    delegate.touchButton(delegate.stripButton(4));
    tabs->setSelectedIndex(4);
    if (QWidget *menu = delegate.floatView())
        menu->hide();
    auto *nav = qobject_cast<NavigationController *>(tabs->viewControllers().value(4));
    auto *wallet = nav ? qobject_cast<MainWalletCtrl *>(nav->viewControllers().value(0)) : nullptr;
    if (!wallet)
        return false;
    nav->popToRootViewControllerAnimated(false);

    const int tagBefore = MainWalletCtrl::btnTag();
    bool ok = true;
    const QString lists[] = {u"10-wallet-cards"_qs, u"11-wallet-stores"_qs, u"12-wallet-coupons"_qs};
    for (int tag = MainWalletCtrl::PointCardTab; tag <= MainWalletCtrl::CouponTab && ok; ++tag) {
        wallet->btnTouchDown(wallet->tabButton(tag));
        ok = shoot(lists[tag - 1]);
    }
    if (ok)
        ok = shootSyncLines(*wallet, shoot);
    if (ok) {
        // A new member's wallet: nothing held yet, and how a card starts.
        const qint64 member = UserMgr::getMemberId();
        UserMgr::setMemberId(member + 1);
        wallet->btnTouchDown(wallet->tabButton(MainWalletCtrl::PointCardTab));
        ok = shoot(u"10c-wallet-empty"_qs);
        UserMgr::setMemberId(member);
        wallet->btnTouchDown(wallet->tabButton(MainWalletCtrl::PointCardTab));
    }
    MainWalletCtrl::setBtnTag(tagBefore);

    // The short notices, the shortest and the longest the member meets.
    const std::pair<QString, QString> toasts[] = {{u"noData"_qs, u"20-toast-nodata"_qs},
                                                  {u"noInternet"_qs, u"21-toast-nointernet"_qs}};
    for (const auto &[key, name] : toasts) {
        if (!ok)
            break;
        ProgressHUD *toast = wallet->showToast(Texts::get(key));
        ok = shoot(name);
        toast->hide(false);
    }

    const std::pair<TourData::CardState, QString> cards[] = {
        {TourData::CardState::Empty, u"13-pointcard-empty"_qs},
        {TourData::CardState::PartFilled, u"14-pointcard-part"_qs},
        {TourData::CardState::Full, u"15-pointcard-full"_qs},
        {TourData::CardState::Exchanged, u"16-pointcard-exchanged"_qs},
    };
    for (const auto &[state, name] : cards) {
        if (!ok)
            break;
        openCard(nav, state);
        ok = shoot(name);
        nav->popViewControllerAnimated(false);
    }
    // The card's own header: a card valid at several stores without a store
    // name, and a card whose store the services do not answer for (offline).
    if (ok) {
        PointCard several = TourData::card(TourData::CardState::PartFilled);
        several.storeId = Field(0);
        several.enableStoreIds = Field(u"1,2,3,4,5"_qs);
        several.storeName = Field(QString());
        auto *screen = new PointCardDetailCtrl;
        screen->setPointCard(several);
        TourData::pushAndWait(nav, screen, &PointCardDetailCtrl::detailPictureShown);
        ok = shoot(u"13a-pointcard-several-stores"_qs);
        nav->popViewControllerAnimated(false);
    }
    if (ok) {
        auto *screen = new PointCardDetailCtrl;
        screen->setPointCard(TourData::card(TourData::CardState::PartFilled));
        TourData::pushAndWait(nav, screen, &PointCardDetailCtrl::storeLoaded);
        ok = shoot(u"13b-pointcard-store-offline"_qs);
        nav->popViewControllerAnimated(false);
    }

    if (ok) {
        // Without a camera the view says so and offers a picture instead.
        const QString scanImage = QRScannerView::scanImagePath();
        QRScannerView::setScanImagePath(QString());
        PointCardDetailCtrl *screen = openCard(nav, TourData::CardState::PartFilled);
        screen->scanQRCode();
        ok = screen->scanner() && shoot(u"17-scanner"_qs);
        // The picture chooser over it, in the sample pictures.
        if (ok) {
            ImageChooser::rememberFolder(TourData::picturesFolder());
            screen->scanner()->chooseImage();
            auto *chooser = screen->scanner()->findChild<ImageChooser *>();
            ok = chooser && shoot(u"17-scanner-chooser"_qs);
            if (chooser)
                chooser->reject();
        }
        if (screen->scanner())
            screen->didCancelScan();
        nav->popViewControllerAnimated(false);
        QRScannerView::setScanImagePath(scanImage);
    }

    if (ok) {
        // The login and registration forms, as a member who is not logged in sees them.
        const qint64 member = UserMgr::getMemberId();
        UserMgr::setMemberId(0);
        auto *login = new LoginCtrl;
        nav->pushViewController(login, false);
        ok = shoot(u"18-login"_qs);
        login->registerClick();
        auto *registration = qobject_cast<RegisterCtrl *>(nav->topViewController());
        ok = ok && registration && shoot(u"19-register"_qs);
        // The last field in editing: the form has moved up above the keyboard.
        if (auto *mobile = registration ? registration->view()->findChild<TextField *>(u"mobileText"_qs) : nullptr) {
            mobile->becomeFirstResponder();
            ok = ok && shoot(u"22-register-editing"_qs);
            mobile->resignFirstResponder();
        }
        nav->popToRootViewControllerAnimated(false);
        UserMgr::setMemberId(member);
    }
    return ok;
}

} // namespace TourMemberScreens
