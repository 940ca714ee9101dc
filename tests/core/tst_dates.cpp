/*
 * Tests the Dates helpers: period texts built from start and end fields given as text, numbers or
 * millisecond strings, plus parsing and formatting, dates built from out-of-range months and days,
 * month lengths, moves by months, weeks or days across clock changes, Sunday-to-Saturday week
 * bounds, and the week of the year per locale. Zone-dependent tests set the process zone through
 * TZ and tzset first. initTestCase saves the caller's TZ and cleanupTestCase puts it back, so the
 * tests leave the process zone as they found it.
 */
#include "Dates.h"

#include <QJsonArray>
#include <QTest>

#include <ctime>
#include <limits>

namespace {

// POSIX zone rules, so the cases need no time zone database.
const QByteArray kShanghai = "CST-8";
// UTC−5 in winter. Daylight time runs from the second Sunday of March (M3.2.0) to the first Sunday
// of November (M11.1.0).
const QByteArray kNewYork = "EST5EDT,M3.2.0,M11.1.0";

void useZone(const QByteArray &zone)
{
    // tzset makes the C library re-read TZ; setting the variable alone does not change the zone in
    // use.
    qputenv("TZ", zone);
    tzset();
}

// Builds a QDateTime in the current local zone, so its instant depends on the zone set by useZone.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

class TestDates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // qgetenv returns a null array when TZ is unset, which lets cleanup tell unset apart from
    // empty.
    void initTestCase() { m_savedZone = qgetenv("TZ"); }
    void cleanupTestCase()
    {
        if (m_savedZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_savedZone);
        tzset();
    }

