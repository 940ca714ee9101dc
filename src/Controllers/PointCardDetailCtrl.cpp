/*
 * Runs the point card screen, with m_pointCard as the state every method reads and replaces.
 * viewDidLoad first swaps in the member's stored card when it has no key. It then sets up the bar
 * button, store row and scan button and requests the detail picture. When the picture arrives,
 * layoutRefresh redraws the badge, stamp grid and text row. A scan decrypts the code, checks the
 * store and makes sure a stored card exists. It then adds points, or exchanges a full card, and
 * redraws. The bar button leads to login, removal of the held card or adding a new one, the last
 * two after a confirmation.
 */
#include "PointCardDetailCtrl.h"

#include "Cipher.h"
#include "Dates.h"
#include "Event.h"
#include "Images.h"
#include "InnerRequest.h"
#include "LoadImageRequest.h"
#include "LocalChange.h"
#include "LoginCtrl.h"
#include "MyAlertView.h"
#include "NavigationController.h"
#include "NumberRule.h"
#include "PartialPointCardRow.h"
#include "PointCardUtil.h"
#include "SQLiteHelper.h"
#include "Texts.h"
#include "Tools.h"
#include "UILabelStyle.h"
#include "UserMgr.h"

namespace {

const QString kLockImage = u"store_img_b_lock.png"_qs;
const QString kGridName = u"stampGrid"_qs;

// The lock drawn into the grid, at its size in points.
QImage lockImage()
{
    const QSize size = Images::pointSize(kLockImage);
    QImage image = Images::named(kLockImage).toImage();
    // A missing image or empty point size is returned as it is.
    if (image.isNull() || size.isEmpty())
        return image;
    image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Ratio 1 makes the image's logical size equal its pixel size, the point size it was scaled
    // to.
    image.setDevicePixelRatio(1);
    return image;
}

bool isFull(const PointCard &card)
{
    // Full once the points reach or pass the total: 10 of 10 is full, and a total of 0 makes any
    // card full.
    return card.point.toInt() >= card.totalPoints.toInt();
}

std::optional<int> optionalInt(const Field &field)
{
    // An unset field becomes nullopt, so the row can tell "not given" from 0.
    return field.isSet() ? std::optional<int>(field.toInt()) : std::nullopt;
}

} // namespace

PointCardDetailCtrl::PointCardDetailCtrl(QObject *parent) : MainCtrl(parent)
{
    setLayoutName(u"PointCardDetailCtrl"_qs);
    setHidesBottomBarWhenPushed(true);
}

void PointCardDetailCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    setTitle(Texts::get(u"pointCard"_qs));

    // No key means the card is not held yet. If a stored card exists, it replaces m_pointCard
    // before anything is shown.
    if (m_pointCard.cardKey.text().isEmpty())
        findHeldCard();
    // A relative picture path is turned into a full address.
    if (!Tools::validateUrl(m_pointCard.detailPic.text()))
        m_pointCard.detailPic = Field(Event::genFullImagePath(m_pointCard.detailPic.text()));

    m_favoritesButton = setRightBarButton(u"favoritesButton"_qs, u"favorites"_qs, u"favor"_qs);
    connect(m_favoritesButton, &PhoneButton::clicked, this, &PointCardDetailCtrl::rightBtnClick);

    QWidget *root = view();
    m_cellView = root->findChild<QWidget *>(u"cellView"_qs);
    m_detailPicView = root->findChild<PhoneImageView *>(u"detailPicView"_qs);
    m_badgeImageView = root->findChild<PhoneImageView *>(u"badgeImageView"_qs);
    m_pointCardRowView = root->findChild<QWidget *>(u"pointCardRowView"_qs);
    m_dateLabel = root->findChild<PhoneLabel *>(u"dateLabel"_qs);
    m_scanButton = root->findChild<PhoneButton *>(u"scanButton"_qs);
    if (m_detailPicView)
        m_detailPicView->setContentMode(PhoneImageView::ContentMode::ScaleToFill);
    if (m_badgeImageView)
        m_badgeImageView->hide();
    if (m_scanButton) {
        UILabelStyle::ButtonText(m_scanButton, Texts::get(u"scanTitle"_qs));
        connect(m_scanButton, &PhoneButton::clicked, this, &PointCardDetailCtrl::scanQRCode);
    }

    if (m_cellView) {
        const PartialStoreRow::Record record{m_pointCard.merchantId, m_pointCard.storeId, m_pointCard.storeName,
                                            m_pointCard.enableStoreIds, m_pointCard.name, m_pointCard.picture};
        // m_store may be empty; the row then looks the store up itself.
        m_storeRow = new PartialStoreRow(this, m_cellView, m_store, record);
        connect(m_storeRow, &PartialStoreRow::storeLoaded, this, &PointCardDetailCtrl::storeLoaded);
    }

    QPointer<PointCardDetailCtrl> self(this);
    // The callback also runs when loading fails, so the grid and text appear either way.
    LoadImageRequest::getInstance().LoadImage(m_pointCard.detailPic.text(), [self](std::optional<QImage> image) {
        if (!self)
            return;
        // Without its picture the card still shows its text, points and grid.
        if (image && self->m_detailPicView)
            self->m_detailPicView->setImage(QPixmap::fromImage(*image));
        self->layoutRefresh();
        Q_EMIT self->detailPictureShown();
    });

    if (m_dateLabel)
        m_dateLabel->setText(Dates::getDuration(m_pointCard.startTime, m_pointCard.endTime));
}

bool PointCardDetailCtrl::findHeldCard()
{
    // Matched by member, event, store id and accepted store ids.
    std::optional<PointCard> held = SQLiteHelper::getInstance().getPointCardWithEventId(
        UserMgr::getMemberId(), m_pointCard.eventId, m_pointCard.storeId, m_pointCard.enableStoreIds);
    if (!held)
        return false;
    m_pointCard = *held;
    return true;
}

void PointCardDetailCtrl::layoutRefresh()
{
    if (m_badgeImageView)
        m_badgeImageView->setVisible(m_pointCard.isUsed.toInt() == 1);

    if (m_detailPicView) {
        const PointCardImage grid = PointCardUtil::genPointCardImg(
            m_detailPicView->size(), lockImage(), m_pointCard.totalPoints.toInt(), m_pointCard.point.toInt());
        // The previous grid is deleted first so redraws replace it instead of stacking.
        delete m_detailPicView->findChild<PhoneImageView *>(kGridName, Qt::FindDirectChildrenOnly);
        auto *gridView = new PhoneImageView(m_detailPicView);
        gridView->setObjectName(kGridName);
        gridView->setGeometry(grid.frame.toAlignedRect());
        gridView->setImage(QPixmap::fromImage(grid.image));
        gridView->show();
    }

    const QString detail = m_pointCard.detail.text();
    // Without a detail text, the row shows the name and brief on two lines.
    const QString text = detail.isEmpty()
        ? m_pointCard.name.text() + u'\n' + m_pointCard.brief.text()
        : detail;
    if (m_pointCardRowView) {
        // The new row takes the place of the last one rather than piling up under it.
        qDeleteAll(m_pointCardRowView->findChildren<PartialPointCardRow *>(Qt::FindDirectChildrenOnly));
        auto *row = new PartialPointCardRow(m_pointCardRowView);
        row->setValue(text, optionalInt(m_pointCard.point), optionalInt(m_pointCard.totalPoints),
                      optionalInt(m_pointCard.isUsed));
        row->move(0, 0);
        row->show();
    }
}

void PointCardDetailCtrl::scanQRCode()
{
    // A member id of 0 or less means not logged in, so the login screen is opened instead.
    if (UserMgr::getMemberId() <= 0) {
        doLogin();
        return;
    }
    // Deleted or used cards are not scanned, and a second scanner is never opened while one is up.
    if (m_pointCard.isDeleted.toInt() != 0 || m_pointCard.isUsed.toInt() != 0 || m_scanner)
        return;
    m_scanner = new QRScannerView;
    connect(m_scanner, &QRScannerView::decoded, this, &PointCardDetailCtrl::didScan);
    connect(m_scanner, &QRScannerView::cancelled, this, &PointCardDetailCtrl::didCancelScan);
    m_scanner->present(view()->window());
}

