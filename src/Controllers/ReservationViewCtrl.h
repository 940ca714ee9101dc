#pragma once

#include "MainCtrl.h"
#include "Reservation.h"

#include <QPointer>

class PhoneButton;

// One reservation, with a button that hands its details to the messaging
// application so the member can text them to the guests.
class ReservationViewCtrl : public MainCtrl
{
    Q_OBJECT
public:
    explicit ReservationViewCtrl(QObject *parent = nullptr);

    void setReservation(const Reservation &reservation) { m_reservation = reservation; }
    const Reservation &reservation() const { return m_reservation; }

    // The appointment in the pattern every reservation screen shows.
    static QString appointmentText(const Reservation &reservation);
    // True while the appointment has not passed (to the millisecond).
    static bool isAhead(const Reservation &reservation, qint64 nowMs);
    // The text message template of a purpose, by its shown text.
    static QString templateKeyFor(const QString &purpose);
    static QString smsBody(const Reservation &reservation);

    void btnClick();

    PhoneButton *sendSMSBtn() const { return m_sendSMSBtn; }

protected:
    void viewDidLoad() override;

private:
    Reservation m_reservation;
    QPointer<PhoneButton> m_sendSMSBtn;
};