    void periodText_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<Field>("start");
        QTest::addColumn<Field>("end");
        QTest::addColumn<QString>("expected");
        // Epoch values from `TZ=<zone> date -d '<local time>' +%s`.
        const qint64 nov8Shanghai = 1352304000000; // 2012-11-08 00:00:00 +08
        // A slashed text start and a millisecond end are each shown as a date, joined by " ~ ".
        QTest::newRow("text start, number end") << kShanghai << Field(u"2012/11/07 10:00:00"_qs)
                                                << Field(nov8Shanghai) << u"2012-11-07 ~ 2012-11-08"_qs;
        // One millisecond earlier is 23:59:59.999 on 7 November in Shanghai, so only that day
        // shows.
        QTest::newRow("end alone, a millisecond before midnight")
            << kShanghai << Field() << Field(nov8Shanghai - 1) << u"2012-11-07"_qs;
        // 2012-11-07 16:00 UTC is 11:00 EST in New York, still 7 November.
        QTest::newRow("same instant, other zone") << kNewYork << Field() << Field(nov8Shanghai)
                                                  << u"2012-11-07"_qs;
        // The fraction of a millisecond is dropped.
        QTest::newRow("number as a real") << kShanghai << Field(double(nov8Shanghai) + 0.75) << Field()
                                          << u"2012-11-08"_qs;
        // Only the slashed layout parses, and a start alone gives no text.
        QTest::newRow("start in another layout, no end")
            << kShanghai << Field(u"2012-11-07"_qs) << Field() << QString();
        // An unparsable start is dropped and the end stands alone.
        QTest::newRow("bad start text, good end")
            << kShanghai << Field(u"07/11/2012 10:00:00"_qs) << Field(nov8Shanghai) << u"2012-11-08"_qs;
        // -28800999 ms truncates to -28800 s, which is 1970-01-01 00:00 in Shanghai. Rounding down
        // instead would give 1969-12-31.
        QTest::newRow("milliseconds as stored texts")
            << kShanghai << Field(u"1352304000000"_qs) << Field(u"-28800999"_qs) << u"2012-11-08 ~ 1970-01-01"_qs;
        // A trailing non-digit makes the whole string fail.
        QTest::newRow("digits with a tail are no time")
            << kShanghai << Field(u"1352304000000x"_qs) << Field() << QString();
        QTest::newRow("neither side") << kShanghai << Field() << Field() << QString();
        QTest::newRow("a list is no date")
            << kShanghai << Field(QJsonValue(QJsonArray{1})) << Field() << QString();
        QTest::newRow("negative milliseconds cut toward zero")
            << kShanghai << Field(qint64(-28800999)) << Field() << u"1970-01-01"_qs;
    }
    void periodText()
    {
        QFETCH(QByteArray, zone);
        QFETCH(Field, start);
        QFETCH(Field, end);
        QFETCH(QString, expected);
        useZone(zone);
        QCOMPARE(Dates::getDuration(start, end), expected);
    }

    void periodTextWithFormat()
    {
        useZone(kNewYork);
        // 1352003400 is 2012-11-04 00:30 EDT, one hour before the clocks go back.
        const QString format = u"yyyy/MM/dd HH:mm"_qs;
        // The end is two real hours later: 04:30 UTC + 2 h = 06:30 UTC, which is 01:30 EST after
        // the fall-back. The text spans one wall-clock hour.
        QCOMPARE(Dates::getDuration(Field(qint64(1352003400000)), Field(qint64(1352010600000)), format),
                 u"2012/11/04 00:30 ~ 2012/11/04 01:30"_qs);
        // Seconds, not milliseconds: 05:30 UTC is 01:30 EDT, the same wall text as the end above
        // for a different instant.
        QCOMPARE(Dates::dateTimeFormat(1352003400 + 3600, format), u"2012/11/04 01:30"_qs);
    }

    void dateFromString()
    {
        useZone(kShanghai);
        const std::optional<QDateTime> date = Dates::dateFromString(u"2012/11/07 10:00:00"_qs);
        QVERIFY(date.has_value());
        // 10:00 at +08 is 02:00 UTC.
        QCOMPARE(date->toSecsSinceEpoch(), qint64(1352253600)); // 02:00 UTC
        // A date with no time, or month 13, is rejected rather than rolled over.
        QCOMPARE(Dates::dateFromString(u"2012/11/07"_qs), std::nullopt);
        QCOMPARE(Dates::dateFromString(u"2012/13/07 10:00:00"_qs), std::nullopt);
        QCOMPARE(Dates::dateFromString(QString()), std::nullopt);
        // An invalid date-time formats to an empty string.
        QCOMPARE(Dates::dateFormat(QDateTime(), u"yyyy"_qs), QString());
    }

    void dateFromYearMonthDay_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("ordinary") << 2012 << 11 << 7 << QDate(2012, 11, 7);
        QTest::newRow("leap day") << 2012 << 2 << 29 << QDate(2012, 2, 29);
        // February 2013 has 28 days, so day 30 is 2 March.
        QTest::newRow("day past month end rolls over") << 2013 << 2 << 30 << QDate(2013, 3, 2);
        QTest::newRow("day 0 is the previous month's last") << 2012 << 3 << 0 << QDate(2012, 2, 29);
        QTest::newRow("month 13 is next January") << 2012 << 13 << 1 << QDate(2013, 1, 1);
        QTest::newRow("month 0 is last December") << 2012 << 0 << 31 << QDate(2011, 12, 31);
        // 2^31 - 2 months on: 178956970 years and 6 months.
        QTest::newRow("month INT_MAX") << 2012 << std::numeric_limits<int>::max() << 1 << QDate(178958982, 7, 1);
        // -2^31 - 1 months back, with no year 0 on the way.
        QTest::newRow("month INT_MIN") << 2012 << std::numeric_limits<int>::min() << 1 << QDate(-178954960, 4, 1);
    }
    void dateFromYearMonthDay()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QDate, expected);
        useZone(kNewYork);
        const QDateTime date = Dates::dateFromYearMonthDay(year, month, day);
        QCOMPARE(date.date(), expected);
        // Dates built this way are always at local midnight.
        QCOMPARE(date.time(), QTime(0, 0));
        QCOMPARE(Dates::yearOfDate(date), expected.year());
        QCOMPARE(Dates::monthOfDate(date), expected.month());
        QCOMPARE(Dates::dayOfDate(date), expected.day());
    }

    void monthOfTotalDay_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("days");
        QTest::newRow("leap February") << QDate(2012, 2, 10) << 29;
        QTest::newRow("February") << QDate(2013, 2, 28) << 28;
        // 1900 is divisible by 100 but not by 400, so it is no leap year.
        QTest::newRow("century, not leap") << QDate(1900, 2, 1) << 28;
        QTest::newRow("400th year, leap") << QDate(2000, 2, 1) << 29;
        QTest::newRow("30-day month") << QDate(2012, 4, 30) << 30;
        QTest::newRow("December") << QDate(2012, 12, 31) << 31;
    }
    void monthOfTotalDay()
    {
        QFETCH(QDate, date);
        QFETCH(int, days);
        QCOMPARE(Dates::monthOfTotalDay(date.startOfDay()), days);
    }

    void moveByMonthsWeeksDays_data()
    {
        QTest::addColumn<QChar>("unit");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("Jan 31 + 1 month, leap year") << QChar(u'm') << 1 << local(2012, 1, 31, 9, 15)
                                                     << local(2012, 2, 29, 9, 15);
        QTest::newRow("Jan 31 + 1 month") << QChar(u'm') << 1 << local(2013, 1, 31) << local(2013, 2, 28);
        QTest::newRow("Mar 31 - 1 month") << QChar(u'm') << -1 << local(2012, 3, 31) << local(2012, 2, 29);
        // 2013 has no 29 February, so the day clamps to the 28th.
        QTest::newRow("leap day + 12 months") << QChar(u'm') << 12 << local(2012, 2, 29) << local(2013, 2, 28);
        QTest::newRow("2 weeks over the year end") << QChar(u'w') << 2 << local(2012, 12, 25, 8)
                                                   << local(2013, 1, 8, 8);
        // 7 days before 1 March 2012 crosses the 29 February of a leap year.
        QTest::newRow("-1 week") << QChar(u'w') << -1 << local(2012, 3, 1) << local(2012, 2, 23);
        // The clocks go forward on 2012-03-11: a day later is still noon.
        QTest::newRow("1 day over the spring change") << QChar(u'd') << 1 << local(2012, 3, 10, 12)
                                                      << local(2012, 3, 11, 12);
        // 2012 has 366 days, so 365 days back from 1 January 2013 lands on 2 January 2012.
        QTest::newRow("-365 days over a leap day") << QChar(u'd') << -365 << local(2013, 1, 1)
                                                   << local(2012, 1, 2);
    }
    void moveByMonthsWeeksDays()
    {
        QFETCH(QChar, unit);
        QFETCH(int, count);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, expected);
        useZone(kNewYork);
        const QDateTime moved = unit == u'm'   ? Dates::dateWithMonthsFromDate(count, from)
                                : unit == u'w' ? Dates::dateWithWeeksFromDate(count, from)
                                               : Dates::dateWithDaysFromDate(count, from);
        QCOMPARE(moved, expected);
    }

    void springChangeIsShortDay()
    {
        useZone(kNewYork);
        // date -d '2012-03-10 12:00' +%s and date -d '2012-03-11 12:00' +%s
        const QDateTime moved = Dates::dateWithDaysFromDate(1, QDateTime::fromSecsSinceEpoch(1331398800));
        QCOMPARE(moved.toSecsSinceEpoch(), qint64(1331481600));
    }

    void weekFirstAndLastDay_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("last");
        // 4 November 2012 is a Sunday, so its week runs 4–10 November, with the time of day kept.
        QTest::newRow("Sunday is its own first day") << local(2012, 11, 4, 10, 30) << local(2012, 11, 4, 10, 30)
                                                     << local(2012, 11, 10, 10, 30);
        QTest::newRow("Saturday is its own last day") << local(2012, 11, 10) << local(2012, 11, 4)
                                                      << local(2012, 11, 10);
        // 1 January 2013 is a Tuesday, so its week starts on the Sunday of the previous year.
        QTest::newRow("week over the year end") << local(2013, 1, 1, 23, 59) << local(2012, 12, 30, 23, 59)
                                                << local(2013, 1, 5, 23, 59);
        QTest::newRow("week over a leap day") << local(2012, 3, 1) << local(2012, 2, 26) << local(2012, 3, 3);
    }
    void weekFirstAndLastDay()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, last);
        useZone(kNewYork);
        QCOMPARE(Dates::weekOfFirstDay(date), first);
        QCOMPARE(Dates::weekOfLastDay(date), last);
        QCOMPARE(Dates::weekOfFirstDay(date).date().dayOfWeek(), int(Qt::Sunday));
        QCOMPARE(Dates::weekOfLastDay(date).date().dayOfWeek(), int(Qt::Saturday));
    }

    void weekOfYearSundayFirst_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("week");
        // 1 January is always in week 1; weeks begin on Sunday.
        QTest::newRow("Saturday 1 January") << QDate(2011, 1, 1) << 1;
        // 2011 began on a Saturday, so the first Sunday already starts week 2.
        QTest::newRow("the next day") << QDate(2011, 1, 2) << 2;
        QTest::newRow("last full week of 2012") << QDate(2012, 12, 29) << 52;
        // The week that holds 1 January 2013 is week 1 of that year, even for its 2012 days.
        QTest::newRow("Sunday before 1 January") << QDate(2012, 12, 30) << 1;
        // Because week 1 of 2011 was a single day, the Sunday of 25 December starts week 53.
        QTest::newRow("53rd week") << QDate(2011, 12, 25) << 53;
    }
    void weekOfYearSundayFirst()
    {
        QFETCH(QDate, date);
        QFETCH(int, week);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        // The expected weeks above assume a Sunday-first locale, so that is checked first.
        QCOMPARE(us.firstDayOfWeek(), Qt::Sunday);
        QCOMPARE(Dates::weekWithYear(date.startOfDay(), us), week);
    }

    void weekOfYearMondayFirstIsIso()
    {
        const QLocale de(QLocale::German, QLocale::Germany);
        QCOMPARE(de.firstDayOfWeek(), Qt::Monday);
        // Every day from December 2008 to January 2017 must match QDate's ISO week. The range
        // covers week 53 and year ends that fall inside week 1.
        for (QDate day(2008, 12, 1); day < QDate(2017, 2, 1); day = day.addDays(1)) {
            QCOMPARE(Dates::weekWithYear(day.startOfDay(), de), day.weekNumber());
        }
    }

private:
    QByteArray m_savedZone;
};

// No QApplication is created, because these tests use no widgets and no event loop.
QTEST_APPLESS_MAIN(TestDates)
#include "tst_dates.moc"
