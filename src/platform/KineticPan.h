#pragma once

#include <QPointF>
#include <QtGlobal>

#include <deque>

// The glide after a drag: the finger's speed over its last moments, then a
// motion that slows down by friction until it is too slow to see. Pure
// arithmetic over times in milliseconds, so it runs the same in tests.
class KineticPan
{
public:
    // Samples older than this before the release do not count.
    static constexpr qint64 SampleWindowMs = 100;
    // Share of the speed lost per second.
    static constexpr double FrictionPerSecond = 0.98;
    // Pixels per second below which the glide stops.
    static constexpr double StopSpeed = 20;
    // A flick throws the map at most MaxSpeed / ln(1 / (1 - friction)) pixels.
    static constexpr double MaxSpeed = 3000;

    void press(const QPointF &position, qint64 timeMs);
    void move(const QPointF &position, qint64 timeMs);
    // Starts the glide with the speed of the last moments of the drag.
    void release(qint64 timeMs);
    void stop();

    bool isGliding() const { return m_gliding; }
    // Pixels per second.
    QPointF velocity() const { return m_velocity; }
    // Advances the glide by elapsedMs and answers how far it moved.
    QPointF step(qint64 elapsedMs);

private:
    struct Sample
    {
        QPointF position;
        qint64 timeMs;
    };
    std::deque<Sample> m_samples;
    QPointF m_velocity;
    bool m_gliding = false;
};
