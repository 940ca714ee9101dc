/*
 * Shows one of three member lists (point cards, favourite stores, coupons) in a table this
 * controller feeds, with a synchronisation line and a retry button under the tabs. btnTouchDown
 * picks the list from a file-wide selected tab, fills it with what the request calls return at
 * once, and reloads the table. replaceOnAnswer and loadPointCards swap in refreshed records later,
 * and answered shows them only if their tab is still selected. Sync engine signals for the current
 * member update the line and, while the view is visible, raise an alert for refused uploads.
 */
#include "MainWalletCtrl.h"

#include "CellCoupon.h"
#include "CellPointCard.h"
#include "CellStore.h"
#include "CouponDetailCtrl.h"
#include "Fonts.h"
#include "Images.h"
#include "Clock.h"
#include "InnerRequest.h"
#include "MyAlertView.h"
#include "NavigationController.h"
#include "OuterRequest.h"
#include "PointCardDetailCtrl.h"
#include "SQLiteHelper.h"
#include "StoreDetailCtrl.h"
#include "Texts.h"
#include "UILabelStyle.h"
#include "UserMgr.h"
#include "Views.h"
#include "WalletSyncLine.h"

namespace {

// Starts on the point cards; every read of the current list (rows, cells, heights, hints) goes
// through this value.
int selectedTab = MainWalletCtrl::PointCardTab;

// The order the buttons are set up in; each value is also the button's view tag and, less one, its
// index in m_tabButtons and in the title list.
constexpr std::array<MainWalletCtrl::Tab, 3> Tabs{MainWalletCtrl::PointCardTab, MainWalletCtrl::StoreTab,
                                                   MainWalletCtrl::CouponTab};

// Rows are as high as their layout says; measured once per kind.
template <typename Cell>
int rowHeight()
{
    static const int height = Cell().height();
    return height;
}

// A row from the table's queue, else a new one; filled when the list has the row.
template <typename Cell, typename T>
Cell *filledRow(TableView *table, const QString &identifier, const T *record)
{
    auto *cell = qobject_cast<Cell *>(table->dequeueReusableCell(identifier));
    if (!cell)
        cell = new Cell;
    // Without a record the cell keeps whatever a reused cell showed.
    if (record)
        cell->setCellValue(*record);
    return cell;
}

template <typename T>
const T *recordAt(const QList<T> &list, int row)
{
    // A row outside the list gives nullptr, so filledRow leaves the cell unfilled.
    return row >= 0 && row < list.size() ? &list.at(row) : nullptr;
}

} // namespace

MainWalletCtrl::MainWalletCtrl(QObject *parent) : MainCtrl(parent)
{
    setLayoutName(u"MainWalletCtrl"_qs);
}

int MainWalletCtrl::btnTag()
{
    return selectedTab;
}

void MainWalletCtrl::setBtnTag(int tag)
{
    // Only stores the tab; buttons and table follow at the next btnTouchDown.
    selectedTab = tag;
}

PhoneButton *MainWalletCtrl::tabButton(int tag) const
{
    // Tags 1 to 3 map to slots 0 to 2, e.g. StoreTab (2) reads m_tabButtons[1]; any other tag
    // gives nullptr.
    return tag >= PointCardTab && tag <= CouponTab ? m_tabButtons.at(tag - 1).data() : nullptr;
}

void MainWalletCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    setTitle(Texts::get(u"myFavor"_qs));
    const QString titles[] = {Texts::get(u"pointCard"_qs), Texts::get(u"store"_qs), Texts::get(u"coupons"_qs)};
    // The selected tab is the disabled button.
    const StretchableImage selected{Images::named(u"sub_tab_btn003_p.png"_qs), 0, 0};
    // Found before the table holds rows, whose subviews carry tags too.
    for (Tab tab : Tabs) {
        PhoneButton *button = Views::withTag<PhoneButton>(view(), tab);
        // A tab without a button leaves its slot null, which tabButton then returns.
        m_tabButtons.at(tab - 1) = button;
        if (!button)
            continue;
        UILabelStyle::TagButtonText(button, titles[tab - 1]);
        button->setBackgroundImage(selected, PhoneButton::Highlighted);
        // Pressed and disabled share the picture, so a tab looks selected both while touched and
        // once chosen.
        button->setBackgroundImage(selected, PhoneButton::Disabled);
        // Press, not click, switches the list.
        connect(button, &PhoneButton::pressed, this, [this, button] { btnTouchDown(button); });
    }
    m_tView = view()->findChild<TableView *>(u"tView"_qs);
    if (m_tView)
        m_tView->setDataSource(this);

    m_emptyHint = view()->findChild<PhoneLabel *>(u"emptyHintLabel"_qs);
    if (m_emptyHint) {
        UILabelStyle::CommStyleMiddle(m_emptyHint);
        m_emptyHint->setWordWrap(true);
        m_emptyHint->setAlignment(Qt::AlignCenter);
    }
    m_syncStatus = view()->findChild<PhoneLabel *>(u"syncStatusLabel"_qs);
    m_syncRetry = view()->findChild<PhoneButton *>(u"syncRetryButton"_qs);
    if (m_syncStatus)
        UILabelStyle::CommStyleSmall(m_syncStatus);
    if (m_syncRetry) {
        UILabelStyle::ButtonText(m_syncRetry, Texts::get(u"syncRetry"_qs));
        m_syncRetry->setFont(Fonts::boldSystem(10));
        m_syncRetry->setAccessibleName(Texts::get(u"syncRetry"_qs));
        connect(m_syncRetry, &PhoneButton::pressed, this, [] {
            const qint64 memberId = UserMgr::getMemberId();
            // Refused uploads are retried first, then a sync runs for each kind in
            // SyncLedger::kKinds for the member signed in now.
            SyncEngine::shared().retryRefused(memberId);
            for (const SyncLedger::Kind kind : SyncLedger::kKinds)
                SyncEngine::shared().sync(kind, memberId);
        });
    }
    SyncEngine &engine = SyncEngine::shared();
    connect(&engine, &SyncEngine::statusChanged, this, [this](qint64 memberId) {
        // Signals for another member are ignored.
        if (memberId == UserMgr::getMemberId())
            showSyncStatus();
    });
    connect(&engine, &SyncEngine::uploadsRefused, this, [this](qint64 memberId) {
        // While hidden the alert waits: viewWillAppear calls tellRefusedUploads on return.
        if (memberId == UserMgr::getMemberId() && view()->isVisible())
            tellRefusedUploads();
    });
}

