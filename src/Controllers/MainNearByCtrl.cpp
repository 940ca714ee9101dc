/*
 * Lists the stores of the category chosen in the picker, a page at a time, in a table this
 * controller feeds. loadData asks for the categories; categoriesAnswered fills the picker and
 * getStoreList asks for the first page, and later pages come through fetchNextPage as the footer
 * asks. Each request carries the page window's generation or its page request, so answers from
 * before a reset are dropped. A refresh keeps the old rows until its first page arrives, while a
 * new category choice clears them at once through setDefault.
 */
#include "MainNearByCtrl.h"

#include "CellNearBy.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "OuterRequest.h"
#include "SearchKeywordCtrl.h"
#include "StoreDetailCtrl.h"
#include "StyledViews.h"
#include "Texts.h"
#include "UILabelStyle.h"

#include <utility>

namespace {

int rowHeight()
{
    // Measured once from a throwaway cell and cached; every row shares this height.
    static const int height = CellNearBy().height();
    return height;
}

} // namespace

MainNearByCtrl::MainNearByCtrl(QObject *parent) : PagedTableViewController(parent)
{
    setLayoutName(u"MainNearByCtrl"_qs);
}

void MainNearByCtrl::viewDidLoad()
{
    PagedTableViewController::viewDidLoad();
    setTitle(Texts::get(u"nearby"_qs));
    m_refreshButton = setRightBarButton(u"refreshButton"_qs, u"refrash"_qs, u"refresh"_qs);
    // The refresh button runs the same reload as the "refresh" notification does while the screen
    // shows.
    connect(m_refreshButton, &PhoneButton::clicked, this, &MainNearByCtrl::loadData);

    QWidget *root = view();
    if (auto *searchView = root->findChild<QWidget *>(u"searchView"_qs)) {
        searchView->setAutoFillBackground(true);
        searchView->setPalette(QPalette(QColor(0xE4, 0xEB, 0xEE)));
    }
    m_selectorText = root->findChild<TextField *>(u"selectorText"_qs);
    if (m_selectorText) {
        // The picker works on the selector text field; without that field there are no categories,
        // and getStoreList asks for nothing.
        m_categoryPicker = new StoreCategoryPicker(m_selectorText, this);
        connect(m_categoryPicker, &StoreCategoryPicker::choiceMade, this, &MainNearByCtrl::reLoadSubCategoryData);
    }
    m_searchButton = root->findChild<PhoneButton *>(u"searchButton"_qs);
    if (m_searchButton) {
        m_searchButton->setBackgroundImageName(u"btn_black.png"_qs);
        UILabelStyle::ButtonText(m_searchButton, Texts::get(u"search"_qs));
        m_searchButton->setAccessibleName(Texts::get(u"search"_qs));
        connect(m_searchButton, &PhoneButton::clicked, this, &MainNearByCtrl::searchBtnClick);
    }
    if (auto *background = root->findChild<MainUIControl *>(u"backgroundControl"_qs))
        connect(background, &MainUIControl::clicked, this, &MainNearByCtrl::backgroundTap);
    setTableView(root->findChild<TableView *>(u"tView"_qs));
    installLoadMoreFooter();
    loadData();
}

void MainNearByCtrl::viewWillAppear(bool animated)
{
    PagedTableViewController::viewWillAppear(animated);
    // Observed only between appearing and disappearing, so a "refresh" posted while another screen
    // is on top does not reload this list.
    m_refreshObserver = NotificationCenter::defaultCenter().addObserver(this, u"refresh"_qs, [this] { loadData(); });
}

void MainNearByCtrl::viewWillDisappear(bool animated)
{
    PagedTableViewController::viewWillDisappear(animated);
    disconnect(m_refreshObserver);
}

const QList<StoreCategory> &MainNearByCtrl::categoryData() const
{
    // A static empty list keeps the returned reference valid when there is no picker.
    static const QList<StoreCategory> none;
    return m_categoryPicker ? m_categoryPicker->categoryData() : none;
}

void MainNearByCtrl::setDefault()
{
    // Unlike loadData, the rows are cleared now and the table emptied before the new page is asked
    // for.
    m_replaceRows = false;
    m_storeData.clear();
    pageWindow().reset();
    setCanLoadMore(true);
    if (m_selectorText)
        m_selectorText->resignFirstResponder();
    if (tableView()) {
        tableView()->reloadData();
        tableView()->scrollToTop(false);
    }
}

void MainNearByCtrl::loadData()
{
    // The rows and categories shown stay until the new ones arrive: a
    // refresh that fails (services down) must not leave a blank list.
    pageWindow().reset();
    // The footer fetches nothing until the categories are back and a category is chosen.
    setCanLoadMore(false);
    m_replaceRows = true;
    if (m_selectorText)
        m_selectorText->resignFirstResponder();
    // Read after the reset, so this request belongs to the new generation; categoriesAnswered
    // drops the answer if another reset came in between.
    const quint64 generation = pageWindow().generation();
    QPointer<MainNearByCtrl> self(this);
    OuterRequest::getStoreMainCategoryList(
        0, [self, generation](bool ok, std::optional<QList<StoreCategory>> categories) {
            if (self)
                self->categoriesAnswered(generation, ok ? categories : std::nullopt);
        });
}

