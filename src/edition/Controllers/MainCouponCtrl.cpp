/*
 * Runs the coupon screen's two tabs over one table. Buttons found by tag set m_btnTag, and
 * btnTouchDown redraws for that tab: on the point card tab a coming-soon picture replaces the
 * table, and on the coupon tab coupons are fetched when its list is empty. loadData asks the
 * store-events service for the selected list's next page window. pageAnswered files each answer
 * into the list of the tab that asked, and drops answers that endPageRequest rejects. The table
 * callbacks read only the selected list, and setDefault restarts paging and marks that list to be
 * replaced by the next answer.
 */
#include "MainCouponCtrl.h"

#include "CellCoupon.h"
#include "ComingSoonView.h"
#include "CouponDetailCtrl.h"
#include "Images.h"
#include "InnerRequest.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PhoneButton.h"
#include "Texts.h"
#include "UILabelStyle.h"
#include "Views.h"

namespace {

// The event kind each tab passes to getNearbyStoreEventsByCompany.
constexpr int PointCardEvents = 1;
constexpr int CouponEvents = 3;
constexpr QPoint ComingSoonOrigin{0, 38};

int rowHeight()
{
    // Built once from a throwaway cell, so every coupon row has the same height.
    static const int height = CellCoupon().height();
    return height;
}

} // namespace

MainCouponCtrl::MainCouponCtrl(QObject *parent) : PagedTableViewController(parent)
{
    setLayoutName(u"MainCouponCtrl"_qs);
}

PhoneButton *MainCouponCtrl::tabButton(int tag) const
{
    // Tags 1 and 2 map to slots 0 and 1, and any other tag gives null.
    return tag == PointCardTab || tag == CouponTab ? m_tabButtons.at(tag - 1).data() : nullptr;
}

void MainCouponCtrl::viewDidLoad()
{
    PagedTableViewController::viewDidLoad();
    setTitle(Texts::get(u"coupon"_qs));

    m_refreshButton = setRightBarButton(u"refreshButton"_qs, u"refrash"_qs, u"refresh"_qs);
    connect(m_refreshButton, &PhoneButton::clicked, this, &MainCouponCtrl::setDefault);

    const QString titles[] = {Texts::get(u"pointCard"_qs), Texts::get(u"coupons"_qs)};
    // The selected tab is the disabled button.
    const StretchableImage chosen{Images::named(u"sub_tab_btn003_p.png"_qs), 0, 0};
    // Found before the table holds rows, whose subviews carry tags too.
    for (int tag : {PointCardTab, CouponTab}) {
        // A missing button leaves its slot null, and tabButton then returns null for that tag.
        PhoneButton *button = Views::withTag<PhoneButton>(view(), tag);
        m_tabButtons.at(tag - 1) = button;
        if (!button)
            continue;
        UILabelStyle::TagButtonText(button, titles[tag - 1]);
        button->setBackgroundImage(chosen, PhoneButton::Highlighted);
        button->setBackgroundImage(chosen, PhoneButton::Disabled);
        connect(button, &PhoneButton::pressed, this, [this, button] { btnTouchDown(button); });
    }

    m_comingSoonView = new ComingSoonView(u"release_002.png"_qs, view());
    m_comingSoonView->move(ComingSoonOrigin);
    m_comingSoonView->hide();

    setTableView(view()->findChild<TableView *>(u"tView"_qs));
    installLoadMoreFooter();
    // The coupon tab is selected first, which fetches its first page.
    btnTouchDown(tabButton(CouponTab));
}

void MainCouponCtrl::viewWillAppear(bool animated)
{
    PagedTableViewController::viewWillAppear(animated);
    // The observer is added on each appear and removed on disappear, so a "refresh" notification
    // reaches only a visible screen.
    m_refreshObserver = NotificationCenter::defaultCenter().addObserver(this, u"refresh"_qs, [this] { setDefault(); });
}

void MainCouponCtrl::viewWillDisappear(bool animated)
{
    PagedTableViewController::viewWillDisappear(animated);
    disconnect(m_refreshObserver);
}