void PointCardDetailCtrl::didCancelScan()
{
    if (m_scanner)
        m_scanner->dismiss(false);
    // Cleared after dismissal so the next scan can open a new scanner.
    m_scanner = nullptr;
}

void PointCardDetailCtrl::alert(const QString &key)
{
    Tools::showMsg(Texts::get(key));
}

void PointCardDetailCtrl::didScan(const QString &result)
{
    if (m_scanner)
        m_scanner->dismiss(true);
    m_scanner = nullptr;

    // Every failure shows its message and redraws the card from m_pointCard.
    const auto fail = [this](const QString &key) {
        alert(key);
        layoutRefresh();
    };
    if (result.isEmpty())
        return fail(u"setPointFail"_qs);

    const QStringList fields = Cipher::decrypt3DES(result).split(u',');
    const qint64 memberId = UserMgr::getMemberId();
    const bool full = isFull(m_pointCard);
    // Only screened here: the operations check the payload in full.
    const int storeField = full ? 4 : 5;
    if (fields.size() <= storeField)
        return fail(u"setPointFail"_qs);
    const qint64 storeId = NumberRule::readInteger(fields.at(storeField));
    // The scanned store must be the card's store or one of its accepted stores.
    if (!PointCardUtil::isEnableStoreIds(storeId, m_pointCard.storeId, m_pointCard.enableStoreIds))
        return fail(u"disableStore"_qs);

    std::optional<PointCard> card = SQLiteHelper::getInstance().getPointCardWithCardKey(
        memberId, m_pointCard.cardKey, m_pointCard.storeId, m_pointCard.enableStoreIds);
    // No stored card for this key yet, so one is made and stored.
    if (!card)
        card = genNewPointCard();
    // No card could be stored (a full disk): there is nothing to add points to.
    if (!card)
        return fail(u"setPointFail"_qs);
    m_pointCard = *card;

    // The merchant id in decimal is passed as the package name to both operations.
    const QString packageName = QString::number(m_pointCard.merchantId.toId());
    // A refused code shown before says so: "could not" would invite trying again.
    const auto refused = [&result](const QString &key) {
        return PointCardUtil::isAcceptedCode(result) ? u"codeAlreadyUsed"_qs : key;
    };
    if (full) {
        const bool exchanged = PointCardUtil::dChangeQRCode(result, packageName, m_pointCard, memberId);
        alert(exchanged ? u"exchangePointDone"_qs : refused(u"exchangePointFail"_qs));
    } else {
        const int added = PointCardUtil::dPointQRCode(result, packageName, m_pointCard, memberId);
        // A negative count means no points were added. Otherwise the message depends on whether a
        // member is logged in.
        if (added < 0)
            alert(refused(u"setPointFail"_qs));
        else
            alert(memberId > 0 ? u"setPointDone"_qs : u"getPointDoneWithNoLogin"_qs);
    }
    layoutRefresh();
}

std::optional<PointCard> PointCardDetailCtrl::genNewPointCard()
{
    const qint64 memberId = UserMgr::getMemberId();
    const std::optional<QString> account = UserMgr::getAccount();
    const PointCard card = PointCardUtil::genEmptyPointCard(
        m_pointCard.merchantId, memberId, account ? Field(*account) : Field(), m_pointCard.eventId, m_pointCard.name,
        m_pointCard.picture, m_pointCard.detailPic, m_pointCard.startTime, m_pointCard.endTime,
        m_pointCard.storeName, m_pointCard.brief, m_pointCard.detail, m_pointCard.totalPoints.toInt(),
        m_pointCard.storeId, m_pointCard.enableStoreIds);
    // Made means stored: a card that only lives on this screen would lose its points.
    const QList<PointCard> held = SQLiteHelper::getInstance().getAllPointCard(memberId);
    // The card only counts as made if its key turns up among the member's stored cards.
    const bool stored = std::any_of(held.cbegin(), held.cend(),
                                    [&card](const PointCard &c) { return c.cardKey == card.cardKey; });
    return stored ? std::optional<PointCard>(card) : std::nullopt;
}

