#include "DatePicker.h"

#include "Fonts.h"
#include "StoreTime.h"
#include "Texts.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLabel>
#include <QEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

DatePicker::DatePicker(QWidget *parent)
    : QWidget(parent), m_note(new QLabel(this)), m_calendar(new QCalendarWidget(this)),
      m_edit(new QDateTimeEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(6);
    m_note->setObjectName(QStringLiteral("timeZoneNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->hide();
    layout->addWidget(m_note);
    layout->addWidget(m_calendar, 1);
    layout->addWidget(m_edit, 0, Qt::AlignHCenter);
    resize(320, 260);
    setAutoFillBackground(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    m_calendar->installEventFilter(this);
    QFont big = m_edit->font();
    Fonts::setSize(big, 16);
    m_edit->setFont(big);
    m_edit->setMinimumWidth(200);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setCalendarPopup(false);
    // The editor holds the wall clock of m_zone (see StoreTime).
    m_edit->setTimeSpec(Qt::UTC);
    clearBounds();
    m_edit->setDateTime(wall(QDateTime::currentDateTime()));
    setMode(Mode::DateAndTime);
    // The editor holds the value and its bounds; a day chosen on the
    // calendar keeps the time, the editor clamps it into the bounds, and the
    // calendar follows every change of the value.
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate &day) {
        m_edit->setDateTime(QDateTime(day, m_edit->time(), Qt::UTC));
    });
    connect(m_edit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &value) {
        showOnCalendar();
        if (!m_settingInCode)
            Q_EMIT valueChanged(instantOf(value));
    });
}

// The editor's widest range on the wall clock. Its own defaults are local
// times: turned into UTC they would cut a day short in a time mode.
void DatePicker::clearBounds()
{
    m_settingInCode = true;
    m_edit->setDateTimeRange(QDateTime(QDate(1752, 9, 14), QTime(0, 0), Qt::UTC),
                             QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
    m_calendar->setDateRange(m_edit->minimumDate(), m_edit->maximumDate());
    m_settingInCode = false;
}

QDateTime DatePicker::wall(const QDateTime &instant) const
{
    return StoreTime::wallClock(instant, m_zone);
}

QDateTime DatePicker::instantOf(const QDateTime &wall) const
{
    return StoreTime::instant(wall, m_zone).toLocalTime();
}

QDateTime DatePicker::date() const
{
    return instantOf(m_edit->dateTime());
}

void DatePicker::setDate(const QDateTime &date)
{
    m_settingInCode = true;
    m_edit->setDateTime(wall(date));
    m_settingInCode = false;
}

void DatePicker::setMinimumDate(const QDateTime &date)
{
    m_settingInCode = true;
    m_minimum = date;
    const QDateTime bound = wall(date);
    m_edit->setMinimumDateTime(bound);
    m_calendar->setMinimumDate(bound.date());
    m_settingInCode = false;
}

QDateTime DatePicker::minimumDate() const
{
    return instantOf(m_edit->minimumDateTime());
}

void DatePicker::setMaximumDate(const QDateTime &date)
{
    m_settingInCode = true;
    m_maximum = date;
    const QDateTime bound = wall(date);
    m_edit->setMaximumDateTime(bound);
    m_calendar->setMaximumDate(bound.date());
    m_settingInCode = false;
}

void DatePicker::setTimeZone(const QTimeZone &zone)
{
    if (!zone.isValid() || zone == m_zone)
        return;
    const QDateTime value = date();
    m_zone = zone;
    // Widest bounds first, so that no step of the move clamps the value.
    clearBounds();
    if (m_maximum)
        setMaximumDate(*m_maximum);
    if (m_minimum)
        setMinimumDate(*m_minimum);
    setDate(value);
}

void DatePicker::setNote(const QString &text)
{
    const bool shown = !text.isEmpty();
    m_note->setText(text);
    if (shown != m_note->isVisibleTo(this)) {
        m_note->setVisible(shown);
        // The panel takes the picker's height when it opens.
        resize(width(), height() + (shown ? 1 : -1) * m_note->sizeHint().height());
    }
}

void DatePicker::setMode(Mode mode)
{
    m_mode = mode;
    m_calendar->setVisible(mode != Mode::Time);
    switch (mode) {
    case Mode::Date:
        m_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        break;
    case Mode::Time:
        m_edit->setDisplayFormat(QStringLiteral("HH:mm"));
        break;
    case Mode::DateAndTime:
        // The whole value, so that the editor keeps it within its bounds.
        m_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        break;
    }
}

void DatePicker::showOnCalendar()
{
    const QSignalBlocker quiet(m_calendar);
    m_calendar->setSelectedDate(m_edit->date());
}

void DatePicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_edit->setAccessibleName(accessibleName());
    m_calendar->setAccessibleName(accessibleName());
    // The month arrows are pictures: they read under their own names.
    const std::pair<const char *, const char16_t *> arrows[] = {{"qt_calendar_prevmonth", u"previousMonth"},
                                                                {"qt_calendar_nextmonth", u"nextMonth"}};
    for (const auto &[objectName, key] : arrows) {
        if (auto *arrow = m_calendar->findChild<QWidget *>(QLatin1String(objectName)))
            arrow->setAccessibleName(Texts::get(QString::fromUtf16(key)));
    }
}

// A press on a day out of bounds goes up from the day grid to the calendar,
// which gives the grid the focus: the field then ends its editing and the
// focus goes on to the form's first field. The calendar itself takes no press.
bool DatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_calendar
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseButtonDblClick)) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// The next (or previous) whole quarter hour from a value, never the value itself.
QDateTime quarterHourFrom(const QDateTime &value, int direction)
{
    constexpr qint64 Quarter = 15 * 60;
    const QDateTime minute = value.addSecs(-value.time().second()).addMSecs(-value.time().msec());
    const qint64 into = (minute.time().minute() % 15) * 60;
    if (direction > 0)
        return minute.addSecs(Quarter - into);
    return minute.addSecs(into > 0 || minute < value ? -into : -Quarter);
}

} // namespace

bool DatePicker::stepByKey(int key)
{
    const QDateTime value = m_edit->dateTime();
    QDateTime next;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int direction = key == Qt::Key_Up ? 1 : -1;
        next = m_mode == Mode::Date ? value.addDays(direction) : quarterHourFrom(value, direction);
        break;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int direction = key == Qt::Key_PageUp ? 1 : -1;
        if (m_mode == Mode::Date)
            next = value.addMonths(direction);
        else if (m_mode == Mode::Time)
            next = value.addSecs(3600 * direction);
        else
            next = value.addDays(direction);
        break;
    }
    case Qt::Key_Home:
        next = m_edit->minimumDateTime();
        break;
    default:
        return false;
    }
    // The editor keeps the value in its bounds; a change tells the listeners.
    m_edit->setDateTime(std::clamp(next, m_edit->minimumDateTime(), m_edit->maximumDateTime()));
    return true;
}
