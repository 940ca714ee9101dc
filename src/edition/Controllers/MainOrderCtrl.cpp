/*
 * Puts a placeholder picture on the order tab; the table built beside it stays hidden, and its
 * data source reports no sections and no rows.
 */
#include "MainOrderCtrl.h"

#include "Texts.h"
#include "Views.h"

MainOrderCtrl::MainOrderCtrl(QObject *parent) : MainCtrl(parent) {}

void MainOrderCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    setTitle(Texts::get(u"order"_qs));
    m_tView = new TableView(view());
    m_tView->setObjectName(u"tView"_qs);
    Views::fillParent(m_tView);
    m_tView->setDataSource(this);
    m_tView->hide();
    // Created after the table, so as the later child of the same view it is drawn above it.
    m_comingSoon = new ComingSoonView(u"release_001.png"_qs, view());
    m_comingSoon->move(0, 0);
}

int MainOrderCtrl::numberOfSections(TableView *)
{
    return 0;
}

int MainOrderCtrl::numberOfRows(TableView *, int)
{
    return 0;
}

TableViewCell *MainOrderCtrl::cellForRow(TableView *, const IndexPath &)
{
    return nullptr;
}

void MainOrderCtrl::didSelectRow(TableView *, const IndexPath &) {}
