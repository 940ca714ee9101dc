#pragma once

#include "KeyStepping.h"

#include <QDateTime>
#include <QTimeZone>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QDateTimeEdit;
class QLabel;

// Chooses a date and time (or one of them), kept within its bounds: a
// month calendar for the day above a spin editor of the whole value. The editor and the calendar read under the
// picker's accessible name, as it stands when shown. By keyboard, Up/Down
// go to the next or previous quarter hour (a day in date mode), Page
// Up/Down by a day (an hour in time mode, a month in date mode), Home to
// the minimum. The calendar, the editor and the keys work on the clock of
// its time zone (the device's unless set); values in and out are instants.
class DatePicker : public QWidget, public KeyStepping
{
    Q_OBJECT
public:
    enum class Mode { Date, Time, DateAndTime };

    explicit DatePicker(QWidget *parent = nullptr);

    QDateTime date() const;
    void setDate(const QDateTime &date);
    void setMinimumDate(const QDateTime &date);
    QDateTime minimumDate() const;
    void setMaximumDate(const QDateTime &date);
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    // The clock the member picks on; value and bounds keep their instants.
    void setTimeZone(const QTimeZone &zone);
    QTimeZone timeZone() const { return m_zone; }
    // A line above the calendar (hidden when empty), such as which clock it is.
    void setNote(const QString &text);
    QLabel *noteLabel() const { return m_note; }
    QDateTimeEdit *editor() const { return m_edit; }
    // Null in time mode.
    QCalendarWidget *calendar() const { return m_mode == Mode::Time ? nullptr : m_calendar; }
    bool stepByKey(int key) override;

Q_SIGNALS:
    // A change by hand; setDate in code does not emit it.
    void valueChanged(const QDateTime &date);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showOnCalendar();
    void clearBounds();
    QDateTime wall(const QDateTime &instant) const;
    QDateTime instantOf(const QDateTime &wall) const;

    QLabel *m_note;
    QCalendarWidget *m_calendar;
    QDateTimeEdit *m_edit;
    Mode m_mode = Mode::DateAndTime;
    bool m_settingInCode = false;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    // The bounds set, as instants: a new zone shows them on its clock.
    std::optional<QDateTime> m_minimum;
    std::optional<QDateTime> m_maximum;
};
