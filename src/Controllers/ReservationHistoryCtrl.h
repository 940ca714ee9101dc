#pragma once

#include "MainCtrl.h"
#include "Reservation.h"
#include "TableView.h"

#include <QPointer>

// The member's reservations, latest appointment first: the phone's own list
// at once, then the service's once it answers.
class ReservationHistoryCtrl : public MainCtrl, public TableViewDataSource
{
    Q_OBJECT
public:
    explicit ReservationHistoryCtrl(QObject *parent = nullptr);

    const QList<Reservation> &historyData() const { return m_historyData; }
    TableView *tView() const { return m_tView; }

    int numberOfRows(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    int heightForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

Q_SIGNALS:
    // The service's list was applied.
    void historyLoaded();

protected:
    void viewDidLoad() override;

private:
    QList<Reservation> m_historyData;
    QPointer<TableView> m_tView;
};
