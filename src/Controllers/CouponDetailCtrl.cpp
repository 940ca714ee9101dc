/*
 * Drives the coupon detail screen. viewDidLoad finds the layout's views by name, fills them from
 * m_coupon, builds the store row and starts loading the picture, so the opener must set the coupon
 * before the view loads. Whether the member holds this coupon is read from the local SQLite store
 * through heldCoupon, and the collect button, the uses line and the scan check all follow that.
 * Using the coupon goes through a scanner view whose decoded code names a store; a valid scan logs
 * a use and replaces the before view with the used view and a stamp. The info view hides either
 * state for a while, and infoBackBtnClick restores the one m_usedState records.
 */
#include "CouponDetailCtrl.h"

#include "Animations.h"
#include "CellStore.h"
#include "CouponUses.h"
#include "Dates.h"
#include "Event.h"
#include "InnerRequest.h"
#include "LoadImageRequest.h"
#include "LocalChange.h"
#include "LoginCtrl.h"
#include "MemberCouponUtil.h"
#include "MyAlertView.h"
#include "NavigationController.h"
#include "PartialPointCardPoint.h"
#include "PartialStoreRow.h"
#include "PhoneButton.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "QRScannerView.h"
#include "SQLiteHelper.h"
#include "Texts.h"
#include "UILabelStyle.h"
#include "UserMgr.h"

#include <QPlainTextEdit>
#include <QTimer>

namespace {

constexpr int StampDelayMs = 500;
constexpr int StampMoveMs = 1000;

// An absent account gives an empty Field instead of failing.
Field accountField()
{
    const std::optional<QString> account = UserMgr::getAccount();
    return account ? Field(*account) : Field();
}

template <typename T = QWidget>
T *child(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}

// Moves child into host, filling it.
void placeInto(QWidget *child, QWidget *host)
{
    // Either view may be missing from the layout; then nothing is moved.
    if (!child || !host)
        return;
    child->setParent(host);
    child->setGeometry(host->rect());
    child->show();
}

} // namespace

CouponDetailCtrl::CouponDetailCtrl(QObject *parent) : MainCtrl(parent)
{
    setLayoutName(u"CouponDetailCtrl"_qs);
    setHidesBottomBarWhenPushed(true);
}

const std::optional<Store> &CouponDetailCtrl::store() const
{
    // Once the store row exists, its store wins over the one the opener set, since the row may
    // load the store later.
    return m_storeRow ? m_storeRow->store() : m_store;
}

CellStore *CouponDetailCtrl::storeRow() const
{
    return m_storeRow ? m_storeRow->cell() : nullptr;
}

void CouponDetailCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    setTitle(Texts::get(u"coupons"_qs));

    m_favoritesButton = setRightBarButton(u"favoritesButton"_qs, u"favorites"_qs, u"favor"_qs);
    connect(m_favoritesButton, &PhoneButton::clicked, this, &CouponDetailCtrl::collectCouponBtnClick);

    QWidget *root = view();
    m_dataView = child(root, u"dataView"_qs);
    m_beforeView = child(root, u"beforeView"_qs);
    m_afterView = child(root, u"afterView"_qs);
    m_infoView = child(root, u"infoView"_qs);
    m_commView = child(root, u"commView"_qs);
    m_view1CommView = child(root, u"view1CommView"_qs);
    m_view3CommView = child(root, u"view3CommView"_qs);
    m_collectCoupon = child<PhoneButton>(root, u"collectCoupon"_qs);
    m_useCoupon = child<PhoneButton>(root, u"useCoupon"_qs);
    m_showInfo = child<PhoneButton>(root, u"showInfoButton"_qs);
    m_showInfoAfter = child<PhoneButton>(root, u"showInfoAfterButton"_qs);
    m_infoBack = child<PhoneButton>(root, u"infoBackButton"_qs);
    m_barcodeImage = child<PhoneImageView>(root, u"barcodeImage"_qs);
    m_stampImg = child<PhoneImageView>(root, u"stampImg"_qs);
    m_couponTitleText = child<PhoneLabel>(root, u"couponTitleText"_qs);
    m_couponDateText = child<PhoneLabel>(root, u"couponDateText"_qs);
    m_noteText = child<PhoneLabel>(root, u"noteText"_qs);
    m_usesText = child<PhoneLabel>(root, u"usesText"_qs);
    m_infoTitle = child<PhoneLabel>(root, u"infoTitle"_qs);
    m_infoContent = child<QPlainTextEdit>(root, u"infoContent"_qs);

    // The row is built from the coupon's own fields and passes on storeLoaded once it knows its
    // store.
    if (QWidget *cellView = child(root, u"cellView"_qs)) {
        const PartialStoreRow::Record record{m_coupon.merchantId, m_coupon.storeId, m_coupon.storeName,
                                            m_coupon.enableStoreIds, m_coupon.name, m_coupon.picture};
        m_storeRow = new PartialStoreRow(this, cellView, m_store, record);
        connect(m_storeRow, &PartialStoreRow::storeLoaded, this, &CouponDetailCtrl::storeLoaded);
    }

    if (m_useCoupon) {
        UILabelStyle::ButtonTextByMiddleSize(m_useCoupon, Texts::get(u"couponUse"_qs));
        connect(m_useCoupon, &PhoneButton::clicked, this, &CouponDetailCtrl::useCouponClick);
    }
    if (m_collectCoupon)
        connect(m_collectCoupon, &PhoneButton::clicked, this, &CouponDetailCtrl::collectCouponBtnClick);
    // Both info buttons, one in the before part and one in the after part, get the same title and
    // open the same info view.
    for (PhoneButton *info : {m_showInfo.data(), m_showInfoAfter.data()}) {
        if (!info)
            continue;
        info->setTitle(Texts::get(u"couponUseInfo"_qs));
        info->setTitleColor(QColor(0x2e, 0x96, 0x9d));
        connect(info, &PhoneButton::clicked, this, &CouponDetailCtrl::showInfoBtnClick);
    }
    if (m_infoBack) {
        UILabelStyle::ButtonTextByMiddleSize(m_infoBack, Texts::get(u"back"_qs));
        connect(m_infoBack, &PhoneButton::clicked, this, &CouponDetailCtrl::infoBackBtnClick);
    }
    if (m_infoTitle) {
        m_infoTitle->setText(Texts::get(u"couponUseInfo"_qs));
        UILabelStyle::CouponDetailTitle(m_infoTitle);
    }
    if (m_infoContent) {
        m_infoContent->setPlainText(m_coupon.detail.text());
        m_infoContent->setAccessibleName(Texts::get(u"couponUseInfo"_qs));
    }
    if (m_couponTitleText) {
        m_couponTitleText->setText(
            PartialPointCardPoint::formatInteger(Texts::get(u"couponNumber"_qs), m_coupon.eventId.toId()));
        UILabelStyle::CouponDetailTitle(m_couponTitleText);
    }
    if (m_couponDateText) {
        m_couponDateText->setText(Dates::getDuration(m_coupon.startTime, m_coupon.endTime));
        UILabelStyle::CouponDetailDate(m_couponDateText);
    }
    if (m_noteText) {
        m_noteText->setText(m_coupon.brief.text());
        m_noteText->setWordWrap(true);
        UILabelStyle::CouponDetailIntro(m_noteText);
    }
    if (m_usesText) {
        UILabelStyle::CouponDetailDate(m_usesText);
        m_usesText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (m_barcodeImage)
        m_barcodeImage->setContentMode(PhoneImageView::ContentMode::AspectFit);

    // The before state: the common part in its place, the other views away.
    placeInto(m_commView, m_view1CommView);
    for (QWidget *other : {m_afterView.data(), m_infoView.data()}) {
        if (other)
            other->hide();
    }

    QPointer<CouponDetailCtrl> self(this);
    // The picture loads asynchronously, and pictureShown is emitted whether or not an image
    // arrived, so anything waiting for it still gets the signal on a failure.
    LoadImageRequest::getInstance().LoadImage(
        Event::genFullImagePath(m_coupon.detailPic.text()), [self](std::optional<QImage> image) {
            if (!self)
                return;
            if (image && self->m_barcodeImage)
                self->m_barcodeImage->setImage(QPixmap::fromImage(*image));
            Q_EMIT self->pictureShown();
        });
}

void CouponDetailCtrl::viewWillAppear(bool animated)
{
    MainCtrl::viewWillAppear(animated);
    // Both run on each appearance, so the screen is correct again when it returns after the coupon
    // was collected, used or removed elsewhere.
    setCollectCouponBtnStatus();
    showUses();
}

void CouponDetailCtrl::showUses()
{
    if (!m_usesText)
        return;
    // A member who is logged out has no held coupon, so the uses come from the shown record.
    const std::optional<MemberCoupons> held = UserMgr::getMemberId() > 0 ? heldCoupon() : std::nullopt;
    const CouponUses uses = CouponUses::ofStored(held ? *held : m_coupon);
    m_usesText->setText(uses.text);
    m_usesText->setTextColor(uses.spent ? QColor(0x99, 0x99, 0x99) : QColor(0x2e, 0x96, 0x9d));
}

std::optional<MemberCoupons> CouponDetailCtrl::heldCoupon() const
{
    return SQLiteHelper::getInstance().getMemberCoupons(UserMgr::getMemberId(), m_coupon.eventId,
                                                        m_coupon.enableStoreIds);
}