void MainCouponCtrl::btnTouchDown(PhoneButton *sender)
{
    // A null sender keeps the current tab. Any tag other than PointCardTab falls to CouponTab, so
    // m_btnTag stays a valid index into m_lists.
    if (sender)
        m_btnTag = Views::tag(sender) == PointCardTab ? PointCardTab : CouponTab;
    for (int tag : {PointCardTab, CouponTab}) {
        if (PhoneButton *button = tabButton(tag))
            button->setEnabled(tag != m_btnTag);
    }
    TableView *table = tableView();
    if (table) {
        table->reloadData();
        table->scrollToTop(false);
    }
    const bool coupons = m_btnTag == CouponTab;
    if (m_refreshButton)
        m_refreshButton->setEnabled(coupons);
    if (m_comingSoonView)
        m_comingSoonView->setVisible(!coupons);
    if (table)
        table->setVisible(coupons);
    // The point card tab never fetches, so its list stays empty.
    if (!coupons)
        return;
    // The stored flag is used again, because each tab keeps its own paging state.
    setCanLoadMore(selected().moreData);
    if (selected().rows.isEmpty())
        loadData();
}

void MainCouponCtrl::setDefault()
{
    TabList &list = selected();
    list.window.reset();
    // The rows shown stay until an answer arrives, and pageAnswered then clears them.
    list.replaceOnAnswer = true;
    // Until the first page is in, a later page would land before it.
    setCanLoadMore(false);
    loadData();
}

void MainCouponCtrl::loadData()
{
    // The tab is captured so that the answer goes to the list that asked, even if the member has
    // switched tabs meanwhile.
    const int tab = m_btnTag;
    TabList &list = selected();
    const PageWindow::Request request = nextPageRequest(list.window);
    QPointer<MainCouponCtrl> self(this);
    InnerRequest::getNearbyStoreEventsByCompany(
        tab == CouponTab ? CouponEvents : PointCardEvents, request.startIndex, request.endIndex,
        [self, tab, request](bool ok, std::optional<QList<Event>> events) {
            if (self)
                self->pageAnswered(tab, request, ok, std::move(events));
        });
}

void MainCouponCtrl::showPage(const QList<Event> &events)
{
    PageWindow::Request request;
    // The request carries the selected list's current generation, as an answer to the latest
    // request would.
    request.generation = selected().window.generation();
    pageAnswered(m_btnTag, request, true, events);
}

void MainCouponCtrl::pageAnswered(int tab, const PageWindow::Request &request, bool ok,
                                  std::optional<QList<Event>> page)
{
    TabList &list = m_lists.at(tab - 1);
    // A page asked for before a refresh would pile stale rows onto the new list.
    if (!endPageRequest(list.window, request))
        return;
    // std::exchange reads and clears the flag in one step, so only the first accepted answer after
    // a refresh clears the old rows.
    if (std::exchange(list.replaceOnAnswer, false))
        list.rows.clear();
    // The other tab's list is kept quietly for when it is chosen.
    list.moreData = finishPage(list.rows, ok, std::move(page), tab == m_btnTag).canLoadMore;
}

int MainCouponCtrl::numberOfSections(TableView *)
{
    return 1;
}

int MainCouponCtrl::numberOfRows(TableView *, int)
{
    return int(selected().rows.size());
}

TableViewCell *MainCouponCtrl::cellForRow(TableView *table, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<CellCoupon *>(table->dequeueReusableCell(u"CellCoupon"_qs));
    if (!cell)
        cell = new CellCoupon;
    const QList<Event> &rows = selected().rows;
    // The row is bounds-checked, so a stale index gets an empty cell instead of a crash.
    if (indexPath.row >= 0 && indexPath.row < rows.size())
        cell->setCellValue(rows.at(indexPath.row));
    return cell;
}

int MainCouponCtrl::heightForRow(TableView *, const IndexPath &)
{
    return rowHeight();
}

void MainCouponCtrl::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, false);
    const QList<Event> &rows = selected().rows;
    NavigationController *nav = navigationController();
    // Only coupon rows open a detail screen, and only while a navigation controller holds this
    // screen.
    if (m_btnTag != CouponTab || !nav || indexPath.row < 0 || indexPath.row >= rows.size())
        return;
    auto *screen = new CouponDetailCtrl;
    screen->setMCoupon(Event::caseToMemberCoupons(rows.at(indexPath.row)));
    nav->pushViewController(screen, true);
}
