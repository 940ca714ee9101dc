#pragma once

#include "PagedTableViewController.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "Store.h"
#include "TextField.h"

#include <QPointer>

// Finds the group's stores by a typed keyword, page by page, as store rows
// that open the store's page.
class SearchKeywordCtrl : public PagedTableViewController
{
    Q_OBJECT
public:
    explicit SearchKeywordCtrl(QObject *parent = nullptr);

    // Set by the opener: 1 from the home tab's brand stores, 0 from nearby.
    int isVip() const { return m_isVip; }
    void setIsVip(int isVip) { m_isVip = isVip; }

    const QString &searchKeyword() const { return m_searchKeyword; }
    const QList<Store> &searchData() const { return m_searchData; }

    void searchBarSearchButtonClicked();
    void searchBarCancelButtonClicked();
    // A tap outside the field ends editing; the results stay.
    void backgroundTap();
    void loadData();

    // Made with the view.
    TextField *searchBar() const { return m_searchBar; }
    PhoneButton *searchButton() const { return m_searchButton; }
    PhoneButton *cancelButton() const { return m_cancelButton; }
    PhoneLabel *noResultsLabel() const { return m_noResultsLabel; }

    int numberOfSections(TableView *table) override;
    int numberOfRows(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    int heightForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void fetchNextPage() override { loadData(); }

private:
    void showResults(bool searchFoundNothing);

    int m_isVip = 0;
    QString m_searchKeyword;
    // A new search resets the page window; pages of an older search are dropped.
    QList<Store> m_searchData;
    QPointer<TextField> m_searchBar;
    QPointer<PhoneButton> m_searchButton;
    QPointer<PhoneButton> m_cancelButton;
    QPointer<PhoneLabel> m_noResultsLabel;
};
