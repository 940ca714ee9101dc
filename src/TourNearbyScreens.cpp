/*
 * Runs the nearby tab for the screenshot tour. It selects tab 1 on both the strip and the tab
 * controller, pops the tab's stack to its root, loads the list and waits for answers before each
 * picture, and opens the category picker when the screen has one. It then runs one keyword search
 * that finds stores and one that finds none. It returns false when the nearby or search screen is
 * missing, otherwise whether every shot succeeded, and it leaves with tab 0 selected again.
 */
#include "TourNearbyScreens.h"

#include "AppDelegate.h"
#include "MainNearByCtrl.h"
#include "NavigationController.h"
#include "SearchKeywordCtrl.h"
#include "TabBarController.h"
#include "TextField.h"
#include "TourHomeScreens.h"

namespace TourNearbyScreens {

bool run(AppDelegate &delegate, const std::function<bool(const QString &name)> &shoot)
{
    TabBarController *tabs = delegate.tabBarController();
    delegate.touchButton(delegate.stripButton(1));
    tabs->setSelectedIndex(1);
    auto *nav = qobject_cast<NavigationController *>(tabs->viewControllers().value(1));
    auto *nearby = nav ? qobject_cast<MainNearByCtrl *>(nav->viewControllers().value(0)) : nullptr;
    // An early return here leaves tab 1 selected, because the switch back to tab 0 happens only at
    // the end.
    if (!nearby)
        return false;
    nav->popToRootViewControllerAnimated(false);
    nearby->loadData();
    TourHomeScreens::waitForAnswers();
    bool ok = shoot(u"61-nearby-list"_qs);
    if (TextField *field = nearby->selectorText()) {
        field->becomeFirstResponder();
        // ok && shoot skips every later picture after one fails, but the remaining steps still run
        // so the screens are put back.
        ok = ok && shoot(u"62-nearby-picker"_qs);
        field->resignFirstResponder();
    }

    nearby->searchBtnClick();
    auto *search = qobject_cast<SearchKeywordCtrl *>(nav->topViewController());
    if (!search || !search->searchBar())
        return false;
    search->searchBar()->setText(u"noodle"_qs);
    search->searchBarSearchButtonClicked();
    TourHomeScreens::waitForAnswers();
    ok = ok && shoot(u"63-search-results"_qs);
    search->searchBar()->setText(u"pizza"_qs);
    search->searchBarSearchButtonClicked();
    TourHomeScreens::waitForAnswers();
    ok = ok && shoot(u"64-search-nothing-found"_qs);
    nav->popToRootViewControllerAnimated(false);
    tabs->setSelectedIndex(0);
    delegate.touchButton(delegate.stripButton(0));
    return ok;
}

} // namespace TourNearbyScreens
