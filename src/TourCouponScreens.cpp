#include "TourCouponScreens.h"

#include "AppDelegate.h"
#include "CouponDetailCtrl.h"
#include "HttpClient.h"
#include "MainCouponCtrl.h"
#include "MemberCouponUtil.h"
#include "NavigationController.h"
#include "ProgressHUD.h"
#include "TabBarController.h"
#include "TourData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace TourCouponScreens {

namespace {

constexpr int PictureWaitMs = 5000;

// The closed port's failures leave "noData" toasts; the pictures show the screens.
void clearToasts(QWidget *window)
{
    for (ProgressHUD *hud : window->findChildren<ProgressHUD *>()) {
        if (hud->mode() == ProgressHUD::Mode::Text)
            hud->hide(false);
    }
}

// Opens the sample coupon and waits until its picture is drawn.
CouponDetailCtrl *openCoupon(NavigationController *nav)
{
    auto *screen = new CouponDetailCtrl;
    screen->setMCoupon(TourData::coupon());
    screen->setStore(TourData::store());
    return TourData::pushAndWait(nav, screen, &CouponDetailCtrl::pictureShown);
}

} // namespace

bool run(AppDelegate &delegate, const std::function<bool(const QString &name)> &shoot)
{
    TabBarController *tabs = delegate.tabBarController();
    delegate.touchButton(delegate.stripButton(2));
    tabs->setSelectedIndex(2);
    auto *nav = qobject_cast<NavigationController *>(tabs->viewControllers().value(2));
    auto *list = nav ? qobject_cast<MainCouponCtrl *>(nav->viewControllers().value(0)) : nullptr;
    if (!list)
        return false;
    nav->popToRootViewControllerAnimated(false);

    // The tab's own request to the closed port ends first, then the sample
    // page stands in for its answer.
    QElapsedTimer waited;
    waited.start();
    while (HttpClient::inFlightCount() + HttpClient::queuedCount() > 0 && waited.elapsed() < PictureWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    list->showPage(TourData::couponEvents());
    list->btnTouchDown(list->tabButton(MainCouponCtrl::CouponTab));
    QWidget *window = list->view()->window();
    clearToasts(window);
    bool ok = shoot(u"30-coupon-list"_qs);
    list->btnTouchDown(list->tabButton(MainCouponCtrl::PointCardTab));
    ok = ok && shoot(u"31-coupon-pointcard-tab"_qs);
    list->btnTouchDown(list->tabButton(MainCouponCtrl::CouponTab));

    if (ok) {
        CouponDetailCtrl *coupon = openCoupon(nav);
        clearToasts(window);
        ok = shoot(u"32-coupon-before"_qs);
        coupon->showInfoBtnClick();
        ok = ok && shoot(u"33-coupon-info"_qs);
        coupon->infoBackBtnClick();
        // A simple code of the coupon's own store: the used state with its stamp.
        coupon->didScan(MemberCouponUtil::simpleCodeDigest(coupon->mCoupon()) + u"_1"_qs);
        ok = ok && coupon->isUsedState() && shoot(u"34-coupon-used"_qs);
        nav->popToRootViewControllerAnimated(false);
    }
    return ok;
}

} // namespace TourCouponScreens