void MainNearByCtrl::categoriesAnswered(quint64 generation, const std::optional<QList<StoreCategory>> &categories)
{
    // A stale answer, or a screen without a picker, changes nothing.
    if (generation != pageWindow().generation() || !m_categoryPicker)
        return;
    if (categories) {
        m_categoryPicker->clear();
        m_categoryPicker->setCategories(categories);
        m_categoryPicker->setSelectorTextStr();
        getStoreList();
        return;
    }
    // Failed categories: loading more stops, the footer is hidden, the old rows stay and a notice
    // says so.
    setCanLoadMore(false);
    setFooterViewVisibility(false);
    keepListAfterFailedRefresh();
    Q_EMIT pageAnswered();
}

void MainNearByCtrl::keepListAfterFailedRefresh()
{
    // Clearing the flag means a later page appends instead of replacing what is kept.
    m_replaceRows = false;
    // The network layer has said why; this says what is shown meanwhile.
    showToast(Texts::get(m_storeData.isEmpty() ? u"noData"_qs : u"listNotRefreshed"_qs));
}

void MainNearByCtrl::reLoadSubCategoryData()
{
    if (m_categoryPicker)
        m_categoryPicker->setSelectorTextStr();
    // The rows go at once, and the first page of the new choice follows.
    setDefault();
    getStoreList();
}

void MainNearByCtrl::getStoreList()
{
    const auto chosen = m_categoryPicker ? m_categoryPicker->chosenIds() : std::nullopt;
    // No chosen category yet (categories not loaded or failed): nothing is asked.
    if (!chosen)
        return;
    // The request, with its start and end index, travels with the answer so storesAnswered can
    // check it is still current.
    const PageWindow::Request page = nextPageRequest();
    QPointer<MainNearByCtrl> self(this);
    OuterRequest::getEventStoreListByMainCategory(
        chosen->first, chosen->second, page.startIndex, page.endIndex,
        [self, page](bool ok, std::optional<QList<Store>> stores) {
            if (self)
                self->storesAnswered(page, ok, std::move(stores));
        });
}

void MainNearByCtrl::storesAnswered(const PageWindow::Request &request, bool ok, std::optional<QList<Store>> page)
{
    // A page asked for before a reset would bring back stale or doubled rows.
    if (!endPageRequest(request))
        return;
    // Only the first page after loadData replaces the rows; std::exchange clears the flag, so
    // later pages append.
    if (std::exchange(m_replaceRows, false)) {
        // A failed refresh over a non-empty list keeps it; with an empty list the failure falls
        // through to finishPage like any other page.
        if (!ok && !m_storeData.isEmpty()) {
            setCanLoadMore(false);
            setFooterViewVisibility(false);
            keepListAfterFailedRefresh();
            Q_EMIT pageAnswered();
            return;
        }
        m_storeData.clear();
        if (tableView())
            tableView()->scrollToTop(false);
    }
    // The rows, the outcome and the page go to finishPage, with Store::sortByDistance as the
    // ordering step.
    finishPage<Store>(m_storeData, ok, std::move(page), true,
                      [](QList<Store> &rows) { rows = Store::sortByDistance(rows); });
    Q_EMIT pageAnswered();
}

void MainNearByCtrl::searchBtnClick()
{
    if (NavigationController *nav = navigationController()) {
        auto *search = new SearchKeywordCtrl;
        search->setIsVip(0);
        nav->pushViewController(search, true);
    }
}

void MainNearByCtrl::backgroundTap()
{
    if (m_selectorText)
        m_selectorText->resignFirstResponder();
}

int MainNearByCtrl::numberOfSections(TableView *)
{
    return 1;
}

int MainNearByCtrl::numberOfRows(TableView *, int)
{
    return int(m_storeData.size());
}

TableViewCell *MainNearByCtrl::cellForRow(TableView *table, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<CellNearBy *>(table->dequeueReusableCell(u"CellNearBy"_qs));
    if (!cell)
        cell = new CellNearBy;
    // A row outside the list leaves a reused cell as it was.
    if (indexPath.row >= 0 && indexPath.row < m_storeData.size())
        cell->setCellValue(m_storeData.at(indexPath.row));
    return cell;
}

int MainNearByCtrl::heightForRow(TableView *, const IndexPath &)
{
    return rowHeight();
}

void MainNearByCtrl::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    // Deselected first so the row does not stay highlighted, even when nothing is pushed.
    table->deselectRow(indexPath, false);
    NavigationController *nav = navigationController();
    if (!nav || indexPath.row < 0 || indexPath.row >= m_storeData.size())
        return;
    nav->pushViewController(StoreDetailCtrl::forStore(m_storeData.at(indexPath.row)), true);
}
