/*
 * Formats and calculates dates for the screens. Service times arrive as "yyyy/MM/dd HH:mm:ss" text
 * or as milliseconds, either in text or as JSON numbers, and are shown in the system locale. Week
 * numbers follow the locale's first weekday, while weekOfFirstDay and weekOfLastDay always use
 * Sunday-to-Saturday weeks.
 */
#include "Dates.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// 1 = Sunday ... 7 = Saturday.
int weekday(const QDate &date)
{
    // Qt counts Monday as 1 through Sunday as 7; % 7 + 1 turns Sunday's 7 into 1 and Saturday's 6
    // into 7.
    return date.dayOfWeek() % 7 + 1;
}

// The first day of the week that holds the date, weeks starting on firstDay.
QDate weekStart(const QDate &date, Qt::DayOfWeek firstDay)
{
    // Steps back to firstDay: a Wednesday (3) in weeks that start on Monday (1) goes back (3 - 1 +
    // 7) % 7 = 2 days.
    return date.addDays(-((date.dayOfWeek() - int(firstDay) + 7) % 7));
}

// The first day of week 1 of the year: the first week with at least
// minimumDays days in that year.
QDate firstWeekStart(int year, Qt::DayOfWeek firstDay, int minimumDays)
{
    const QDate januaryFirst(year, 1, 1);
    const QDate start = weekStart(januaryFirst, firstDay);
    // Counts that week's days inside the year. If January 1 is a Thursday and weeks start on
    // Monday, start is three days earlier and 4 days count, which meets a minimumDays of 4; a
    // Friday leaves 3, so week 1 begins the next Monday.
    const qint64 daysInYear = 7 - start.daysTo(januaryFirst);
    return daysInYear >= minimumDays ? start : start.addDays(7);
}

bool isMillisecondsText(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,19}$"));
    return digits.match(text).hasMatch();
}

// Text that is neither the service layout nor a plain millisecond number yields nullopt, and so
// does a field of any other kind; milliseconds are cut to whole seconds.
std::optional<QString> sideText(const Field &side, const QString &format)
{
    QDateTime date;
    if (side.isText()) {
        const std::optional<QDateTime> parsed = Dates::dateFromString(side.text());
        if (parsed) {
            date = *parsed;
        } else if (isMillisecondsText(side.text())) {
            // Records read back from the local store hold their times as decimal texts.
            date = QDateTime::fromSecsSinceEpoch(side.toId() / 1000);
        } else {
            return std::nullopt;
        }
    } else if (side.json().isDouble()) {
        date = QDateTime::fromSecsSinceEpoch(side.toId() / 1000);
    }
    if (!date.isValid())
        return std::nullopt;
    return Dates::dateFormat(date, format);
}

} // namespace

QString Dates::dateTimeFormat(qint64 seconds, const QString &format)
{
    return dateFormat(QDateTime::fromSecsSinceEpoch(seconds), format);
}

QString Dates::dateFormat(const QDateTime &date, const QString &format)
{
    if (!date.isValid())
        return {};
    return QLocale::system().toString(date, format);
}

std::optional<QDateTime> Dates::dateFromString(const QString &text)
{
    // A machine layout from the services, so it is read with fixed digits
    // whatever the device's locale.
    const QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString Dates::getDuration(const Field &start, const Field &end)
{
    return getDuration(start, end, QStringLiteral("yyyy-MM-dd"));
}

QString Dates::getDuration(const Field &start, const Field &end, const QString &format)
{
    const std::optional<QString> startText = sideText(start, format);
    const std::optional<QString> endText = sideText(end, format);
    if (startText && endText)
        return *startText + QStringLiteral(" ~ ") + *endText;
    if (startText)
        return *startText;
    if (endText)
        return *endText;
    return {};
}

// Month and day may lie outside their ranges and roll over: (2024, 14, 1) adds 1 year and 1 month
// to January 1 and gives 2025-02-01, and day 0 gives the last day of the month before.
QDateTime Dates::dateFromYearMonthDay(int year, int month, int day)
{
    const QDate first(year, 1, 1);
    if (!first.isValid())
        return {};
    // In 64 bits and by years first: month - 1 must not overflow for any int.
    const qint64 months = qint64(month) - 1;
    const QDate date = first.addYears(int(months / 12)).addMonths(int(months % 12)).addDays(qint64(day) - 1);
    return date.isValid() ? date.startOfDay() : QDateTime();
}

int Dates::yearOfDate(const QDateTime &date)
{
    return date.date().year();
}

int Dates::monthOfDate(const QDateTime &date)
{
    return date.date().month();
}

int Dates::dayOfDate(const QDateTime &date)
{
    return date.date().day();
}

int Dates::weekWithYear(const QDateTime &date)
{
    return weekWithYear(date, QLocale::system());
}

int Dates::weekWithYear(const QDateTime &date, const QLocale &locale)
{
    const QDate day = date.date();
    if (!day.isValid())
        return 0;
    const Qt::DayOfWeek firstDay = locale.firstDayOfWeek();
    // With Monday weeks, week 1 needs four days in the new year, as in ISO 8601; any other first
    // day makes the week holding January 1 week 1.
    const int minimumDays = firstDay == Qt::Monday ? 4 : 1;
    const int year = day.year();
    // Next year's week 1 is tried first, so with Monday weeks 2024-12-30 counts as week 1 of 2025.
    // A day before this year's week 1 falls back to the previous year's weeks.
    QDate start = firstWeekStart(year + 1, firstDay, minimumDays);
    if (day < start) {
        start = firstWeekStart(year, firstDay, minimumDays);
        if (day < start)
            start = firstWeekStart(year - 1, firstDay, minimumDays);
    }
    return int(start.daysTo(day) / 7) + 1;
}

int Dates::monthOfTotalDay(const QDateTime &date)
{
    const QDate day = date.date();
    return day.isValid() ? day.daysInMonth() : 0;
}

QDateTime Dates::dateWithMonthsFromDate(int months, const QDateTime &date)
{
    return date.addMonths(months);
}

QDateTime Dates::dateWithWeeksFromDate(int weeks, const QDateTime &date)
{
    return date.addDays(qint64(weeks) * 7);
}

QDateTime Dates::dateWithDaysFromDate(int days, const QDateTime &date)
{
    return date.addDays(days);
}

QDateTime Dates::weekOfFirstDay(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    return date.addDays(1 - weekday(date.date()));
}

QDateTime Dates::weekOfLastDay(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    return date.addDays(7 - weekday(date.date()));
}
