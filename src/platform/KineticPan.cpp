/*
 * Collects pointer samples from press to release, keeping those within 100 ms of the newest.
 * release turns the first and last sample into a velocity capped at MaxSpeed, and each step lets
 * it decay until it falls below StopSpeed.
 */
#include "KineticPan.h"

#include <cmath>

void KineticPan::press(const QPointF &position, qint64 timeMs)
{
    stop();
    m_samples.clear();
    m_samples.push_back({position, timeMs});
}

void KineticPan::move(const QPointF &position, qint64 timeMs)
{
    m_samples.push_back({position, timeMs});
    // At least two samples always stay, so even a slow drag has a span to measure.
    while (m_samples.size() > 2 && m_samples.front().timeMs < timeMs - SampleWindowMs)
        m_samples.pop_front();
}

void KineticPan::release(qint64 timeMs)
{
    m_velocity = {};
    m_gliding = false;
    // A finger that rested before lifting does not throw the map.
    if (m_samples.size() < 2 || m_samples.back().timeMs < timeMs - SampleWindowMs)
        return;
    const Sample &first = m_samples.front();
    const Sample &last = m_samples.back();
    const qint64 span = last.timeMs - first.timeMs;
    if (span <= 0)
        return;
    // 60 pixels over 30 ms gives 2000 pixels per second.
    QPointF velocity = (last.position - first.position) * (1000.0 / double(span));
    const double speed = std::hypot(velocity.x(), velocity.y());
    if (speed > MaxSpeed)
        velocity *= MaxSpeed / speed;
    m_velocity = velocity;
    m_gliding = speed >= StopSpeed;
}

void KineticPan::stop()
{
    m_gliding = false;
    m_velocity = {};
}

QPointF KineticPan::step(qint64 elapsedMs)
{
    if (!m_gliding || elapsedMs <= 0)
        return {};
    const double seconds = double(elapsedMs) / 1000.0;
    // The speed decays exponentially; the distance is its integral.
    const double rate = -std::log(1.0 - FrictionPerSecond);
    const double keep = std::exp(-rate * seconds);
    // The integral of v·e^(−rate·t) over the step.
    const QPointF moved = m_velocity * ((1.0 - keep) / rate);
    m_velocity *= keep;
    if (std::hypot(m_velocity.x(), m_velocity.y()) < StopSpeed)
        stop();
    return moved;
}
