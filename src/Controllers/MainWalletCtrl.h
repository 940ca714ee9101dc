#pragma once

#include "MainCtrl.h"
#include "MemberCoupons.h"
#include "PointCard.h"
#include "PointCardPages.h"
#include "Store.h"
#include "TableView.h"

#include <QList>
#include <QPointer>

#include <array>
#include <functional>

#include "PhoneButton.h"
#include "PhoneLabel.h"

// The "wallet" tab's root: the member's point cards, favourite stores and
// coupons, one list at a time, chosen by the three tab buttons.
class MainWalletCtrl : public MainCtrl, public TableViewDataSource
{
    Q_OBJECT
public:
    enum Tab { PointCardTab = 1, StoreTab = 2, CouponTab = 3 };

    explicit MainWalletCtrl(QObject *parent = nullptr);

    // The selected list; shared by every wallet of the process, so a wallet
    // built again shows the list chosen last.
    static int btnTag();
    static void setBtnTag(int tag);

    // Selects the sender's list (none: the selected one) and loads it: the
    // local records at once, the refreshed ones when the answer arrives.
    void btnTouchDown(PhoneButton *sender);

    // Every card of the list, read in full when asked for (the screen itself
    // reads only the rows it shows).
    const QList<PointCard> &pointCardData() const { return m_pointCards.all(); }
    const QList<Store> &favorStoreData() const { return m_favorStoreData; }
    const QList<MemberCoupons> &couponData() const { return m_couponData; }

    // Made with the view.
    TableView *tView() const { return m_tView; }
    PhoneLabel *syncStatusLabel() const { return m_syncStatus; }
    PhoneLabel *emptyHintLabel() const { return m_emptyHint; }
    // What an empty list of the tab says about filling it.
    static QString emptyHintKey(int tab);
    PhoneButton *syncRetryButton() const { return m_syncRetry; }
    // The line under the tabs, as the member's synchronisation stands now.
    void showSyncStatus();
    PhoneButton *tabButton(int tag) const;

    int numberOfSections(TableView *table) override;
    int numberOfRows(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    int heightForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    template <typename T>
    std::function<void(QList<T>)> replaceOnAnswer(Tab tab, QList<T> MainWalletCtrl::*list);
    void loadPointCards();
    void answered(Tab tab, bool empty);
    void showEmptyHint();
    void tellRefusedUploads();

    PointCardPages m_pointCards;
    QList<Store> m_favorStoreData;
    QList<MemberCoupons> m_couponData;
    QPointer<TableView> m_tView;
    QPointer<PhoneLabel> m_syncStatus;
    QPointer<PhoneLabel> m_emptyHint;
    QPointer<PhoneButton> m_syncRetry;
    std::array<QPointer<PhoneButton>, 3> m_tabButtons;
};
