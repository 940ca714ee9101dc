/*
 * Searches stores by a typed keyword, page by page, on top of PagedTableViewController. A search
 * resets the keyword, results and page window, then loadData asks OuterRequest for the next page's
 * index range. The base's fetchNextPage also calls loadData for further pages. Answers pass
 * endPageRequest before finishPage adds them to m_searchData, which the table reads. The table
 * shows only when there are results, and the no-results label only after an answer that found
 * nothing.
 */
#include "SearchKeywordCtrl.h"

#include "CellStore.h"
#include "NavigationController.h"
#include "OuterRequest.h"
#include "StoreDetailCtrl.h"
#include "StyledViews.h"
#include "Texts.h"
#include "UILabelStyle.h"

namespace {

int rowHeight()
{
    // A local static, worked out once from a throwaway CellStore on the first call and shared by
    // every instance.
    static const int height = CellStore().height();
    return height;
}

} // namespace

SearchKeywordCtrl::SearchKeywordCtrl(QObject *parent) : PagedTableViewController(parent)
{
    setLayoutName(u"SearchKeywordCtrl"_qs);
    setHidesBottomBarWhenPushed(true);
}

void SearchKeywordCtrl::viewDidLoad()
{
    PagedTableViewController::viewDidLoad();
    setTitle(Texts::get(u"search"_qs));
    m_searchBar = view()->findChild<TextField *>(u"searchBar"_qs);
    m_searchButton = view()->findChild<PhoneButton *>(u"searchButton"_qs);
    m_cancelButton = view()->findChild<PhoneButton *>(u"cancelButton"_qs);
    if (m_searchBar) {
        m_searchBar->setPlaceholderText(Texts::get(u"searchHint"_qs));
        m_searchBar->setAccessibleName(Texts::get(u"search"_qs));
        connect(m_searchBar, &QLineEdit::returnPressed, this, &SearchKeywordCtrl::searchBarSearchButtonClicked);
    }
    if (m_searchButton) {
        UILabelStyle::ButtonText(m_searchButton, Texts::get(u"search"_qs));
        connect(m_searchButton, &PhoneButton::clicked, this, &SearchKeywordCtrl::searchBarSearchButtonClicked);
    }
    if (m_cancelButton) {
        m_cancelButton->setTitle(Texts::get(u"cancel"_qs));
        // The cancel title is drawn in RGB 46, 150, 157.
        m_cancelButton->setTitleColor(QColor(0x2e, 0x96, 0x9d));
        connect(m_cancelButton, &PhoneButton::clicked, this, &SearchKeywordCtrl::searchBarCancelButtonClicked);
    }
    if (auto *background = view()->findChild<MainUIControl *>(u"backgroundControl"_qs))
        connect(background, &MainUIControl::clicked, this, &SearchKeywordCtrl::backgroundTap);
    m_noResultsLabel = view()->findChild<PhoneLabel *>(u"noResultsLabel"_qs);
    if (m_noResultsLabel) {
        UILabelStyle::CommStyleMiddle(m_noResultsLabel);
        m_noResultsLabel->setAlignment(Qt::AlignCenter);
        m_noResultsLabel->setText(Texts::get(u"noSearchResults"_qs));
    }
    // The table may be null; every later use checks tableView().
    setTableView(view()->findChild<TableView *>(u"tView"_qs));
    installLoadMoreFooter();
    // Nothing to page through before the first search.
    setCanLoadMore(false);
    setFooterViewVisibility(false);
    showResults(false);
}

// An empty list leaves the background free: a tap there ends editing.
void SearchKeywordCtrl::showResults(bool searchFoundNothing)
{
    // The table is hidden while the list is empty, so background taps reach the background
    // control.
    if (tableView())
        tableView()->setVisible(!m_searchData.isEmpty());
    if (m_noResultsLabel)
        m_noResultsLabel->setVisible(searchFoundNothing);
}

void SearchKeywordCtrl::viewDidAppear(bool animated)
{
    PagedTableViewController::viewDidAppear(animated);
    // The field takes the keyboard at once.
    if (m_searchBar && m_searchData.isEmpty())
        m_searchBar->becomeFirstResponder();
}

void SearchKeywordCtrl::searchBarSearchButtonClicked()
{
    // Empty text starts nothing, and the previous results stay.
    if (!m_searchBar || m_searchBar->text().isEmpty())
        return;
    m_searchKeyword = m_searchBar->text();
    // Data and window are reset before the reload, so the table shows zero rows, and then loadData
    // asks from the first page.
    m_searchData.clear();
    pageWindow().reset();
    setCanLoadMore(true);
    // Ends editing so the keyboard goes while the first page loads.
    m_searchBar->resignFirstResponder();
    if (tableView()) {
        tableView()->reloadData();
        tableView()->scrollToTop(false);
    }
    showResults(false);
    loadData();
}

void SearchKeywordCtrl::searchBarCancelButtonClicked()
{
    backgroundTap();
}

void SearchKeywordCtrl::backgroundTap()
{
    if (m_searchBar)
        m_searchBar->resignFirstResponder();
}

void SearchKeywordCtrl::loadData()
{
    // The request carries the start and end indices that the page window gives for the next page.
    const PageWindow::Request request = nextPageRequest();
    QPointer<SearchKeywordCtrl> self(this);
    OuterRequest::getStoreListBySearch(m_searchKeyword, request.startIndex, request.endIndex, m_isVip,
                                       [self, request](bool ok, std::optional<QList<Store>> stores) {
                                           // A page of an earlier search would mix into this one.
                                           if (!self || !self->endPageRequest(request))
                                               return;
                                           // Hands the answer's flag and stores to the base, which
                                           // adds them to m_searchData.
                                           self->finishPage(self->m_searchData, ok, std::move(stores));
                                           // Only an answer can say that nothing matched.
                                           self->showResults(ok && self->m_searchData.isEmpty());
                                       });
}

int SearchKeywordCtrl::numberOfSections(TableView *)
{
    return 1;
}

int SearchKeywordCtrl::numberOfRows(TableView *, int)
{
    return int(m_searchData.size());
}

TableViewCell *SearchKeywordCtrl::cellForRow(TableView *table, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<CellStore *>(table->dequeueReusableCell(u"CellStore"_qs));
    // A new cell is made only when the table has none to reuse.
    if (!cell)
        cell = new CellStore;
    // Rows out of range get an unfilled cell.
    if (indexPath.row >= 0 && indexPath.row < m_searchData.size())
        cell->setCellValue(m_searchData.at(indexPath.row));
    return cell;
}

int SearchKeywordCtrl::heightForRow(TableView *, const IndexPath &)
{
    return rowHeight();
}

void SearchKeywordCtrl::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, false);
    NavigationController *nav = navigationController();
    // Out-of-range rows, or no navigation controller, open nothing.
    if (!nav || indexPath.row < 0 || indexPath.row >= m_searchData.size())
        return;
    // Opens the page for the store on that row.
    nav->pushViewController(StoreDetailCtrl::forStore(m_searchData.at(indexPath.row)), true);
}
