/*
 * Shows one store. viewDidLoad builds the head row, the address and telephone labels with buttons
 * over them, and hidden holders for the introduction and the event rows. It then sends up to three
 * requests (store info, reservation template, the member's favourites), and each callback checks
 * through a QPointer that the page still exists. The store answer fills the labels and the
 * introduction and starts two event requests; generateEventView waits for both, places the rows
 * off screen, slides the introduction down and slides the rows in. The reservation answer styles
 * the foot bar and slides it up, and storeShown, eventsShown and footShown mark the end of each
 * stage.
 */
#include "StoreDetailCtrl.h"

#include "AlertView.h"
#include "Animations.h"
#include "BaiDuMapCtrl.h"
#include "CommentListCtrl.h"
#include "CouponDetailCtrl.h"
#include "Dates.h"
#include "Images.h"
#include "InnerRequest.h"
#include "LoginCtrl.h"
#include "MyAlertView.h"
#include "NavigationController.h"
#include "NumberRule.h"
#include "OuterRequest.h"
#include "PartialDynamicContentBox.h"
#include "PartialPointCardRow.h"
#include "PointCardDetailCtrl.h"
#include "ReservationCtrl.h"
#include "SQLiteHelper.h"
#include "SinaWeiBoMgr.h"
#include "TextMessage.h"
#include "Texts.h"
#include "Tools.h"
#include "UILabelStyle.h"
#include "UrlOpener.h"
#include "UserMgr.h"
#include "Views.h"

#include <QVariantAnimation>

namespace {

// Height of the head area that holds the store row; the address and telephone frames start at y
// 80, and EventTop, 101, is 80 + 21, their bottom.
constexpr int HeadHeight = 80;
constexpr QRect AddressFrame{8, 80, 150, 21};
constexpr QRect TelFrame{162, 80, 150, 21};
constexpr int IntroX = 6;

bool isFavourite(const Field &storeId)
{
    // A store counts as a favourite when the local store table holds a record for its id; the
    // server list is not consulted here.
    return SQLiteHelper::getInstance().getMyStoreByStoreId(storeId).has_value();
}

Field outerMemberId()
{
    return Field(UserMgr::getOutMemberId());
}

bool outerMemberLoggedIn()
{
    const QString id = UserMgr::getOutMemberId();
    // A non-empty id that reads as an integer of 0 or less counts as logged out.
    return !id.isEmpty() && NumberRule::readInteger(id) > 0;
}

// The bar's light buttons carry dark titles.
void styleFootButton(PhoneButton *button, const QString &text)
{
    UILabelStyle::ButtonTextByMiddleSize(button, text);
    button->setTitleColor(QColor(0x33, 0x33, 0x33), PhoneButton::Normal);
    button->setTitleColor(QColor(0x33, 0x33, 0x33), PhoneButton::Highlighted);
    button->setTitleColor(QColor(0x99, 0x99, 0x99), PhoneButton::Disabled);
}

} // namespace

StoreDetailCtrl::StoreDetailCtrl(QObject *parent) : MainCtrl(parent)
{
    setLayoutName(u"StoreDetailCtrl"_qs);
    setHidesBottomBarWhenPushed(true);
}

StoreDetailCtrl *StoreDetailCtrl::forStore(const Store &store)
{
    auto *detail = new StoreDetailCtrl;
    detail->setStoreId(store.storeID);
    detail->setStore(store);
    return detail;
}

PhoneButton *StoreDetailCtrl::footButton(int tag) const
{
    return m_footView ? Views::withTag<PhoneButton>(m_footView, tag) : nullptr;
}

void StoreDetailCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    // The scroll view and the foot bar come from the layout named in the constructor; either may
    // be missing, and every later use checks its QPointer.
    m_sView = view()->findChild<ScrollView *>(u"sView"_qs);
    m_footView = view()->findChild<QWidget *>(u"footView"_qs);
    if (m_sView) {
        m_headView = new QWidget;
        // The head holder spans the scroll width at HeadHeight; the store row goes into it later
        // through setCellView.
        m_sView->addContentWidget(m_headView, QRect(0, 0, m_sView->width(), HeadHeight));
        m_addressText = new PhoneLabel;
        m_telText = new PhoneLabel;
        m_telButton = new PhoneButton;
        m_telButton->setObjectName(u"telButton"_qs);
        m_addressButton = new PhoneButton;
        m_addressButton->setObjectName(u"addressButton"_qs);
        // Hidden until setStoreView knows whether the store has a map place.
        m_addressButton->hide();
        for (PhoneLabel *label : {m_addressText.data(), m_telText.data()}) {
            UILabelStyle::CommStyleSmall(label);
            // A long address or several numbers shrink rather than lose their end.
            label->setMinimumFontSize(7);
            label->setAdjustsFontSizeToFitWidth(true);
        }
        m_telText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_sView->addContentWidget(m_addressText, AddressFrame);
        m_sView->addContentWidget(m_telText, TelFrame);
        // Each button covers the same frame as its label, so the text itself works as the button.
        m_sView->addContentWidget(m_telButton, TelFrame);
        m_sView->addContentWidget(m_addressButton, AddressFrame);
        connect(m_telButton, &PhoneButton::clicked, this, &StoreDetailCtrl::telBtnClick);
        connect(m_addressButton, &PhoneButton::clicked, this, &StoreDetailCtrl::addressBtnClick);
        // Owned by the page from the start: placed when their content arrives.
        m_contentView = new QWidget(m_sView);
        m_eventView = new QWidget(m_sView);
        m_contentView->hide();
        m_eventView->hide();
    }
    if (m_footView) {
        // Hidden until the reservation answer arrives; setFootView then slides it up from below.
        m_footView->hide();
        if (PhoneButton *favor = footButton(FavorTag))
            connect(favor, &PhoneButton::clicked, this, &StoreDetailCtrl::btn3Click);
        if (PhoneButton *comments = footButton(CommentTag))
            connect(comments, &PhoneButton::clicked, this, &StoreDetailCtrl::btn2Click);
        if (PhoneButton *share = footButton(ShareTag))
            connect(share, &PhoneButton::clicked, this, &StoreDetailCtrl::btn1Click);
    }

    // The favourite look is set at once from the local table and again when the member's
    // favourites list answers.
    setAddMyFavorStoreBtn();
    // Every callback below holds this QPointer and returns early when the page was deleted before
    // the answer came.
    QPointer<StoreDetailCtrl> self(this);
    if (!UserMgr::getOutMemberId().isEmpty()) {
        OuterRequest::getMyFavorList(outerMemberId(), [self](QList<Store>) {
            if (self)
                self->setAddMyFavorStoreBtn();
        });
    }
    if (m_store) {
        // The row's name stands until the service's record replaces it, and
        // stays when the service cannot be reached.
        setTitle(m_store->storeName.text());
        setCellView();
    }

    // The loading indicator covers only the store request and is hidden in its callback whether or
    // not the request succeeded.
    showLoading();
    OuterRequest::getStoreInfo(m_storeId, [self](bool ok, std::optional<Store> store) {
        if (!self)
            return;
        if (ok && store) {
            // A failed answer keeps the store passed in by forStore, so setStoreView still fills
            // the page from it; with neither, setStoreView returns at once.
            self->m_store = std::move(store);
            self->setTitle(self->m_store->storeName.text());
        }
        self->setStoreView();
        self->hideLoading();
        Q_EMIT self->storeShown();
    });
    // The reservation template decides whether the booking button works; setFootView runs on
    // success and on failure, so the bar appears after this answer either way.
    InnerRequest::enableReserved(m_storeId, [self](bool ok, std::optional<Reservation> reservation) {
        if (!self)
            return;
        if (ok && reservation)
            self->m_reservation = std::move(reservation);
        self->setFootView();
    });
}