void MainWalletCtrl::showSyncStatus()
{
    const qint64 memberId = UserMgr::getMemberId();
    // A member id of zero or less counts as no member: the line and the retry button are hidden.
    const bool member = memberId > 0;
    const WalletSyncLine line = WalletSyncLine::of(SyncEngine::shared().status(memberId), Clock::nowMs());
    if (m_syncStatus) {
        m_syncStatus->setVisible(member);
        m_syncStatus->setText(line.text);
        m_syncStatus->setAccessibleName(line.text);
        // A problem line takes the warning colour, any other line the normal one.
        m_syncStatus->setTextColor(line.problem ? QColor(u"#A40000"_qs) : QColor(u"#435662"_qs));
    }
    if (m_syncRetry)
        m_syncRetry->setVisible(member && line.canRetry);
}

// Said once per refusal; the line stays until the member tries again.
void MainWalletCtrl::tellRefusedUploads()
{
    const qint64 memberId = UserMgr::getMemberId();
    // No refusals left untold: no alert.
    if (SyncLedger(SQLiteHelper::getInstance()).takeUntold(memberId) == 0)
        return;
    auto *alert = new MyAlertView(Texts::get(u"warningTitle"_qs), Texts::get(u"syncRefusedAlert"_qs));
    alert->addButtonWithTitle(Texts::get(u"ok"_qs), [](MyAlertView *, int) {});
    // Only the retry button acts; OK just closes the alert.
    alert->addButtonWithTitle(Texts::get(u"syncRetry"_qs), [memberId](MyAlertView *, int) {
        SyncEngine::shared().retryRefused(memberId);
    });
    alert->show();
}

void MainWalletCtrl::viewWillAppear(bool animated)
{
    MainCtrl::viewWillAppear(animated);
    // Changes made on a detail screen show on return.
    btnTouchDown(nullptr);
    showSyncStatus();
    tellRefusedUploads();
}

template <typename T>
std::function<void(QList<T>)> MainWalletCtrl::replaceOnAnswer(Tab tab, QList<T> MainWalletCtrl::*list)
{
    // An answer may come after the screen is gone; then there is nothing to update.
    QPointer<MainWalletCtrl> self(this);
    // Captures the tab and a pointer to the member list, so one template serves both the store and
    // the coupon tab.
    return [self, tab, list](QList<T> records) {
        if (!self)
            return;
        // The answer replaces the whole list even when another tab is selected; answered decides
        // whether it shows.
        self->*list = std::move(records);
        self->answered(tab, (self->*list).isEmpty());
    };
}

void MainWalletCtrl::btnTouchDown(PhoneButton *sender)
{
    // The button's view tag is the tab number.
    if (sender)
        selectedTab = Views::tag(sender);
    for (Tab tab : Tabs) {
        if (PhoneButton *button = tabButton(tab))
            button->setEnabled(tab != selectedTab);
    }
    switch (selectedTab) {
    case PointCardTab:
        loadPointCards();
        break;
    case StoreTab:
        // Assigned the list the call returns, so the table below reloads with it before the
        // callback replaces it.
        m_favorStoreData = OuterRequest::getMyFavorList(Field(UserMgr::getOutMemberId()),
                                                        replaceOnAnswer(StoreTab, &MainWalletCtrl::m_favorStoreData));
        break;
    case CouponTab:
        m_couponData = InnerRequest::getMemberCouponsByCompany(
            UserMgr::getMemberId(), replaceOnAnswer(CouponTab, &MainWalletCtrl::m_couponData));
        break;
    // An unknown tab loads nothing; numberOfRows then gives 0, and the hint stays hidden for lack
    // of a key.
    default:
        break;
    }
    if (m_tView)
        m_tView->reloadData();
    showEmptyHint();
}

