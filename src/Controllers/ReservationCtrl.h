#pragma once

#include "DatePicker.h"
#include "MainCtrl.h"
#include "PickerView.h"
#include "Reservation.h"

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>

class PhoneButton;
class PhoneLabel;
class TextField;

// The booking form: who books, a telephone, how many people, a private room
// or not, when, and why. The member confirms a summary; a booking the
// service accepts replaces the form with its view.
class ReservationCtrl : public MainCtrl, public PickerViewDataSource
{
    Q_OBJECT
public:
    static constexpr int MaxPeople = 20;
    // The earliest time offered, counted from the moment the form opens.
    static constexpr qint64 LeadSeconds = 1800;
    static constexpr const char16_t *TimePattern = u"yyyy-MM-dd HH:mm";

    explicit ReservationCtrl(QObject *parent = nullptr);

    // The record to fill; set before the screen is shown.
    void setReservation(const Reservation &reservation) { m_reservation = reservation; }
    const Reservation &reservation() const { return m_reservation; }

    // The eight purposes; the first asks to choose and counts as none.
    static QStringList purposeData();
    // The requestName of the member's latest appointment, or "".
    static QString getDefaultRequestName(qint64 memberId);
    // The summary the member confirms, one "label value" line per item.
    static QString summary(const Reservation &reservation, const QString &dateTimeText);
    // The picker's line naming the store's clock, when it is not the device's.
    static QString timeZoneNote(const QTimeZone &store, const QTimeZone &device, const QDateTime &at);
    // The message key of a refused or failed booking.
    static QString messageKeyForResult(qint64 result);

    void btnClick();
    void isBoxBtnTouchDown();
    void backgroundTap();

    // Made with the view.
    TextField *nameTextField() const { return m_nameTextField; }
    TextField *telTextField() const { return m_telTextField; }
    TextField *peopleTextField() const { return m_peopleTextField; }
    TextField *dateTimeTextField() const { return m_dateTimeTextField; }
    TextField *purposeTextField() const { return m_purposeTextField; }
    PhoneButton *isBoxBtn() const { return m_isBoxBtn; }
    PhoneButton *submitButton() const { return m_btn; }
    PickerView *peoplePicker() const { return m_peoplePicker; }
    PickerView *purposePicker() const { return m_purposePicker; }
    DatePicker *datePicker() const { return m_datePicker; }

    int numberOfComponents(PickerView *picker) override;
    int numberOfRows(PickerView *picker, int component) override;
    QString titleForRow(PickerView *picker, int row, int component) override;
    void didSelectRow(PickerView *picker, int row, int component) override;
    void didStepToRow(PickerView *picker, int row, int component) override;

Q_SIGNALS:
    // The service answered a confirmed booking (or gave nothing back).
    void reservationAnswered(qint64 result);

protected:
    void viewDidLoad() override;

private:
    void prepareField(TextField *field, PhoneLabel *label, const QString &caption);
    bool validate();
    void send();
    void answered(qint64 result);

    Reservation m_reservation;
    QStringList m_purposeData;
    bool m_sending = false;
    QPointer<TextField> m_nameTextField;
    QPointer<TextField> m_telTextField;
    QPointer<TextField> m_peopleTextField;
    QPointer<TextField> m_dateTimeTextField;
    QPointer<TextField> m_purposeTextField;
    QPointer<PhoneButton> m_isBoxBtn;
    QPointer<PhoneButton> m_btn;
    QPointer<PickerView> m_peoplePicker;
    QPointer<PickerView> m_purposePicker;
    QPointer<DatePicker> m_datePicker;
};