void PointCardDetailCtrl::rightBtnClick()
{
    if (UserMgr::getMemberId() <= 0) {
        doLogin();
        return;
    }
    // A key means the card is held, so the button removes it.
    if (!m_pointCard.cardKey.text().isEmpty()) {
        removeFromWallet();
        return;
    }
    // A stored card was found and is now in m_pointCard, so the call is repeated with it.
    if (findHeldCard()) {
        rightBtnClick();
        return;
    }
    addToWallet();
}

void PointCardDetailCtrl::removeFromWallet()
{
    QPointer<PointCardDetailCtrl> self(this);
    ask(u"removeFavorStoresEventConfirm"_qs, [self] {
        if (!self)
            return;
        // Removal only marks the card deleted and stamps the time. It is committed locally and
        // then synced.
        self->m_pointCard.isDeleted = Field(1);
        self->m_pointCard.lastUpdatedTime = Field(PointCardUtil::getNowDateTime());
        LocalChange change(UserMgr::getMemberId(), SyncLedger::Kind::PointCards);
        change.update(self->m_pointCard);
        const bool updated = change.commit();
        // The message follows the local commit. The sync's own result is ignored.
        const QString outcome = Texts::get(updated ? u"removeFavorDone"_qs : u"removeFavorFail"_qs);
        self->showLoading(Texts::get(u"deleting"_qs));
        InnerRequest::syncPointCard(UserMgr::getMemberId(), [self, updated, outcome](bool) {
            if (!self)
                return;
            self->hideLoading();
            auto *done = new MyAlertView(Texts::get(u"warningTitle"_qs), outcome);
            done->addButtonWithTitle(Texts::get(u"ok"_qs), [self, updated](MyAlertView *, int) {
                if (!self || !updated)
                    return;
                // Leaves the screen only after a successful removal, and only if this screen is
                // still on top.
                if (NavigationController *nav = self->navigationController(); nav && nav->topViewController() == self)
                    nav->popViewControllerAnimated(true);
            });
            done->show();
        });
    });
}

void PointCardDetailCtrl::addToWallet()
{
    QPointer<PointCardDetailCtrl> self(this);
    ask(u"addFavorCouponConfirm"_qs, [self] {
        if (!self)
            return;
        std::optional<PointCard> card = self->genNewPointCard();
        if (!card) {
            self->showToast(Texts::get(u"addFavorFail"_qs));
            return;
        }
        // The sync runs without a callback, so the toast appears before it ends.
        InnerRequest::syncPointCard(UserMgr::getMemberId());
        self->m_pointCard = *card;
        self->showToast(Texts::get(u"addFavorDone"_qs));
    });
}

void PointCardDetailCtrl::ask(const QString &messageKey, std::function<void()> onOk)
{
    auto *question = new MyAlertView(Texts::get(u"warningTitle"_qs), Texts::get(messageKey));
    question->addButtonWithTitle(Texts::get(u"cancel"_qs), [](MyAlertView *, int) {});
    // Cancel does nothing. onOk is moved into the "ok" button's handler.
    question->addButtonWithTitle(Texts::get(u"ok"_qs), [onOk = std::move(onOk)](MyAlertView *, int) { onOk(); });
    question->show();
}

void PointCardDetailCtrl::toStoreDetailCtrl()
{
    // Does nothing until the store row exists, that is, before the view has loaded or without a
    // cell view.
    if (m_storeRow)
        m_storeRow->openStore();
}

void PointCardDetailCtrl::doLogin()
{
    // Without a navigation stack nothing is opened.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(new LoginCtrl, true);
}
