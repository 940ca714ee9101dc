#include "DatePicker.h"

#include "Fonts.h"
#include "Texts.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

DatePicker::DatePicker(QWidget *parent)
    : QWidget(parent), m_calendar(new QCalendarWidget(this)), m_edit(new QDateTimeEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(m_calendar, 1);
    layout->addWidget(m_edit, 0, Qt::AlignHCenter);
    resize(320, 260);
    setAutoFillBackground(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    QFont big = m_edit->font();
    Fonts::setSize(big, 16);
    m_edit->setFont(big);
    m_edit->setMinimumWidth(200);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setCalendarPopup(false);
    m_edit->setDateTime(QDateTime::currentDateTime());
    setMode(Mode::DateAndTime);
    // The editor holds the value and its bounds; a day chosen on the
    // calendar keeps the time, the editor clamps it into the bounds, and the
    // calendar follows every change of the value.
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate &day) {
        m_edit->setDateTime(QDateTime(day, m_edit->time()));
    });
    connect(m_edit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &value) {
        showOnCalendar();
        if (!m_settingInCode)
            Q_EMIT valueChanged(value);
    });
}

QDateTime DatePicker::date() const
{
    return m_edit->dateTime();
}

void DatePicker::setDate(const QDateTime &date)
{
    m_settingInCode = true;
    m_edit->setDateTime(date);
    m_settingInCode = false;
}

void DatePicker::setMinimumDate(const QDateTime &date)
{
    m_settingInCode = true;
    m_edit->setMinimumDateTime(date);
    m_calendar->setMinimumDate(date.date());
    m_settingInCode = false;
}

QDateTime DatePicker::minimumDate() const
{
    return m_edit->minimumDateTime();
}

void DatePicker::setMaximumDate(const QDateTime &date)
{
    m_settingInCode = true;
    m_edit->setMaximumDateTime(date);
    m_calendar->setMaximumDate(date.date());
    m_settingInCode = false;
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