void StoreDetailCtrl::setStoreView()
{
    if (!m_store)
        return;
    // The event requests start only from here, so they run after a store is known; a page without
    // a store skips them and emits no eventsShown.
    setCellView();
    if (m_addressText)
        m_addressText->setText(m_store->address.text());
    // Without a place the address is plain text, not a button that does nothing.
    if (m_addressButton && m_addressText) {
        // The link colour and the button's visibility both follow hasMapPlace, so they cannot
        // disagree.
        const bool onMap = hasMapPlace(*m_store);
        m_addressButton->setVisible(onMap);
        m_addressButton->setAccessibleName(Texts::get(u"showOnMap"_qs) + u' ' + m_store->address.text());
        m_addressText->setTextColor(onMap ? QColor(0x1F, 0x5F, 0xA8) : m_telText->textColor());
    }
    if (m_telText)
        m_telText->setText(m_store->tel.text());
    if (m_telButton) {
        m_telButton->setAccessibleName(Texts::get(u"dialNo"_qs) + u' ' + m_store->tel.text());
        // A telephone text of only spaces disables the button; dialNumbers would find no numbers
        // in it.
        m_telButton->setEnabled(!m_store->tel.text().trimmed().isEmpty());
    }
    generateIntroView(m_store->intro.text());
    setShareButton();
    doEventRequest();
}

void StoreDetailCtrl::setCellView()
{
    if (!m_store || !m_headView)
        return;
    if (!m_cell) {
        // Made once and then reused: later calls only refill it, so the row from forStore and the
        // service's record share one cell.
        m_cell = new CellStore(m_headView);
        m_cell->move(0, 0);
        m_cell->show();
    }
    m_cell->setCellValue(*m_store, false);
}

