#pragma once

#include "PageWindow.h"
#include "STableViewController.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

#include "STableFooterView.h"

// The load-more pattern every paged list screen follows: scrolling to the
// end shows the footer and asks for the next page on the next turn of the
// main loop; the answer is applied by the page window rules.
class PagedTableViewController : public STableViewController
{
    Q_OBJECT
public:
    using STableViewController::STableViewController;

    PageWindow &pageWindow() { return m_pageWindow; }
    // The footer made by installLoadMoreFooter, or null.
    STableFooterView *loadMoreFooter() const { return m_loadMoreFooter; }

    void willBeginLoadingMore() override;
    bool loadMore() override;
    void loadMoreCompleted() override;
    // Asks for the next page and ends the page load at once, without
    // waiting for the answer; canLoadMore stays false until it comes.
    void addItemsOnBottom();

    // Ends a page request of `window`: its part of the loading indicator
    // ends whatever the answer; answers false for a page of an older
    // generation, which the caller drops.
    bool endPageRequest(const PageWindow &window, const PageWindow::Request &request);
    bool endPageRequest(const PageWindow::Request &request) { return endPageRequest(m_pageWindow, request); }

    // Applies a list answer to rows (see PageWindow::page): appends it,
    // lets `arrange` order the rows, sets canLoadMore, hides the footer at the end, the "noData" toast when
    // nothing is left to show, then reloads the list. With listShown false
    // (the rows belong to a list not on screen now) only the rows change.
    template <typename T>
    PageWindow::Outcome finishPage(QList<T> &rows, bool ok, std::optional<QList<T>> records, bool listShown = true,
                                   const std::function<void(QList<T> &)> &arrange = nullptr)
    {
        const PageWindow::Outcome outcome = PageWindow::apply(rows, PageWindow::page(ok, std::move(records)));
        if (arrange)
            arrange(rows);
        applyOutcome(outcome, listShown);
        return outcome;
    }

protected:
    // The screen's own page request, for the window of pageWindow().next().
    virtual void fetchNextPage() = 0;
    // Loads the footer from its layout and makes it the list's footer.
    void installLoadMoreFooter();
    void applyOutcome(const PageWindow::Outcome &outcome, bool listShown);
    // The window of the next request; shows the loading indicator for the
    // first page until endPageRequest for it.
    PageWindow::Request nextPageRequest();
    // The same for a screen with a page window per list.
    PageWindow::Request nextPageRequest(PageWindow &window);

private:
    PageWindow m_pageWindow;
    QPointer<STableFooterView> m_loadMoreFooter;
    // First pages under way: the loading indicator is theirs.
    int m_loadingPages = 0;
};
