#include "TourStoreScreens.h"

#include "AlertView.h"
#include "BaiDuMapCtrl.h"
#include "CommentListCtrl.h"
#include "MicroblogComposeView.h"
#include "MyCommentCtrl.h"
#include "NavigationController.h"
#include "PhoneButton.h"
#include "SinaWeiBoMgr.h"
#include "StoreDetailCtrl.h"
#include "TourData.h"

namespace TourStoreScreens {

namespace {

// Opens a sample store and waits until its bar is in place.
StoreDetailCtrl *openStore(NavigationController *nav, const Store &store = TourData::store())
{
    auto *screen = new StoreDetailCtrl;
    screen->setStoreId(store.storeID);
    screen->setStore(store);
    return TourData::pushAndWait(nav, screen, &StoreDetailCtrl::footShown);
}

// The store's map from its address, once its tiles are in.
bool openMap(NavigationController *nav, StoreDetailCtrl *store)
{
    constexpr int WaitMs = 5000;
    store->addressButton()->click();
    auto *map = qobject_cast<BaiDuMapCtrl *>(nav->topViewController());
    if (!map)
        return false;
    QEventLoop loop;
    QObject::connect(map, &BaiDuMapCtrl::mapSettled, &loop, &QEventLoop::quit);
    TourData::execFor(loop, WaitMs);
    return true;
}

} // namespace

bool run(AppDelegate &delegate, const std::function<bool(const QString &name)> &shoot)
{
    NavigationController *nav = TourData::showHomeTab(delegate);
    if (!nav)
        return false;
    StoreDetailCtrl *store = openStore(nav);
    bool ok = shoot(u"35-store-detail"_qs);
    store->telBtnClick();
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    ok = ok && !alerts.isEmpty() && shoot(u"36-store-dial"_qs);
    if (!alerts.isEmpty())
        alerts.last()->button(0)->click();
    // What a number says on a device that cannot call: the number to copy.
    StoreDetailCtrl::showCannotCall(StoreDetailCtrl::dialNumbers(TourData::store().tel.text()).value(0));
    const QList<AlertView *> noCall = AlertView::visibleAlerts();
    ok = ok && !noCall.isEmpty() && shoot(u"36a-store-no-call"_qs);
    if (!noCall.isEmpty())
        noCall.last()->button(0)->click();
    // Sharing: the menu, and the microblog compose view as a login opens it.
    store->btn1Click();
    const QList<AlertView *> sheets = AlertView::visibleAlerts();
    ok = ok && !sheets.isEmpty() && shoot(u"48-store-share-menu"_qs);
    if (!sheets.isEmpty())
        sheets.last()->button(sheets.last()->cancelButtonIndex())->click();
    auto *compose = new MicroblogComposeView(&SinaWeiBoMgr::getInstance().weiBoEngine(),
                                             TourData::store().storeName.text());
    compose->showAnimated();
    ok = ok && shoot(u"49-store-weibo-compose"_qs);
    compose->hideAnimated();
    // The sheet while the microblog login goes on in the browser.
    SinaWeiBoMgr::getInstance().showLoginWait(true);
    ok = ok && SinaWeiBoMgr::getInstance().loginWaitSheet() && shoot(u"49a-store-weibo-login-wait"_qs);
    SinaWeiBoMgr::getInstance().showLoginWait(false);
    ok = ok && openMap(nav, store) && shoot(u"60-store-map"_qs);
    nav->popViewControllerAnimated(false);
    // The favourite button in its other state, then back as it was.
    store->btn3Click();
    ok = ok && shoot(u"37-store-favourite-toggled"_qs);
    store->btn3Click();
    TourData::clearToasts(nav->view()->window());

    // The store's comments, and the member's own with its stars.
    auto *comments = new CommentListCtrl;
    comments->setStoreId(TourData::store().storeID);
    TourData::pushAndWait(nav, comments, &CommentListCtrl::listLoaded);
    ok = ok && shoot(u"38-comment-list"_qs);
    auto *form = new MyCommentCtrl;
    form->setStoreId(TourData::store().storeID);
    TourData::pushAndWait(nav, form, &MyCommentCtrl::commentLoaded);
    ok = ok && shoot(u"39-comment-form"_qs);
    nav->popToRootViewControllerAnimated(false);

    // A store whose texts are markup: shown as the characters they are.
    openStore(nav, TourData::markupStore());
    ok = ok && shoot(u"57-store-markup"_qs);
    nav->popToRootViewControllerAnimated(false);
    return ok;
}

} // namespace TourStoreScreens