// The local cards at once, a page at a time as rows show; the refreshed ones
// when the answer has been stored.
void MainWalletCtrl::loadPointCards()
{
    const qint64 memberId = UserMgr::getMemberId();
    // The member id is taken once and used for both resets, so the refresh reloads the same
    // member's cards.
    m_pointCards.reset(memberId);
    QPointer<MainWalletCtrl> self(this);
    InnerRequest::refreshPointCardsByCompany(memberId, [self, memberId] {
        if (!self)
            return;
        self->m_pointCards.reset(memberId);
        self->answered(PointCardTab, self->m_pointCards.isEmpty());
    });
}

void MainWalletCtrl::answered(Tab tab, bool empty)
{
    // The list of another tab is kept quietly for when it is chosen.
    if (selectedTab != tab)
        return;
    if (m_tView)
        m_tView->reloadData();
    showEmptyHint();
    // An empty answer for the shown tab also gives a short notice.
    if (empty)
        showToast(Texts::get(u"noData"_qs));
}

QString MainWalletCtrl::emptyHintKey(int tab)
{
    switch (tab) {
    case PointCardTab:
        return u"walletEmptyPointCards"_qs;
    case StoreTab:
        return u"walletEmptyStores"_qs;
    case CouponTab:
        return u"walletEmptyCoupons"_qs;
    default:
        // Unknown tabs have no key; showEmptyHint then hides the hint.
        return {};
    }
}

// An empty list says how it fills, so a new member is not left with a blank page.
void MainWalletCtrl::showEmptyHint()
{
    if (!m_emptyHint)
        return;
    // Counts the selected tab's rows through numberOfRows, e.g. the coupon tab with no coupons
    // gives 0 and its hint shows.
    const bool empty = numberOfRows(m_tView, 0) == 0;
    const QString key = emptyHintKey(selectedTab);
    m_emptyHint->setText(empty && !key.isEmpty() ? Texts::get(key) : QString());
    m_emptyHint->setVisible(empty && !key.isEmpty());
    // Raised so the hint sits above the table.
    m_emptyHint->raise();
}

int MainWalletCtrl::numberOfSections(TableView *)
{
    return 1;
}

int MainWalletCtrl::numberOfRows(TableView *, int)
{
    switch (selectedTab) {
    case PointCardTab:
        return m_pointCards.size();
    case StoreTab:
        return int(m_favorStoreData.size());
    case CouponTab:
        return int(m_couponData.size());
    default:
        return 0;
    }
}

TableViewCell *MainWalletCtrl::cellForRow(TableView *table, const IndexPath &indexPath)
{
    switch (selectedTab) {
    case PointCardTab:
        // Point cards are read by row from PointCardPages, which hands back a pointer; filledRow
        // fills the cell only when it is not null.
        return filledRow<CellPointCard>(table, u"CellPointCard"_qs, m_pointCards.at(indexPath.row));
    case StoreTab:
        return filledRow<CellStore>(table, u"CellStore"_qs, recordAt(m_favorStoreData, indexPath.row));
    case CouponTab:
        return filledRow<CellCoupon>(table, u"CellCoupon"_qs, recordAt(m_couponData, indexPath.row));
    default:
        return nullptr;
    }
}

int MainWalletCtrl::heightForRow(TableView *table, const IndexPath &indexPath)
{
    switch (selectedTab) {
    case PointCardTab:
        return rowHeight<CellPointCard>();
    case StoreTab:
        return rowHeight<CellStore>();
    case CouponTab:
        return rowHeight<CellCoupon>();
    default:
        // Any other tab falls back to the data source's own height.
        return TableViewDataSource::heightForRow(table, indexPath);
    }
}

void MainWalletCtrl::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, false);
    NavigationController *nav = navigationController();
    const int row = indexPath.row;
    // Negative rows stop here; each list below checks its own upper bound.
    if (!nav || row < 0)
        return;
    ViewController *detail = nullptr;
    // A null card on the point card tab matches no branch below, so nothing is pushed.
    const PointCard *card = selectedTab == PointCardTab ? m_pointCards.at(row) : nullptr;
    if (card) {
        auto *screen = new PointCardDetailCtrl;
        screen->setPointCard(*card);
        detail = screen;
    } else if (selectedTab == StoreTab && row < m_favorStoreData.size()) {
        detail = StoreDetailCtrl::forStore(m_favorStoreData.at(row));
    } else if (selectedTab == CouponTab && row < m_couponData.size()) {
        auto *screen = new CouponDetailCtrl;
        screen->setMCoupon(m_couponData.at(row));
        detail = screen;
    }
    if (detail)
        nav->pushViewController(detail, true);
}
