/*
 * Runs the screenshot tour once per requested screen size and language. Each run builds a fresh
 * AppDelegate and shows its phone window, either bare or inside a ScaledHost. It then drives the
 * tabs, the logout alerts, a pushed store list and each Tour*Screens module, settling pending work
 * before every visit. Animations are off for the whole tour and restored afterwards, and one
 * TourData::Sandbox stays up across all runs. The first false from a visit stops every later visit
 * and run.
 */
#include "ScreenTour.h"

#include "AlertView.h"
#include "Animations.h"
#include "AppDelegate.h"
#include "NavigationController.h"
#include "PhoneButton.h"
#include "PhoneWindow.h"
#include "ScaledHost.h"
#include "Strings.h"
#include "TabBarController.h"
#include "TourCouponScreens.h"
#include "TourData.h"
#include "TourHomeScreens.h"
#include "TourMemberScreens.h"
#include "TourStoreList.h"
#include "TourNearbyScreens.h"
#include "TourReservationScreens.h"
#include "TourStoreScreens.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>

#include <memory>

namespace ScreenTour {

namespace {

// Lets the answers of the tour's sample service arrive and pending layout
// and paint work run before a screen is visited.
void settle()
{
    // Sample answers come first; the three passes then let events posted while earlier ones were
    // handled (layout, paint) run as well.
    TourHomeScreens::waitForAnswers();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

AlertView *topAlert()
{
    // The last visible alert is taken as the one on top; with none the result is null and callers
    // skip the click.
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    return alerts.isEmpty() ? nullptr : alerts.last();
}

bool runLanguage(const QString &language, const Visit &visit, const QSize &screen)
{
    // Installed before the delegate exists, so every screen built during launch already uses this
    // language.
    Strings::install(QLocale(language));
    AppDelegate delegate;
    delegate.didFinishLaunchingWithOptions();
    PhoneWindow *window = delegate.window();
    // Goes before the delegate, taking the window with it.
    std::unique_ptr<ScaledHost> host;
    // An invalid size shows the bare phone window at its default size.
    if (screen.isValid()) {
        host = std::make_unique<ScaledHost>(window);
        host->resize(screen);
        host->show();
    } else {
        window->show();
    }
    // Every screen of the run, including those of the modules below, goes through this lambda, so
    // each picture is taken only after settle().
    const auto show = [&](const QString &name) {
        settle();
        return visit(window, language, name);
    };
    const QStringList tabNames{u"1-home"_qs, u"2-nearby"_qs, u"3-coupon"_qs, u"4-order"_qs};
    bool ok = true;
    // The strip buttons 0 to 3 match tabNames in order; the loop stops at the first false visit.
    for (int tag = 0; tag < 4 && ok; ++tag) {
        delegate.touchButton(delegate.stripButton(tag));
        ok = show(tabNames.at(tag));
    }
    // The wallet tab as "favor" shows it, then the member menu over it.
    delegate.touchButton(delegate.stripButton(4));
    delegate.tabBarController()->setSelectedIndex(4);
    delegate.floatView()->hide();
    // Once ok is false, show is no longer called, but the delegate's own steps still run.
    ok = ok && show(u"5-wallet"_qs);
    delegate.touchButton(delegate.stripButton(4));
    ok = ok && show(u"6-floatview"_qs);

    // The two alerts of logout.
    delegate.floatView()->hide();
    delegate.logout();
    ok = ok && show(u"7-logout-confirm"_qs);
    // Cancelled: the tour leaves the member's session alone.
    if (AlertView *confirm = topAlert())
        confirm->button(0)->click();
    // The confirm was cancelled, so the "done" alert is shown directly rather than by a real
    // logout.
    delegate.showLogoutDone();
    ok = ok && show(u"8-logout-done"_qs);
    if (AlertView *done = topAlert())
        done->button(0)->click();

    // A list of store rows on the home stack.
    delegate.touchButton(delegate.stripButton(0));
    // Without a navigation controller the store rows screen is skipped and ok is left as it was.
    if (auto *nav = delegate.selectedNavigationController()) {
        nav->pushViewController(new TourStoreList, false);
        ok = ok && show(u"9-store-rows"_qs);
        nav->popViewControllerAnimated(false);
    }
    ok = ok && TourMemberScreens::run(delegate, show);
    ok = ok && TourCouponScreens::run(delegate, show);
    ok = ok && TourStoreScreens::run(delegate, show);
    ok = ok && TourReservationScreens::run(delegate, show);
    ok = ok && TourNearbyScreens::run(delegate, show);
    ok = ok && TourHomeScreens::run(delegate, show);
    // Lets pending work run before the delegate and host are destroyed.
    settle();
    return ok;
}

} // namespace

bool run(const Visit &visit, const Services &services, const QList<QSize> &screens)
{
    // Saved so the caller's setting comes back after the tour.
    const bool animations = Animations::enabled();
    Animations::setEnabled(false);
    bool ok = true;
    {
        // The sandbox lives across all sizes and languages and ends before the strings are
        // reinstalled.
        const TourData::Sandbox sandbox(services.loyaltyBaseUrl, services.catalogueHost);
        for (const QSize &screen : screens) {
            for (const QString &language : Strings::languages()) {
                ok = runLanguage(language, visit, screen);
                if (!ok)
                    break;
            }
            if (!ok)
                break;
        }
    }
    // Called with no locale once the last run is done.
    Strings::install();
    Animations::setEnabled(animations);
    return ok;
}

} // namespace ScreenTour
