#pragma once

#include "KeyStepping.h"

#include <QDateTime>
#include <QWidget>

class QCalendarWidget;
class QDateTimeEdit;

// Chooses a date and time (or one of them), kept within its bounds: a
// month calendar for the day above a spin editor of the whole value. The editor and the calendar read under the
// picker's accessible name, as it stands when shown. By keyboard, Up/Down
// go to the next or previous quarter hour (a day in date mode), Page
// Up/Down by a day (an hour in time mode, a month in date mode), Home to
// the minimum.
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
    QDateTimeEdit *editor() const { return m_edit; }
    // Null in time mode.
    QCalendarWidget *calendar() const { return m_mode == Mode::Time ? nullptr : m_calendar; }
    bool stepByKey(int key) override;

Q_SIGNALS:
    // A change by hand; setDate in code does not emit it.
    void valueChanged(const QDateTime &date);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showOnCalendar();

    QCalendarWidget *m_calendar;
    QDateTimeEdit *m_edit;
    Mode m_mode = Mode::DateAndTime;
    bool m_settingInCode = false;
};
