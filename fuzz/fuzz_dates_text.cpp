// The date and text helpers on values read from answers: dates as texts or
// as millisecond numbers, calendar arithmetic, and the text checks.
#include "Dates.h"
#include "Field.h"
#include "HexString.h"
#include "Tools.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Copies up to sizeof(T) bytes from the front of the input and moves past them. When fewer are
// left, only those bytes are copied and the rest of value keeps its zero fill. For example, 3
// bytes left for a qint64 set 3 bytes and leave size at 0.
template <typename T>
T take(const std::uint8_t *&data, std::size_t &size)
{
    // The zero fill matters when the input runs short: the bytes not copied stay zero instead of
    // undefined.
    T value{};
    const std::size_t n = std::min(size, sizeof value);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static, so the one application object Qt needs lives across all runs of the process.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The four numbers take the first 8 + 8 + 4 + 2 = 22 bytes, and whatever follows becomes the
    // text, invalid UTF-8 included.
    const auto startMs = take<qint64>(data, size);
    const auto endMs = take<qint64>(data, size);
    const auto count = take<int>(data, size);
    const auto day = take<std::int16_t>(data, size);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    Dates::getDuration(Field(startMs), Field(endMs));
    Dates::getDuration(Field(text), Field(endMs));
    Dates::dateTimeFormat(startMs / 1000, QStringLiteral("yyyy-MM-dd HH:mm"));
    // When the text does not read as a date, the date is built from startMs instead, so the
    // calendar calls below always get a date.
    const QDateTime date = Dates::dateFromString(text).value_or(QDateTime::fromMSecsSinceEpoch(startMs));
    Dates::dateWithMonthsFromDate(count, date);
    Dates::dateWithWeeksFromDate(count, date);
    Dates::dateWithDaysFromDate(count, date);
    // The same short value serves as both month and day.
    Dates::dateFromYearMonthDay(count, day, day);
    Dates::weekWithYear(date, QLocale(QLocale::Chinese, QLocale::China));
    Dates::weekWithYear(date, QLocale(QLocale::English, QLocale::UnitedStates));
    Dates::monthOfTotalDay(date);
    Dates::weekOfFirstDay(date);
    Dates::weekOfLastDay(date);

    Tools::stripTags(text);
    Tools::validateEmail(text);
    Tools::validateUrl(text);
    Tools::colorForHex(text);
    const HexString hex(text.toUtf8());
    hex.characterAtIndex(count);
    hex.toString();
    return 0;
}
