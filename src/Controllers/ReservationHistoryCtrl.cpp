/*
 * Lists the member's reservations in a table that fills the view, acting as its data source.
 * viewDidLoad shows the list InnerRequest::reservationHistory returns at once, then replaces it
 * when the callback brings the service's list. Tapping a row pushes a ReservationViewCtrl for that
 * record.
 */
#include "ReservationHistoryCtrl.h"

#include "CellReservation.h"
#include "Clock.h"
#include "InnerRequest.h"
#include "NavigationController.h"
#include "ReservationViewCtrl.h"
#include "Texts.h"
#include "UserMgr.h"
#include "Views.h"

namespace {
constexpr int RowHeight = 60;
}

ReservationHistoryCtrl::ReservationHistoryCtrl(QObject *parent) : MainCtrl(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void ReservationHistoryCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    setTitle(Texts::get(u"myBookings"_qs));
    m_tView = new TableView(view());
    m_tView->setObjectName(u"tView"_qs);
    Views::fillParent(m_tView);
    m_tView->setDataSource(this);
    m_tView->show();

    QPointer<ReservationHistoryCtrl> self(this);
    // A failed request brings no answer: the phone's list stays, silently.
    m_historyData = InnerRequest::reservationHistory(UserMgr::getMemberId(), [self](QList<Reservation> history) {
        if (!self)
            return;
        self->m_historyData = history;
        if (self->m_tView)
            self->m_tView->reloadData();
        // The empty notice is shown only for the service's answer, not for the immediate list.
        if (history.isEmpty())
            self->showToast(Texts::get(u"noData"_qs));
        Q_EMIT self->historyLoaded();
    });
    m_tView->reloadData();
}

int ReservationHistoryCtrl::numberOfRows(TableView *, int)
{
    return int(m_historyData.size());
}

TableViewCell *ReservationHistoryCtrl::cellForRow(TableView *table, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<CellReservation *>(table->dequeueReusableCell(u"CellReservation"_qs));
    if (!cell)
        cell = new CellReservation;
    // Rows beyond the current list get an unfilled cell.
    if (indexPath.row < m_historyData.size())
        cell->setCellValue(m_historyData.at(indexPath.row), Clock::nowMs());
    return cell;
}

int ReservationHistoryCtrl::heightForRow(TableView *, const IndexPath &)
{
    return RowHeight;
}

void ReservationHistoryCtrl::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, false);
    NavigationController *nav = navigationController();
    // A row past the list, or no navigation controller, opens nothing.
    if (!nav || indexPath.row >= m_historyData.size())
        return;
    auto *reservationView = new ReservationViewCtrl;
    reservationView->setReservation(m_historyData.at(indexPath.row));
    nav->pushViewController(reservationView, true);
}
