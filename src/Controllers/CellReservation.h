#pragma once

#include "Reservation.h"
#include "TableView.h"

// A reservation row: a ribbon (bright while the appointment is ahead), the
// store's name and the appointment.
class CellReservation : public TableViewCell
{
    Q_OBJECT
public:
    // Filled from the layout "CellReservation".
    explicit CellReservation(QWidget *parent = nullptr);

    void setCellValue(const Reservation &reservation, qint64 nowMs);
};
