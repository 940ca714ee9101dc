/*
 * Wraps one Qt positioning source behind start and stop calls and reports each valid fix together
 * with the fix before it. setSource owns the source: it stops updating, deletes the old source,
 * reparents the new one and connects its position and error signals. onPosition and the error
 * handler only pass things on while m_updating is set, so anything a source emits after
 * stopUpdating is dropped. Two test sources are offered: a fixed position that is answered on each
 * start or request, and an NMEA file replayed in simulation mode. shared() hands out a
 * process-wide pointer that reads null once that service is destroyed.
 */
#include "LocationService.h"

#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QTimer>

namespace {

// Answers every start and every request with the same coordinate, stamped with the current UTC
// time. A zero-delay timer delivers the answer, so it arrives on a later event-loop turn rather
// than inside the call.
class FixedPositionSource : public QGeoPositionInfoSource
{
public:
    FixedPositionSource(const QGeoCoordinate &position, QObject *parent)
        : QGeoPositionInfoSource(parent), m_position(position)
    {
    }
    void setUpdateInterval(int msec) override { QGeoPositionInfoSource::setUpdateInterval(msec); }
    QGeoPositionInfo lastKnownPosition(bool) const override { return info(); }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    // Nothing is polled, so there is no lower bound on the interval.
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return NoError; }
    void startUpdates() override
    {
        m_running = true;
        // If stopUpdates runs before the queued timer fires, m_running is false and the update is
        // not emitted.
        QTimer::singleShot(0, this, [this] {
            if (m_running)
                Q_EMIT positionUpdated(info());
        });
    }
    void stopUpdates() override { m_running = false; }
    void requestUpdate(int) override
    {
        // This emits whether or not updates are running. LocationService still drops the update
        // unless it is updating.
        QTimer::singleShot(0, this, [this] { Q_EMIT positionUpdated(info()); });
    }

private:
    QGeoPositionInfo info() const { return QGeoPositionInfo(m_position, QDateTime::currentDateTimeUtc()); }
    QGeoCoordinate m_position;
    bool m_running = false;
};

// Maps Qt's source errors onto the ErrorCode values. A timeout, or no error, counts as a position
// momentarily unknown. UnknownSourceError and any value not listed fall through to SourceFailed.
int codeOf(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::UpdateTimeoutError:
    case QGeoPositionInfoSource::NoError:
        return LocationService::PositionUnknown;
    case QGeoPositionInfoSource::AccessError:
        return LocationService::AccessDenied;
    case QGeoPositionInfoSource::ClosedError:
        return LocationService::SourceClosed;
    case QGeoPositionInfoSource::UnknownSourceError:
        break;
    }
    return LocationService::SourceFailed;
}

} // namespace

LocationService::LocationService(QObject *parent) : QObject(parent)
{
    // createDefaultSource gives null when no positioning backend is available. setSource then
    // keeps no source, and servicesEnabled() is false.
    setSource(QGeoPositionInfoSource::createDefaultSource(nullptr));
}

LocationService::~LocationService()
{
    delete m_source.data();
}

void LocationService::setSource(QGeoPositionInfoSource *source)
{
    // Passing the source already held must not delete it.
    if (source == m_source)
        return;
    // Stopping first sends stopUpdates to the old source and clears m_updating. A caller must call
    // startUpdating again to run the new source.
    stopUpdating();
    delete m_source.data();
    m_source = source;
    // A null source leaves the service with no source, and startUpdating then does nothing.
    if (!source)
        return;
    source->setParent(this);
    connect(source, &QGeoPositionInfoSource::positionUpdated, this, &LocationService::onPosition);
    connect(source, &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error error) {
                if (m_updating)
                    Q_EMIT didFail(codeOf(error));
            });
}

QGeoPositionInfoSource *LocationService::fixedSource(const QGeoCoordinate &position, QObject *parent)
{
    return new FixedPositionSource(position, parent);
}

QGeoPositionInfoSource *LocationService::nmeaFileSource(const QString &path, QObject *parent)
{
    // The file is created without a parent and moved under the source once the source exists, so
    // it is deleted with the source. If opening fails, the file is deleted here and no source is
    // made.
    auto *file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return nullptr;
    }
    auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
    file->setParent(source);
    source->setDevice(file);
    // Replay as fast as the recording allows: demos and tests need no real time.
    source->setUpdateInterval(0);
    return source;
}

void LocationService::startUpdating()
{
    // A second start while already updating, or a start with no source, is a no-op.
    if (!m_source || m_updating)
        return;
    m_updating = true;
    m_source->startUpdates();
}

void LocationService::stopUpdating()
{
    if (!m_updating)
        return;
    m_updating = false;
    if (m_source)
        m_source->stopUpdates();
}

void LocationService::onPosition(const QGeoPositionInfo &info)
{
    // Fixes that arrive while stopped, and invalid infos, leave m_last unchanged.
    if (!m_updating || !info.isValid())
        return;
    // m_last starts as a default, invalid coordinate, so the first didUpdate carries an invalid
    // previous.
    const QGeoCoordinate previous = m_last;
    m_last = info.coordinate();
    Q_EMIT didUpdate(m_last, previous);
}

namespace {
QPointer<LocationService> sharedService;
} // namespace

LocationService *LocationService::shared()
{
    return sharedService;
}

void LocationService::setShared(LocationService *service)
{
    sharedService = service;
}

double LocationService::distance(const QGeoCoordinate &a, const QGeoCoordinate &b)
{
    // Either coordinate being invalid gives 0 metres. Otherwise the result is
    // QGeoCoordinate::distanceTo, in metres.
    if (!a.isValid() || !b.isValid())
        return 0;
    return a.distanceTo(b);
}
