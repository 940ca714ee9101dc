#pragma once

#include "MainCtrl.h"
#include "MemberCoupons.h"
#include "PartialStoreRow.h"
#include "PhoneButton.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "QRScannerView.h"
#include "Store.h"

#include <QPlainTextEdit>
#include <QPointer>

#include <optional>


// One member coupon: its store, number, period, picture and note. The member
// collects it into the wallet or removes it with the bar's button, and uses
// it by scanning the store's coupon code, after which the screen shows the
// used state with a stamp. Usage information replaces the coupon on request.
class CouponDetailCtrl : public MainCtrl
{
    Q_OBJECT
public:
    explicit CouponDetailCtrl(QObject *parent = nullptr);

    // Set by the opener before the screen is shown.
    const MemberCoupons &mCoupon() const { return m_coupon; }
    void setMCoupon(const MemberCoupons &coupon) { m_coupon = coupon; }
    const std::optional<Store> &store() const;
    void setStore(const Store &store) { m_store = store; }

    void collectCouponBtnClick();
    void useCouponClick();
    void showInfoBtnClick();
    void infoBackBtnClick();
    void toStoreDetailCtrl();
    void doLogin();
    void setCollectCouponBtnStatus();
    // The uses left of the member's coupon of this event, else of the shown record.
    void showUses();
    // The store id a scanned coupon code names for this coupon; 0 when refused.
    int checkBarcodeStr(const QString &scanned) const;

    // What the scanning view reports.
    void didScan(const QString &result);
    void didCancelScan();

    bool isUsedState() const { return m_usedState; }

    // Made with the view.
    CellStore *storeRow() const;
    PhoneButton *favoritesButton() const { return m_favoritesButton; }
    PhoneButton *collectButton() const { return m_collectCoupon; }
    PhoneButton *useButton() const { return m_useCoupon; }
    PhoneButton *showInfoButton() const { return m_showInfo; }
    PhoneButton *infoBackButton() const { return m_infoBack; }
    QWidget *dataView() const { return m_dataView; }
    QWidget *beforeView() const { return m_beforeView; }
    QWidget *afterView() const { return m_afterView; }
    QWidget *infoView() const { return m_infoView; }
    QWidget *commView() const { return m_commView; }
    PhoneImageView *barcodeImage() const { return m_barcodeImage; }
    PhoneImageView *stampImg() const { return m_stampImg; }
    PhoneLabel *couponTitleText() const { return m_couponTitleText; }
    PhoneLabel *couponDateText() const { return m_couponDateText; }
    PhoneLabel *noteText() const { return m_noteText; }
    PhoneLabel *usesText() const { return m_usesText; }
    QPlainTextEdit *infoContent() const { return m_infoContent; }
    // While shown.
    QRScannerView *scanner() const { return m_scanner; }

    // Where the stamp lands in the used state.
    static constexpr QRect StampFrame{38, 240, 248, 58};

Q_SIGNALS:
    // The coupon's picture arrived (or failed) and the view is final.
    void pictureShown();
    // The store row shows the store the loyalty service named.
    void storeLoaded();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    std::optional<MemberCoupons> heldCoupon() const;
    // Stores the shown record as the member's coupon; none when it could not be stored.
    std::optional<MemberCoupons> collect();
    void askToRemove(const MemberCoupons &held);
    void showUsedState();

    MemberCoupons m_coupon;
    std::optional<Store> m_store;
    bool m_usedState = false;

    QPointer<PartialStoreRow> m_storeRow;
    QPointer<PhoneButton> m_favoritesButton;
    QPointer<PhoneButton> m_collectCoupon;
    QPointer<PhoneButton> m_useCoupon;
    QPointer<PhoneButton> m_showInfo;
    QPointer<PhoneButton> m_showInfoAfter;
    QPointer<PhoneButton> m_infoBack;
    QPointer<QWidget> m_dataView;
    QPointer<QWidget> m_beforeView;
    QPointer<QWidget> m_afterView;
    QPointer<QWidget> m_infoView;
    QPointer<QWidget> m_commView;
    QPointer<QWidget> m_view1CommView;
    QPointer<QWidget> m_view3CommView;
    QPointer<PhoneImageView> m_barcodeImage;
    QPointer<PhoneImageView> m_stampImg;
    QPointer<PhoneLabel> m_couponTitleText;
    QPointer<PhoneLabel> m_couponDateText;
    QPointer<PhoneLabel> m_noteText;
    QPointer<PhoneLabel> m_usesText;
    QPointer<PhoneLabel> m_infoTitle;
    QPointer<QPlainTextEdit> m_infoContent;
    QPointer<QRScannerView> m_scanner;
};
