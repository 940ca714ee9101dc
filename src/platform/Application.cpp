/*
 * Turns Qt's application state into launch and activity signals on one static object. MainLoop
 * defers work with zero-delay or timed single-shot timers bound to a context. State changes are
 * ignored until launch, which emits didFinishLaunching before any activity signal. setActive emits
 * only on a real change: willResignActive before the flag flips, didBecomeActive after it.
 */
#include "Application.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

ApplicationEvents &ApplicationEvents::instance()
{
    static ApplicationEvents events;
    return events;
}

ApplicationEvents::ApplicationEvents()
{
    // The static instance is built on first use; if that comes before a QGuiApplication exists,
    // state changes are never followed.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (m_launched)
                        setActive(state == Qt::ApplicationActive);
                });
    }
}

void ApplicationEvents::launch()
{
    if (m_launched)
        return;
    m_launched = true;
    Q_EMIT didFinishLaunching();
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        setActive(true);
}

void ApplicationEvents::setActive(bool active)
{
    if (active == m_active)
        return;
    if (!active)
        Q_EMIT willResignActive();
    m_active = active;
    if (active)
        Q_EMIT didBecomeActive();
}

void MainLoop::post(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, std::move(fn));
}

void MainLoop::after(int ms, QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(ms, context, std::move(fn));
}

namespace {

class FirstPaintWatcher : public QObject
{
public:
    FirstPaintWatcher(QWidget *widget, std::function<void()> fn) : QObject(widget), m_fn(std::move(fn))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // Removed at the first paint so fn runs once. The watcher is a child of the widget, so
            // it goes with the widget if the widget dies first.
            watched->removeEventFilter(this);
            MainLoop::post(watched, std::move(m_fn));
            deleteLater();
        }
        // Never consumes the event, so the paint goes on as usual.
        return false;
    }

private:
    std::function<void()> m_fn;
};

} // namespace

void MainLoop::afterFirstPaint(QWidget *widget, std::function<void()> fn)
{
    if (widget)
        new FirstPaintWatcher(widget, std::move(fn));
}
