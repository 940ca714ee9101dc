#pragma once

#include <QObject>
#include <QPointer>

class QAccelerometer;
class QWidget;

// The device's shake: a jolt of the accelerometer where there is one, and
// Ctrl+Shift+S in a window on a desktop. Screens listen while they are on
// screen.
class ShakeDetector : public QObject
{
    Q_OBJECT
public:
    static ShakeDetector &instance();

    // Adds the keyboard shortcut to window.
    void attachShortcut(QWidget *window);
    // Known once something listens to shaken().
    bool hasAccelerometer() const { return m_sensor != nullptr; }
    // Feeds one acceleration reading (m/s^2, gravity included).
    void addReading(double x, double y, double z, quint64 timestampMs);
    void simulateShake();

Q_SIGNALS:
    void shaken();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    ShakeDetector();
    void startSensor();

    QAccelerometer *m_sensor = nullptr;
    bool m_sensorTried = false;
    quint64 m_lastShakeMs = 0;
    bool m_everShaken = false;
};
