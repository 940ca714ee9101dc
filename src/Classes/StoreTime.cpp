/*
 * Converts between real instants and the store's clock, whose zone comes from edition config with
 * the device zone as fallback. A wall-clock value is a UTC-tagged QDateTime holding the store's
 * date and time. format shifts epoch milliseconds onto that clock before formatting.
 */
#include "StoreTime.h"

#include "Dates.h"
#include "EditionConfig.h"

#include <cstdlib>

QTimeZone StoreTime::zone()
{
    // A blank or unknown id falls through to the system zone.
    const QByteArray id = EditionConfig::text(QStringLiteral("STORE_TIME_ZONE")).trimmed().toUtf8();
    if (!id.isEmpty()) {
        const QTimeZone configured(id);
        if (configured.isValid())
            return configured;
    }
    return QTimeZone::systemTimeZone();
}

QDateTime StoreTime::wallClock(const QDateTime &instant, const QTimeZone &zone)
{
    if (!instant.isValid())
        return {};
    const QDateTime there = instant.toTimeZone(zone);
    // An instant at 01:30 UTC in a +08:00 zone gives 09:30, tagged UTC.
    return QDateTime(there.date(), there.time(), Qt::UTC);
}

QDateTime StoreTime::instant(const QDateTime &wallClock, const QTimeZone &zone)
{
    if (!wallClock.isValid())
        return {};
    // The reverse: 09:30 read in a +08:00 zone becomes 01:30 UTC.
    return QDateTime(wallClock.date(), wallClock.time(), zone).toUTC();
}

QString StoreTime::offsetName(const QTimeZone &zone, const QDateTime &instant)
{
    const int seconds = zone.offsetFromUtc(instant);
    if (seconds == 0)
        return QStringLiteral("UTC");
    // For an offset of -12600 seconds, minutes is 210, giving "UTC-3" and then ":30".
    const int minutes = std::abs(seconds) / 60;
    QString name = QStringLiteral("UTC") + (seconds > 0 ? u'+' : u'-') + QString::number(minutes / 60);
    if (minutes % 60 != 0)
        name += u':' + QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return name;
}

bool StoreTime::differs(const QTimeZone &zone, const QTimeZone &device, const QDateTime &instant)
{
    return zone.offsetFromUtc(instant) != device.offsetFromUtc(instant);
}

QString StoreTime::format(qint64 milliseconds, const QString &pattern)
{
    return Dates::dateFormat(wallClock(QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC), zone()), pattern);
}
