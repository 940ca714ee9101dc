#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// The stores' clock. Opening hours are the stores' own, so times of a
// booking are chosen and shown on the stores' clock, whatever the device's
// zone. A wall-clock time is carried as a UTC QDateTime: its date and time
// are the store's, and no rule of the device's zone (a daylight-saving gap)
// can move it.
namespace StoreTime {

// The edition key STORE_TIME_ZONE (an IANA id such as "Asia/Shanghai", or
// "UTC+08:00"); the device's zone when it is missing or unknown.
QTimeZone zone();

// What the store's clock shows at instant.
QDateTime wallClock(const QDateTime &instant, const QTimeZone &zone);
// The instant at which the store's clock shows wallClock's date and time.
QDateTime instant(const QDateTime &wallClock, const QTimeZone &zone);

// "UTC+8", "UTC-3:30" or "UTC": zone's offset at instant.
QString offsetName(const QTimeZone &zone, const QDateTime &instant);
// True when zone's clock and device's show different times at instant.
bool differs(const QTimeZone &zone, const QTimeZone &device, const QDateTime &instant);

// milliseconds since 1970 as the store's clock shows them, with a Qt pattern.
QString format(qint64 milliseconds, const QString &pattern);

} // namespace StoreTime
