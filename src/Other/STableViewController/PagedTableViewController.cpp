/*
 * Drives load-more for paged lists. loadMore posts addItemsOnBottom to the next turn of the main
 * loop, which asks the subclass for a page and ends the load at once. First-page requests share a
 * counter, so the loading indicator hides only when the last one ends. applyOutcome turns an
 * outcome into the footer, the toast and a reload.
 */
#include "PagedTableViewController.h"

#include "ActivityIndicatorView.h"
#include "Application.h"
#include "PhoneLabel.h"
#include "STableFooterView.h"
#include "Texts.h"

void PagedTableViewController::willBeginLoadingMore()
{
    setFooterViewVisibility(true);
    if (m_loadMoreFooter && m_loadMoreFooter->activityIndicator())
        m_loadMoreFooter->activityIndicator()->startAnimating();
}

bool PagedTableViewController::loadMore()
{
    if (!STableViewController::loadMore())
        return false;
    // The fetch runs only after this call has returned true.
    MainLoop::post(this, [this] { addItemsOnBottom(); });
    return true;
}

void PagedTableViewController::addItemsOnBottom()
{
    // Turned off before the fetch, so scrolling to the end again starts no second page;
    // applyOutcome turns it back on when the answer allows.
    setCanLoadMore(false);
    fetchNextPage();
    loadMoreCompleted();
}

void PagedTableViewController::loadMoreCompleted()
{
    STableViewController::loadMoreCompleted();
    if (m_loadMoreFooter) {
        if (m_loadMoreFooter->activityIndicator())
            m_loadMoreFooter->activityIndicator()->stopAnimating();
        if (m_loadMoreFooter->infoLabel())
            m_loadMoreFooter->infoLabel()->hide();
    }
}

void PagedTableViewController::installLoadMoreFooter()
{
    if (!tableView())
        return;
    m_loadMoreFooter = new STableFooterView(tableView());
    setFooterView(m_loadMoreFooter);
}

PageWindow::Request PagedTableViewController::nextPageRequest()
{
    return nextPageRequest(m_pageWindow);
}

PageWindow::Request PagedTableViewController::nextPageRequest(PageWindow &window)
{
    const PageWindow::Request request = window.next();
    if (request.showLoading) {
        ++m_loadingPages;
        showLoading();
    }
    return request;
}

bool PagedTableViewController::endPageRequest(const PageWindow &window, const PageWindow::Request &request)
{
    // The counter never goes below zero, and only the request that brings it to zero hides the
    // indicator. With two first pages out, the first to end leaves it shown.
    if (request.showLoading && m_loadingPages > 0 && --m_loadingPages == 0)
        hideLoading();
    return window.isCurrent(request);
}

void PagedTableViewController::applyOutcome(const PageWindow::Outcome &outcome, bool listShown)
{
    if (!listShown)
        return;
    setCanLoadMore(outcome.canLoadMore);
    if (!outcome.canLoadMore)
        setFooterViewVisibility(false);
    if (outcome.showNoData)
        showToast(Texts::get(u"noData"_qs));
    if (tableView())
        tableView()->reloadData();
}