void StoreDetailCtrl::generateIntroView(const QString &intro)
{
    if (!m_sView || !m_contentView)
        return;
    // Earlier boxes are deleted first, so a repeated call leaves only one introduction box.
    qDeleteAll(m_contentView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    auto *box = PartialDynamicContentBox::initWithStoreDetail(Texts::get(u"storeIntro"_qs), Tools::stripTags(intro),
                                                              m_contentView);
    box->move(0, 0);
    box->show();
    // The introduction first sits at EventTop, where the event rows will go; generateEventView
    // later moves it below them.
    const QRect frame(IntroX, EventTop, box->width(), box->height());
    // A null geometry means the holder is not yet a content widget of the scroll view, so the
    // first call adds it and later calls only move it.
    if (m_sView->contentGeometry(m_contentView).isNull())
        m_sView->addContentWidget(m_contentView, frame);
    else
        m_sView->setContentGeometry(m_contentView, frame);
    // bottom() is top + height - 1, so adding 1 ends the content just below the box; e.g. a
    // 200-high box at 101 gives a height of 301.
    m_sView->setContentSize(QSize(m_sView->width(), frame.bottom() + 1));
}

void StoreDetailCtrl::doEventRequest()
{
    QPointer<StoreDetailCtrl> self(this);
    // The request with 1 fills m_salesEvent and the one with 3 fills m_couponData; the answers may
    // come in either order, and each sets its own flag before calling generateEventView, so only
    // the second call builds the rows.
    InnerRequest::salesEventsByOuterStore(1, m_storeId, [self](bool ok, std::optional<QList<Event>> events) {
        if (!self)
            return;
        // A failed request leaves its list empty but still counts as finished, so it does not hold
        // back the other list.
        if (ok && events)
            self->m_salesEvent = *events;
        self->m_salesEventRequestFinish = true;
        self->generateEventView();
    });
    InnerRequest::salesEventsByOuterStore(3, m_storeId, [self](bool ok, std::optional<QList<Event>> events) {
        if (!self)
            return;
        if (ok && events)
            self->m_couponData = *events;
        self->m_couponRequestFinish = true;
        self->generateEventView();
    });
}

void StoreDetailCtrl::generateEventView()
{
    if (!m_salesEventRequestFinish || !m_couponRequestFinish)
        return;
    const qsizetype points = m_salesEvent.size();
    const qsizetype count = points + m_couponData.size();
    // With no rows, or a missing holder, eventsShown is emitted at once and the introduction stays
    // at EventTop.
    if (count == 0 || !m_sView || !m_eventView || !m_contentView) {
        Q_EMIT eventsShown();
        return;
    }
    const int width = m_sView->width();
    const auto addRow = [this, width](int y, const QString &text, std::optional<int> total, std::optional<int> used,
                                      int tag, const QString &name, void (StoreDetailCtrl::*open)(int)) {
        auto *holder = new QWidget(m_eventView);
        holder->setGeometry(0, y, width, EventRowViewHeight);
        auto *row = new PartialPointCardRow(holder);
        // A total brings 0 as the second value; coupon rows pass none of the three counts.
        row->setValue(text, total ? std::optional<int>(0) : std::nullopt, total, used);
        row->move(0, 0);
        auto *button = new PhoneButton(m_eventView);
        // The button lies over the row holder's frame inside m_eventView and carries the index as
        // its tag, which open receives.
        button->setGeometry(holder->geometry());
        button->setProperty("tag", tag);
        button->setObjectName(name + QString::number(tag));
        // The accessible name joins the text's first line and the rest with a space instead of a
        // line break.
        button->setAccessibleName(text.section(u'\n', 0, 0) + u' ' + text.section(u'\n', 1));
        // The member function pointer lets one helper open either detail screen; the index is the
        // position within its own list, not among all rows.
        connect(button, &PhoneButton::clicked, this, [this, open, tag] { (this->*open)(tag); });
    };
    for (int i = 0; i < points; ++i) {
        const Event &event = m_salesEvent.at(i);
        const QString detail = event.detail.text();
        // An event without a detail shows its name over its brief, on two lines.
        const QString text = detail.isEmpty() ? event.name.text() + u'\n' + event.brief.text() : detail;
        addRow(i * EventRowHeight, text, event.totalPoints.toInt(), 0, i, u"pointCardEvent"_qs,
               &StoreDetailCtrl::toPointCardDetailCtrl);
    }
    for (int j = 0; j < m_couponData.size(); ++j) {
        const Event &event = m_couponData.at(j);
        const QString text = Dates::getDuration(event.startTime, event.endTime) + u'\n' + event.name.text();
        // Coupons follow the point rows: with 2 point events, coupon 0 sits at y 2 × 48 = 96 in
        // the event holder.
        addRow(int(points + j) * EventRowHeight, text, std::nullopt, std::nullopt, j, u"couponEvent"_qs,
               &StoreDetailCtrl::toCouponDetailCtrl);
    }
    // The rows come in from the left after the introduction has made room.
    const int height = int(count) * EventRowHeight;
    // The holder starts a full width to the left, at -width, so sliding it to x 0 brings it in;
    // e.g. 3 rows make it 144 high.
    m_sView->addContentWidget(m_eventView, QRect(-width, EventTop, width, height));
    QRect intro = m_sView->contentGeometry(m_contentView);
    // The introduction's target lies below all rows, at EventTop + height (e.g. 101 + 144 = 245),
    // and the content size grows to its new bottom before the slide.
    intro.moveTop(EventTop + height);
    m_sView->setContentSize(QSize(width, intro.bottom() + 1));
    QPointer<StoreDetailCtrl> self(this);
    // The slides run one after the other, introduction first, then the rows, then eventsShown, and
    // each step checks that the page still exists.
    slide(m_contentView, intro, [self, width, height] {
        if (!self)
            return;
        self->slide(self->m_eventView, QRect(0, EventTop, width, height), [self] {
            if (self)
                Q_EMIT self->eventsShown();
        });
    });
}

void StoreDetailCtrl::slide(QWidget *content, const QRect &to, std::function<void()> done)
{
    if (!m_sView || !content)
        return;
    // Without animations the end geometry is applied and done is called at once, so callers see
    // the same order either way.
    if (!Animations::enabled()) {
        m_sView->setContentGeometry(content, to);
        if (done)
            done();
        return;
    }
    // The animation is parented to the content widget, so it goes away with that widget, and
    // DeleteWhenStopped frees it when it finishes.
    auto *animation = new QVariantAnimation(content);
    animation->setDuration(SlideMs);
    animation->setStartValue(m_sView->contentGeometry(content));
    animation->setEndValue(to);
    QPointer<ScrollView> scroll = m_sView;
    // Each step writes the interpolated QRect into the scroll view's content geometry; the
    // QPointer check covers a scroll view that is gone by then.
    connect(animation, &QVariantAnimation::valueChanged, content, [scroll, content](const QVariant &value) {
        if (scroll)
            scroll->setContentGeometry(content, value.toRect());
    });
    // finished is connected with this page as context, so done is not called after the page is
    // deleted.
    if (done)
        connect(animation, &QVariantAnimation::finished, this, std::move(done));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void StoreDetailCtrl::setFootView()
{
    if (!m_footView)
        return;
    // Favourites is not in this list: setAddMyFavorStoreBtn styles that button with its own images
    // and text.
    const std::pair<int, const char16_t *> labels[] = {{ShareTag, u"share"}, {CommentTag, u"comment"},
                                                       {ReservationTag, u"order"}};
    for (const auto &[tag, key] : labels) {
        if (PhoneButton *button = footButton(tag)) {
            styleFootButton(button, Texts::get(QString::fromUtf16(key)));
            // Booking needs the store's template; sharing needs its name.
            button->setEnabled(tag == CommentTag || (tag == ReservationTag && m_reservation));
        }
    }
    // UniqueConnection keeps the reservation button from being connected twice if setFootView runs
    // again.
    if (PhoneButton *reserve = footButton(ReservationTag); reserve && m_reservation)
        connect(reserve, &PhoneButton::clicked, this, &StoreDetailCtrl::btn4Click, Qt::UniqueConnection);
    // Runs after the loop, which disables the share button, so a store with a name gets the button
    // enabled again.
    setShareButton();
    // The bar is moved down by its own height and animated back to its layout position, so it
    // slides up from below.
    const QPoint place = m_footView->pos();
    m_footView->move(place.x(), place.y() + m_footView->height());
    m_footView->show();
    QPointer<StoreDetailCtrl> self(this);
    Animations::animate(m_footView, "pos", place, SlideMs, [self] {
        if (self)
            Q_EMIT self->footShown();
    });
}

void StoreDetailCtrl::setAddMyFavorStoreBtn()
{
    PhoneButton *button = footButton(FavorTag);
    if (!button)
        return;
    const bool favourite = isFavourite(m_storeId);
    // The _n image is used for the normal state and the _p image for the pressed state of the
    // chosen look.
    const QString look = favourite ? u"sub_tab_btn005"_qs : u"sub_tab_btn003"_qs;
    button->setBackgroundImage({Images::named(look + u"_n.png"_qs), 0, 0}, PhoneButton::Normal);
    button->setBackgroundImage({Images::named(look + u"_p.png"_qs), 0, 0}, PhoneButton::Highlighted);
    styleFootButton(button, Texts::get(favourite ? u"delFavor"_qs : u"addFavor"_qs));
}

void StoreDetailCtrl::btn3Click()
{
    // Favourites need an outer member; otherwise the login screen opens, and the tap is not
    // repeated after login.
    if (!outerMemberLoggedIn()) {
        doLogin();
        return;
    }
    const Field member = outerMemberId();
    SQLiteHelper &local = SQLiteHelper::getInstance();
    // Once the server change succeeds, the favourites list is fetched again.
    const auto refreshFavourites = [member](bool ok) {
        if (ok)
            OuterRequest::getMyFavorList(member);
    };
    // The local table decides which way the tap goes: a held store is removed, otherwise the
    // current one is added, and the server is told only after the local change worked.
    if (std::optional<Store> held = local.getMyStoreByStoreId(m_storeId)) {
        const bool removed = local.deleteMyStoreByStoreId(held->storeID);
        showToast(Texts::get(removed ? u"removeFromMyFavoriteDone"_qs : u"removeFromMyFavoriteFail"_qs));
        setAddMyFavorStoreBtn();
        if (removed)
            OuterRequest::removeMyFavor(member, m_storeId, refreshFavourites);
        return;
    }
    // Without a store record nothing can be inserted, which counts as a failed add.
    const bool added = m_store && local.insertWithEntity(*m_store);
    showToast(Texts::get(added ? u"addToMyFavoriteDone"_qs : u"addToMyFavoriteFail"_qs));
    setAddMyFavorStoreBtn();
    if (added)
        OuterRequest::addToMyFavor(member, m_storeId, [refreshFavourites](bool ok, std::optional<QString>) {
            refreshFavourites(ok);
        });
}

// Only a store with a name has something to share.
void StoreDetailCtrl::setShareButton()
{
    if (PhoneButton *share = footButton(ShareTag))
        share->setEnabled(m_store && !m_store->storeName.text().trimmed().isEmpty());
}

void StoreDetailCtrl::btn1Click()
{
    auto *sheet = new ActionSheet(Texts::get(u"shareType"_qs));
    for (const char16_t *key : {u"shareToSMS", u"shareToEmail", u"shareToWeibo"})
        sheet->addButton(Texts::get(QString::fromUtf16(key)));
    sheet->setCancelButtonIndex(sheet->addButton(Texts::get(u"cancel"_qs)));
    connect(sheet, &AlertView::clicked, this,
            [this](AlertView *, int index) { actionSheetClickedButtonAtIndex(index); });
    // A cancelled sheet dismisses itself with the cancel index, without animation.
    connect(sheet, &AlertView::cancelled, sheet,
            [](AlertView *self) { self->dismissWithClickedButtonIndex(self->cancelButtonIndex(), false); });
    sheet->show();
}

QString StoreDetailCtrl::mailSubject(const QString &storeName)
{
    // A subject is one header line: line breaks in a name must not start another.
    return storeName.simplified();
}

void StoreDetailCtrl::actionSheetClickedButtonAtIndex(int index)
{
    if (!m_store)
        return;
    const QString name = m_store->storeName.text();
    switch (index) {
    case 0:
        // canSendText is checked first, so compose runs only where text messages can be sent, and
        // either failure shows the same message.
        if (!TextMessage::canSendText() || !TextMessage::compose(name))
            Tools::showMsg(Texts::get(u"deviceNoSMS"_qs));
        break;
    case 1:
        // Whether the mail is sent stays with the mail program: the member
        // hears that it opens, never that a mail went out.
        if (!UrlOpener::openWithHandler(UrlOpener::mailUrl({}, mailSubject(name), {})))
            Tools::showMsg(Texts::get(u"deviceNoMail"_qs));
        else
            showToast(Texts::get(u"mailOpened"_qs));
        break;
    case 2:
        // The microblog share gets the raw name, not the one-line form that mail uses.
        SinaWeiBoMgr::getInstance().showMsgDialog(name);
        break;
    default:
        break;
    }
}

void StoreDetailCtrl::btn2Click()
{
    if (NavigationController *nav = navigationController()) {
        // Comments need only the store id, so they open even before the store answer arrives.
        auto *comments = new CommentListCtrl;
        comments->setStoreId(m_storeId);
        nav->pushViewController(comments, true);
    }
}

bool StoreDetailCtrl::hasMapPlace(const Store &store)
{
    const double lat = store.lat.toReal();
    const double lon = store.lon.toReal();
    // Zero or negative coordinates, and values past 90 or 180, count as no place; e.g. lat 31.2,
    // lon 121.5 passes, while lat 0 fails.
    return lat > 0 && lon > 0 && lat <= 90 && lon <= 180;
}

void StoreDetailCtrl::addressBtnClick()
{
    NavigationController *nav = navigationController();
    if (!nav || !m_store || !hasMapPlace(*m_store))
        return;
    auto *map = new BaiDuMapCtrl;
    map->setLat(m_store->lat.toReal());
    map->setLon(m_store->lon.toReal());
    map->setAnnTitle(m_store->storeName.text());
    map->setAnnSubTitle(m_store->address.text());
    nav->pushViewController(map, true);
}

QStringList StoreDetailCtrl::dialNumbers(const QString &tel)
{
    QStringList numbers;
    // The text is split on single spaces, empty pieces from doubled spaces are skipped, and dashes
    // are removed; e.g. "010-1234 5678" gives "0101234" and "5678".
    for (const QString &piece : tel.split(u' ')) {
        if (!piece.isEmpty())
            numbers << QString(piece).remove(u'-');
    }
    return numbers;
}

void StoreDetailCtrl::telBtnClick()
{
    if (!m_store || m_store->tel.text().isEmpty())
        return;
    const QStringList numbers = dialNumbers(m_store->tel.text());
    auto *alert = new MyAlertView(Texts::get(u"dialNo"_qs), QString());
    // Cancel is added first, so it is button 0 and the numbers follow in their own order.
    alert->addButtonWithTitle(Texts::get(u"cancel"_qs), [](MyAlertView *, int) {});
    for (const QString &number : numbers) {
        alert->addButtonWithTitle(number, [number](MyAlertView *, int) {
            if (!UrlOpener::openWithHandler(QUrl(u"tel://"_qs + number)))
                showCannotCall(number);
        });
    }
    alert->show();
}

void StoreDetailCtrl::showCannotCall(const QString &number)
{
    // The number stays there to be copied and dialled elsewhere.
    auto *alert = new MyAlertView(Texts::get(u"warningTitle"_qs), Texts::get(u"deviceNoCall"_qs) + u'\n' + number);
    alert->setMessageSelectable(true);
    alert->addButtonWithTitle(Texts::get(u"ok"_qs), [](MyAlertView *, int) {});
    alert->setCancelButtonIndex(0);
    alert->show();
}

void StoreDetailCtrl::toPointCardDetailCtrl(int index)
{
    NavigationController *nav = navigationController();
    if (!nav || index < 0 || index >= m_salesEvent.size())
        return;
    // The converted point card gets this page's store id and name before the detail screen
    // receives it.
    PointCard card = Event::caseToPointCard(m_salesEvent.at(index));
    auto *screen = new PointCardDetailCtrl;
    if (m_store) {
        card.storeId = m_store->storeID;
        card.storeName = m_store->storeName;
        screen->setStore(*m_store);
    }
    screen->setPointCard(card);
    nav->pushViewController(screen, true);
}

void StoreDetailCtrl::toCouponDetailCtrl(int index)
{
    NavigationController *nav = navigationController();
    if (!nav || index < 0 || index >= m_couponData.size())
        return;
    MemberCoupons coupon = Event::caseToMemberCoupons(m_couponData.at(index));
    auto *screen = new CouponDetailCtrl;
    if (m_store) {
        coupon.storeId = m_store->storeID;
        coupon.storeName = m_store->storeName;
        screen->setStore(*m_store);
    }
    screen->setMCoupon(coupon);
    nav->pushViewController(screen, true);
}

void StoreDetailCtrl::btn4Click()
{
    NavigationController *nav = navigationController();
    if (!m_reservation || !nav)
        return;
    // A member id of 0 or less opens login and remembers the tap, and responFinsihed repeats it
    // after a successful login.
    if (UserMgr::getMemberId() <= 0) {
        m_reserveAfterLogin = true;
        doLogin();
        return;
    }
    Reservation reservation = *m_reservation;
    // The template is copied and filled with the store's name, address, telephone and place, so
    // the form need not load the store.
    if (m_store) {
        reservation.storeName = m_store->storeName;
        reservation.storeAddress = m_store->address;
        reservation.storeTel = m_store->tel;
        reservation.storeLat = m_store->lat;
        reservation.storeLon = m_store->lon;
    }
    auto *form = new ReservationCtrl;
    form->setReservation(reservation);
    nav->pushViewController(form, true);
}

void StoreDetailCtrl::doLogin()
{
    if (NavigationController *nav = navigationController()) {
        auto *login = new LoginCtrl;
        login->setDelegate(this);
        nav->pushViewController(login, true);
    }
}

void StoreDetailCtrl::responFinsihed(bool success)
{
    // The flag is reset whatever the result, so a failed login does not open the form after some
    // later login.
    const bool reserve = std::exchange(m_reserveAfterLogin, false);
    if (success && reserve)
        btn4Click();
}