void CouponDetailCtrl::setCollectCouponBtnStatus()
{
    if (!m_collectCoupon)
        return;
    // When logged out, the button keeps whatever enabled state it has, and the label below follows
    // that state.
    if (UserMgr::getMemberId() > 0)
        m_collectCoupon->setEnabled(!heldCoupon());
    UILabelStyle::ButtonTextByMiddleSize(
        m_collectCoupon, Texts::get(m_collectCoupon->isEnabled() ? u"couponCollect"_qs : u"couponUsed"_qs));
}

std::optional<MemberCoupons> CouponDetailCtrl::collect()
{
    MemberCoupons coupon = m_coupon;
    MemberCouponUtil::genEmptyMemberCoupon(coupon, UserMgr::getMemberId(), accountField());
    // Collected means stored: a coupon that only lives on this screen would lose its uses.
    const std::optional<MemberCoupons> stored = heldCoupon();
    // A stored row with a different couponKey is another coupon of the event, so it does not count
    // as collected.
    if (!stored || stored->couponKey != coupon.couponKey)
        return std::nullopt;
    return stored;
}

void CouponDetailCtrl::collectCouponBtnClick()
{
    // The one button does three jobs: logged out it leads to login, when the coupon is held it
    // asks to remove it, and otherwise it collects it.
    if (UserMgr::getMemberId() <= 0) {
        doLogin();
        return;
    }
    if (const std::optional<MemberCoupons> held = heldCoupon()) {
        askToRemove(*held);
        return;
    }
    if (!collect()) {
        showToast(Texts::get(u"addFavorFail"_qs));
        return;
    }
    // The services set the uses of a new coupon (none when the event has
    // issued all it may): the line follows their answer.
    QPointer<CouponDetailCtrl> self(this);
    InnerRequest::syncMemberCoupon(UserMgr::getMemberId(), [self](bool) {
        if (self)
            self->showUses();
    });
    // The button and the uses line update at once from the stored coupon, and showUses runs again
    // when the sync answers.
    setCollectCouponBtnStatus();
    showUses();
    showToast(Texts::get(u"addFavorDone"_qs));
}

void CouponDetailCtrl::askToRemove(const MemberCoupons &held)
{
    QPointer<CouponDetailCtrl> self(this);
    auto *question = new MyAlertView(Texts::get(u"warningTitle"_qs), Texts::get(u"removeFavorCouponConfirm"_qs));
    question->addButtonWithTitle(Texts::get(u"cancel"_qs), [](MyAlertView *, int) {});
    question->addButtonWithTitle(Texts::get(u"ok"_qs), [self, held](MyAlertView *, int) {
        if (!self)
            return;
        MemberCoupons removed = held;
        // Removal marks the held row deleted with a fresh update time and commits it through
        // LocalChange for the coupons ledger, then syncs it.
        removed.isDeleted = Field(1);
        removed.lastUpdatedTime = Field(MemberCouponUtil::getNowDateTime());
        LocalChange change(UserMgr::getMemberId(), SyncLedger::Kind::Coupons);
        change.update(removed);
        // If the local commit fails, nothing is synced and the coupon stays held.
        if (!change.commit()) {
            self->showToast(Texts::get(u"removeFavorFail"_qs));
            return;
        }
        self->showLoading(Texts::get(u"deleting"_qs));
        // The deleting indicator stays up until the sync answers, whatever the result, and the
        // confirmation follows.
        InnerRequest::syncMemberCoupon(UserMgr::getMemberId(), [self](bool) {
            if (!self)
                return;
            self->hideLoading();
            auto *done = new MyAlertView(Texts::get(u"warningTitle"_qs), Texts::get(u"removeFavorDone"_qs));
            done->addButtonWithTitle(Texts::get(u"ok"_qs), [self](MyAlertView *, int) {
                if (!self)
                    return;
                // The screen is popped only if it is still on top, so a screen pushed in the
                // meantime is not closed in its place.
                if (NavigationController *nav = self->navigationController(); nav && nav->topViewController() == self)
                    nav->popViewControllerAnimated(true);
            });
            done->show();
        });
    });
    question->show();
}

void CouponDetailCtrl::useCouponClick()
{
    if (UserMgr::getMemberId() <= 0) {
        doLogin();
        return;
    }
    // A second tap while the scanner is up is ignored; didScan and didCancelScan clear m_scanner.
    if (m_scanner)
        return;
    m_scanner = new QRScannerView;
    connect(m_scanner, &QRScannerView::decoded, this, &CouponDetailCtrl::didScan);
    connect(m_scanner, &QRScannerView::cancelled, this, &CouponDetailCtrl::didCancelScan);
    m_scanner->present(view()->window());
}

void CouponDetailCtrl::didCancelScan()
{
    if (m_scanner)
        m_scanner->dismiss(false);
    m_scanner = nullptr;
}

