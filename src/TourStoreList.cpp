/*
 * Shows the sample stores as a table on a styled background, taken from TourData when the screen
 * is constructed. Each store fills one CellStore row 80 points high, and the tab bar stays visible
 * when the screen is pushed.
 */
#include "TourStoreList.h"

#include "CellStore.h"
#include "StyledViews.h"
#include "Texts.h"
#include "TourData.h"
#include "Views.h"

TourStoreList::TourStoreList(QObject *parent) : STableViewController(parent), m_stores(TourData::stores())
{
    setHidesBottomBarWhenPushed(false);
}

void TourStoreList::viewDidLoad()
{
    STableViewController::viewDidLoad();
    setTitle(Texts::get(u"home"_qs));
    // The background is created before the table, so the table, as the later sibling, draws above
    // it.
    auto *background = new MainUIView(view());
    Views::fillParent(background);
    auto *table = new TableView(view());
    Views::fillParent(table);
    setTableView(table);
    table->reloadData();
}

int TourStoreList::numberOfRows(TableView *, int)
{
    return int(m_stores.size());
}

int TourStoreList::heightForRow(TableView *, const IndexPath &)
{
    return 80;
}

TableViewCell *TourStoreList::cellForRow(TableView *table, const IndexPath &indexPath)
{
    // Reuses a waiting cell under the CellStore identifier when the table has one, and makes a new
    // cell otherwise.
    auto *cell = qobject_cast<CellStore *>(table->dequeueReusableCell(u"CellStore"_qs));
    if (!cell)
        cell = new CellStore;
    cell->setCellValue(m_stores.value(indexPath.row));
    return cell;
}
