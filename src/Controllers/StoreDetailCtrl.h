#pragma once

#include "CellStore.h"
#include "Event.h"
#include "LoginCtrlDelegate.h"
#include "MainCtrl.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "Reservation.h"
#include "ScrollView.h"
#include "Store.h"

#include <QPointer>

#include <optional>

// One store: its row, address and telephone, its point card and coupon
// events, its introduction, and a bar for sharing, comments, favourites and
// reservations. The address opens a map and the telephone offers to dial.
class StoreDetailCtrl : public MainCtrl, public LoginCtrlDelegate
{
    Q_OBJECT
public:
    static constexpr int EventTop = 101;
    static constexpr int EventRowHeight = 48;
    static constexpr int EventRowViewHeight = 43;
    static constexpr int SlideMs = 400;
    enum FootTag { ShareTag = 1, CommentTag = 2, FavorTag = 3, ReservationTag = 4 };

    explicit StoreDetailCtrl(QObject *parent = nullptr);
    // The page of a store row the opener holds: shown at once, then refreshed.
    static StoreDetailCtrl *forStore(const Store &store);

    // Set by the opener before the screen is shown.
    Field storeId() const { return m_storeId; }
    void setStoreId(const Field &storeId) { m_storeId = storeId; }
    const std::optional<Store> &store() const { return m_store; }
    void setStore(const Store &store) { m_store = store; }

    const std::optional<Reservation> &reservation() const { return m_reservation; }
    const QList<Event> &salesEvent() const { return m_salesEvent; }
    const QList<Event> &couponData() const { return m_couponData; }

    // The share menu, and what its buttons do (0 text message, 1 e-mail,
    // 2 microblog, 3 cancel), with the store's name as the text.
    void btn1Click();
    void actionSheetClickedButtonAtIndex(int index);
    // The subject of a shared mail: the store's name on one line.
    static QString mailSubject(const QString &storeName);
    void btn2Click();
    void btn3Click();
    void btn4Click();
    void telBtnClick();
    void addressBtnClick();
    void toPointCardDetailCtrl(int index);
    void toCouponDetailCtrl(int index);
    void doLogin();
    // After a login asked for by the reservation button, the form opens.
    void responFinsihed(bool success) override;
    void setAddMyFavorStoreBtn();

    // Whether the store's place can be shown on a map: lat and lon both
    // above 0 (and on the globe).
    static bool hasMapPlace(const Store &store);
    // The titles the dial alert offers for a telephone text, cancel excluded.
    static QStringList dialNumbers(const QString &tel);
    // Where nothing takes "tel:" addresses: says so, the number selectable.
    static void showCannotCall(const QString &number);

    // Made with the view.
    ScrollView *sView() const { return m_sView; }
    QWidget *footView() const { return m_footView; }
    PhoneButton *footButton(int tag) const;
    CellStore *storeRow() const { return m_cell; }
    PhoneLabel *addressText() const { return m_addressText; }
    // Shown only when the store has a place on the map.
    PhoneButton *addressButton() const { return m_addressButton; }
    PhoneLabel *telText() const { return m_telText; }
    PhoneButton *telButton() const { return m_telButton; }
    QWidget *eventView() const { return m_eventView; }
    QWidget *contentView() const { return m_contentView; }

Q_SIGNALS:
    // The store answer was applied (the page stands as far as it can).
    void storeShown();
    // Both event requests answered and the event rows, if any, are placed.
    void eventsShown();
    // The reservation answer was applied and the bar shown.
    void footShown();

protected:
    void viewDidLoad() override;

private:
    void setStoreView();
    void setCellView();
    void setFootView();
    void setShareButton();
    void generateIntroView(const QString &intro);
    void doEventRequest();
    void generateEventView();
    void slide(QWidget *content, const QRect &to, std::function<void()> done = {});

    Field m_storeId;
    std::optional<Store> m_store;
    std::optional<Reservation> m_reservation;
    QList<Event> m_salesEvent;
    QList<Event> m_couponData;
    bool m_salesEventRequestFinish = false;
    bool m_couponRequestFinish = false;
    bool m_reserveAfterLogin = false;

    QPointer<ScrollView> m_sView;
    QPointer<QWidget> m_headView;
    QPointer<CellStore> m_cell;
    QPointer<PhoneLabel> m_addressText;
    QPointer<PhoneButton> m_addressButton;
    QPointer<PhoneLabel> m_telText;
    QPointer<PhoneButton> m_telButton;
    QPointer<QWidget> m_footView;
    QPointer<QWidget> m_eventView;
    QPointer<QWidget> m_contentView;
};