int CouponDetailCtrl::checkBarcodeStr(const QString &scanned) const
{
    return MemberCouponUtil::readCouponCode(scanned, m_coupon).storeId;
}

void CouponDetailCtrl::didScan(const QString &result)
{
    // The scanner is dismissed and cleared before any check, so every outcome leaves the button
    // free to open a new one.
    if (m_scanner)
        m_scanner->dismiss(true);
    m_scanner = nullptr;
    if (result.isEmpty())
        return;

    const int storeId = checkBarcodeStr(result);
    // A store id below 1 means the code was refused.
    if (storeId < 1)
        return (void)showToast(Texts::get(u"couponChangeFail"_qs));
    if (!MemberCouponUtil::isEnableStoreIds(storeId, m_coupon.enableStoreIds))
        return (void)showToast(Texts::get(u"disableStore"_qs));
    // The member's own coupon decides, with the uses still waiting to be
    // uploaded; the offer the screen was opened from knows none of them.
    std::optional<MemberCoupons> coupon = heldCoupon();
    const CouponUses uses = coupon ? CouponUses::ofStored(*coupon) : CouponUses::of(m_coupon);
    // The issue limit is checked before the use limit, so a coupon at both limits reports
    // couponIssueLimit.
    if (uses.state == CouponUses::State::IssuedOut)
        return (void)showToast(Texts::get(u"couponIssueLimit"_qs));
    if (uses.state == CouponUses::State::UsedUp)
        return (void)showToast(Texts::get(u"couponUseLimit"_qs));

    // A member who never collected the coupon collects it here, so the use is logged against a
    // stored row.
    if (!coupon)
        coupon = collect();
    // Nothing could be stored (a full disk): there is no coupon to log a use of.
    if (!coupon)
        return (void)showToast(Texts::get(u"couponChangeFail"_qs));
    // From here m_coupon is the member's stored copy, so later reads on this screen see it.
    m_coupon = *coupon;
    const qint64 memberId = UserMgr::getMemberId();
    if (!MemberCouponUtil::changeMemberCoupon(m_coupon, memberId, accountField(), storeId))
        return (void)showToast(Texts::get(u"couponChangeFail"_qs));
    // The button, the uses line and the used view all follow only a use that was logged.
    setCollectCouponBtnStatus();
    showUses();
    showUsedState();
}

void CouponDetailCtrl::showUsedState()
{
    // The flag is set first, so infoBackBtnClick restores the used view even while the stamp is
    // still moving.
    m_usedState = true;
    if (m_beforeView)
        m_beforeView->hide();
    placeInto(m_commView, m_view3CommView);
    // While the info view is open, the after view stays hidden until infoBackBtnClick shows it.
    if (m_afterView && !(m_infoView && m_infoView->isVisible()))
        m_afterView->show();
    if (!m_stampImg)
        return;
    m_stampImg->raise();
    if (!Animations::enabled()) {
        // With animations off, the stamp is placed at its final frame at once.
        m_stampImg->setGeometry(StampFrame);
        return;
    }
    // The stamp comes down from twice its size onto the coupon.
    m_stampImg->setGeometry(StampFrame.adjusted(-StampFrame.width() / 2, -StampFrame.height() / 2,
                                                StampFrame.width() / 2, StampFrame.height() / 2));
    // StampFrame is 248 by 58 at (38, 240), so the stamp starts 496 by 116 at (-86, 211), centred
    // on the same point (162, 269).
    QPointer<PhoneImageView> stamp = m_stampImg;
    // The timer is tied to the stamp and does not fire once the stamp is destroyed; the stamp
    // waits 500 ms, then moves for 1000 ms.
    QTimer::singleShot(StampDelayMs, stamp, [stamp] {
        Animations::animate(stamp, "geometry", StampFrame, StampMoveMs);
    });
}

void CouponDetailCtrl::showInfoBtnClick()
{
    // The info view replaces whichever state is showing.
    for (QWidget *state : {m_beforeView.data(), m_afterView.data()}) {
        if (state)
            state->hide();
    }
    if (m_infoView)
        m_infoView->show();
}

void CouponDetailCtrl::infoBackBtnClick()
{
    if (m_infoView)
        m_infoView->hide();
    // The state the coupon is in comes back.
    if (m_beforeView)
        m_beforeView->setVisible(!m_usedState);
    if (m_afterView)
        m_afterView->setVisible(m_usedState);
}

void CouponDetailCtrl::toStoreDetailCtrl()
{
    // Without a store row there is no store to open, and the call does nothing.
    if (m_storeRow)
        m_storeRow->openStore();
}

void CouponDetailCtrl::doLogin()
{
    // The login screen gets no delegate here, so nothing on this screen runs again after a login.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(new LoginCtrl, true);
}
