/*
 * Walks the home tab through its screens for the screenshot tour, calling shoot after each state
 * and letting the HTTP client's answers arrive in between. waitUntil polls a condition in short
 * event-loop runs for up to five seconds, and waitForAnswers uses it until nothing is in flight or
 * queued. run selects the home tab, returns its stack to the first screen, then steps through
 * news, brands, shake, a web page and a news item. Once a shot fails, ok keeps later shots from
 * being taken, but the steps still run.
 */
#include "TourHomeScreens.h"

#include "AlertView.h"
#include "AppDelegate.h"
#include "HttpClient.h"
#include "MainIndexCtrl.h"
#include "NavigationController.h"
#include "NewsDetailCtrl.h"
#include "ShakeDetector.h"
#include "TabBarController.h"
#include "TextField.h"
#include "Texts.h"
#include "Tools.h"
#include "TourData.h"
#include "WebViewCtrl.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

namespace TourHomeScreens {

namespace {

constexpr int WaitMs = 5000;
constexpr int PollMs = 20;

bool idle()
{
    return HttpClient::inFlightCount() + HttpClient::queuedCount() == 0;
}

} // namespace

void waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    // done is checked before any wait, so a condition that is already true returns at once; in the
    // worst case the wait is about WaitMs plus one poll, around 5020 ms.
    while (!done() && clock.elapsed() < WaitMs) {
        QEventLoop loop;
        TourData::execFor(loop, PollMs);
    }
}

void waitForAnswers()
{
    // A picture's cache lookup runs before its request: wait twice.
    for (int round = 0; round < 2; ++round) {
        waitUntil(idle);
        // One more short run after the queues empty lets a finished cache lookup queue its request
        // before the next idle check.
        QEventLoop loop;
        TourData::execFor(loop, PollMs);
    }
}

bool run(AppDelegate &delegate, const std::function<bool(const QString &name)> &shoot)
{
    TabBarController *tabs = delegate.tabBarController();
    delegate.touchButton(delegate.stripButton(0));
    tabs->setSelectedIndex(0);
    auto *nav = qobject_cast<NavigationController *>(tabs->viewControllers().value(0));
    auto *home = nav ? qobject_cast<MainIndexCtrl *>(nav->viewControllers().value(0)) : nullptr;
    // Without a navigation whose first screen is the home screen, no picture is taken.
    if (!home)
        return false;
    nav->popToRootViewControllerAnimated(false);

    home->btnTouchDown(home->tabButton(MainIndexCtrl::NewsTab));
    waitForAnswers();
    // Each later shot is written ok && shoot, so once a shot fails no further pictures are taken,
    // though the screens still change.
    bool ok = shoot(u"40-home-news"_qs);

    home->btnTouchDown(home->tabButton(MainIndexCtrl::HotEventTab));
    waitForAnswers();
    ok = ok && shoot(u"41-home-brands-strip-open"_qs);
    // The banner button is pressed twice: once to close the strip for the picture, once to open it
    // again.
    home->adBtnTouchDown();
    ok = ok && shoot(u"42-home-brands-strip-closed"_qs);
    home->adBtnTouchDown();
    if (TextField *field = home->selectorText()) {
        field->becomeFirstResponder();
        ok = ok && shoot(u"43-home-category-picker"_qs);
        field->resignFirstResponder();
    }

    home->btnTouchDown(home->tabButton(MainIndexCtrl::ShakeTab));
    ok = ok && shoot(u"44-home-shake"_qs);
    // motionEnded acts as a finished shake, and its results are then awaited.
    home->motionEnded();
    waitForAnswers();
    ok = ok && shoot(u"45-home-shake-results"_qs);

    home->btnTouchDown(home->tabButton(MainIndexCtrl::NewsTab));
    waitForAnswers();
    if (!home->newsData().isEmpty()) {
        auto *page = new WebViewCtrl;
        page->setTitle(home->newsData().first().title.text());
        page->setUrl(home->newsData().first().bImgUrl.text());
        nav->pushViewController(page, false);
        waitUntil([page] {
            return page->webView() && !page->webView()->isLoading() && page->webView()->pendingImages() == 0
                   && !page->webView()->isLayoutPending();
        });
        ok = ok && shoot(u"46-web-page"_qs);
        // An alert over the page's text, as a link to another site gives
        // it on a device without a browser.
        Tools::showMsg(Texts::get(u"noWebBrowser"_qs));
        const QList<AlertView *> alerts = AlertView::visibleAlerts();
        // The alert picture counts only if an alert is actually showing; its first button then
        // dismisses it.
        ok = ok && !alerts.isEmpty() && shoot(u"46a-web-page-alert"_qs);
        if (!alerts.isEmpty())
            alerts.last()->button(0)->click();
        // The URL is read before the page is popped off the stack.
        const QString pageUrl = page->url();
        nav->popViewControllerAnimated(false);

        // The item with the picture its page shows.
        auto *item = new NewsDetailCtrl;
        News news = home->newsData().first();
        // For example, a page at ".../news-0.html" gives the item the picture ".../picture-0.png".
        news.bImgUrl = Field(QString(pageUrl).replace(u"news-0.html"_qs, u"picture-0.png"_qs));
        item->setNews(news);
        nav->pushViewController(item, false);
        waitUntil([item] { return item->frameView() != nullptr; });
        ok = ok && shoot(u"47-news-item"_qs);
        nav->popViewControllerAnimated(false);
    }
    return ok;
}

} // namespace TourHomeScreens
