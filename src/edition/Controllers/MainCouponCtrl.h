#pragma once

#include "ComingSoonView.h"
#include "Event.h"
#include "PagedTableViewController.h"

#include <QMetaObject>
#include <QPointer>

#include <array>

class PhoneButton;

// The "coupon" tab's root: coupons on offer at stores near the member, page
// by page; its point card tab shows only a captioned coming-soon picture. Each tab
// keeps its own list and paging.
class MainCouponCtrl : public PagedTableViewController
{
    Q_OBJECT
public:
    enum Tab { PointCardTab = 1, CouponTab = 2 };

    explicit MainCouponCtrl(QObject *parent = nullptr);

    int btnTag() const { return m_btnTag; }
    void btnTouchDown(PhoneButton *sender);
    // Starts the selected tab's list afresh.
    void setDefault();
    // Asks for the next page of the selected tab.
    void loadData();
    // A page answered now for the selected tab (the screenshot tour's sample).
    void showPage(const QList<Event> &events);

    const QList<Event> &couponData() const { return m_lists.at(CouponTab - 1).rows; }
    const QList<Event> &pointCardData() const { return m_lists.at(PointCardTab - 1).rows; }
    bool couponMoreData() const { return m_lists.at(CouponTab - 1).moreData; }

    // Made with the view.
    PhoneButton *tabButton(int tag) const;
    PhoneButton *refreshButton() const { return m_refreshButton; }
    ComingSoonView *comingSoonView() const { return m_comingSoonView; }

    int numberOfSections(TableView *table) override;
    int numberOfRows(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    int heightForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void fetchNextPage() override { loadData(); }

private:
    struct TabList
    {
        PageWindow window;
        QList<Event> rows;
        // A refresh resets the window; pages of an older generation are dropped.
        bool moreData = false;
        // The rows shown stay until the first page of the new generation arrives.
        bool replaceOnAnswer = false;
    };
    TabList &selected() { return m_lists.at(m_btnTag - 1); }
    void pageAnswered(int tab, const PageWindow::Request &request, bool ok, std::optional<QList<Event>> page);

    int m_btnTag = CouponTab;
    std::array<TabList, 2> m_lists;
    std::array<QPointer<PhoneButton>, 2> m_tabButtons;
    QPointer<PhoneButton> m_refreshButton;
    QPointer<ComingSoonView> m_comingSoonView;
    QMetaObject::Connection m_refreshObserver;
};
