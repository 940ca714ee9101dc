/*
 * Turns left-button drags on a scroll area's viewport into scrolling, then lets the content glide
 * on after the finger lifts. The viewport's event filter drives it: a press resets the drag state
 * and passes through, a move beyond the threshold moves the scroll bars, and a release of a real
 * drag hands the last speed to KineticPan. A 16 ms timer then runs glide steps until the glide
 * fades or the content reaches an end. Each area gets one scroller, found again by its object
 * name.
 */
#include "FingerScroll.h"

#include "Animations.h"
#include "KineticPan.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

namespace {

// A move within 4 pixels of the press on both axes is swallowed but does not start a drag, so a
// shaky tap still reaches the area as a tap.
constexpr qreal DragThreshold = 4;
constexpr int GlideFrameMs = 16;

class FingerScroller : public QObject
{
public:
    explicit FingerScroller(QAbstractScrollArea *area) : QObject(area), m_area(area)
    {
        // enable looks for a direct child with this name, so a second scroller is not installed on
        // the same area.
        setObjectName(QStringLiteral("fingerScroll"));
        m_glide.setInterval(GlideFrameMs);
        // Each tick passes the real time since the previous tick, so a late frame moves the
        // content further instead of slowing the glide.
        connect(&m_glide, &QTimer::timeout, this, [this] { glideStep(m_clock.restart()); });
        area->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            m_glide.stop();
            m_tracking = true;
            m_dragging = false;
            m_last = m_press = mouse->position();
            m_kinetic.press(mouse->position(), qint64(mouse->timestamp()));
            return false; // the area sees the press: a tap stays its own
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (!m_tracking)
                return false;
            const QPointF delta = mouse->position() - m_press;
            if (!m_dragging && std::abs(delta.x()) < DragThreshold && std::abs(delta.y()) < DragThreshold)
                return true;
            m_dragging = true;
            m_kinetic.move(mouse->position(), qint64(mouse->timestamp()));
            // The delta is last minus now: a finger moving down 10 pixels lowers the bar value by
            // 10, so the content follows the finger.
            scrollBy(m_last - mouse->position());
            m_last = mouse->position();
            return true; // no rubber band, no drag selection
        }
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (!m_tracking || mouse->button() != Qt::LeftButton)
                return false;
            m_tracking = false;
            if (!m_dragging)
                return false;
            m_dragging = false;
            m_kinetic.release(qint64(mouse->timestamp()));
            glide();
            return true; // a drag is not a click
        }
        default:
            return false;
        }
    }

private:
    // True when the content moved.
    bool scrollBy(const QPointF &delta)
    {
        bool moved = false;
        for (auto [bar, d] : {std::pair{m_area->horizontalScrollBar(), delta.x()},
                              std::pair{m_area->verticalScrollBar(), delta.y()}}) {
            const int before = bar->value();
            // Each axis is rounded on its own, and a bar clamps its value at its ends, which shows
            // here as no change.
            bar->setValue(before + int(std::lround(d)));
            moved = moved || bar->value() != before;
        }
        return moved;
    }

    void glide()
    {
        if (!m_kinetic.isGliding())
            return;
        // Without animations the whole glide runs at once in 16 ms steps, so the content still
        // lands where the glide would have ended.
        if (!Animations::enabled()) {
            while (m_kinetic.isGliding())
                glideStep(GlideFrameMs);
            return;
        }
        // The clock starts with the timer, so the first tick's elapsed time is about one frame.
        m_clock.start();
        m_glide.start();
    }

    void glideStep(qint64 elapsedMs)
    {
        // The content moves against the finger; at an end the glide stops.
        if (!scrollBy(-m_kinetic.step(elapsedMs)))
            m_kinetic.stop();
        if (!m_kinetic.isGliding())
            m_glide.stop();
    }

    QAbstractScrollArea *m_area;
    KineticPan m_kinetic;
    QTimer m_glide;
    QElapsedTimer m_clock;
    QPointF m_press;
    QPointF m_last;
    bool m_tracking = false;
    bool m_dragging = false;
};

} // namespace

void FingerScroll::enable(QAbstractScrollArea *area)
{
    // A null area, or one that already has a scroller, is left as it is.
    if (!area || area->findChild<QObject *>(QStringLiteral("fingerScroll"), Qt::FindDirectChildrenOnly))
        return;
    // Rows follow the finger point by point, not a row at a time.
    if (auto *view = qobject_cast<QAbstractItemView *>(area)) {
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    // Parented to the area, so it is deleted with it.
    new FingerScroller(area);
}
