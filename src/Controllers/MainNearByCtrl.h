#pragma once

#include "PagedTableViewController.h"
#include "PhoneButton.h"
#include "Store.h"
#include "StoreCategoryPicker.h"
#include "TextField.h"

#include <QPointer>

// The nearby tab's root: the group's stores of a chosen category, page by
// page, nearest first, each with its distance from the member.
class MainNearByCtrl : public PagedTableViewController
{
    Q_OBJECT
public:
    explicit MainNearByCtrl(QObject *parent = nullptr);

    // Categories, then the first page (the refresh button, the "refresh"
    // notification while shown).
    void loadData();
    void setDefault();
    // Applies the picker's choice: the list starts again.
    void reLoadSubCategoryData();
    void searchBtnClick();
    void backgroundTap();

    const QList<Store> &storeData() const { return m_storeData; }
    const QList<StoreCategory> &categoryData() const;

    // Made with the view.
    TextField *selectorText() const { return m_selectorText; }
    PickerView *selectorPicker() const { return m_categoryPicker ? m_categoryPicker->picker() : nullptr; }
    PhoneButton *searchButton() const { return m_searchButton; }
    PhoneButton *refreshButton() const { return m_refreshButton; }

    int numberOfSections(TableView *table) override;
    int numberOfRows(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    int heightForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

Q_SIGNALS:
    // A page answer (or the categories' failure) was applied.
    void pageAnswered();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void fetchNextPage() override { getStoreList(); }

private:
    void getStoreList();
    void categoriesAnswered(quint64 generation, const std::optional<QList<StoreCategory>> &categories);
    void storesAnswered(const PageWindow::Request &request, bool ok, std::optional<QList<Store>> page);
    void keepListAfterFailedRefresh();

    // A reset (refresh, "refresh", another category) starts a new
    // generation of the page window: answers asked for before it are dropped.
    QList<Store> m_storeData;
    // A refresh replaces the rows with its first page, not before.
    bool m_replaceRows = false;
    QMetaObject::Connection m_refreshObserver;
    QPointer<TextField> m_selectorText;
    QPointer<StoreCategoryPicker> m_categoryPicker;
    QPointer<PhoneButton> m_searchButton;
    QPointer<PhoneButton> m_refreshButton;
};
