/*
 * A scrolling container whose content widgets are real children, each placed at its content rect
 * minus the offset whenever the offset, size, insets or view size change. Mouse input runs through
 * trackPress, trackMove and trackRelease. These are fed either by the view's own mouse handlers or
 * by ButtonDragGuard, for presses that land on buttons inside. After a drag, the release either
 * glides, driving KineticPan from a 16 ms timer, or settles with a 250 ms animation to the clamped
 * or paged offset. stopMotion cancels both at the next press or programmatic scroll. The signals
 * follow each phase: willBeginDragging, didScroll, didEndDragging and didEndDecelerating.
 */
#include "ScrollView.h"

#include "Animations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace {
// A move under 4 points on both axes is still a tap, not a drag.
constexpr qreal DragThreshold = 4;
constexpr int SettleMs = 250;
// About 60 frames a second. It is also the step used when a whole glide is computed at once.
constexpr int GlideFrameMs = 16;
// A flick this fast (points per second) turns a page.
constexpr qreal PageFlickSpeed = 300;
} // namespace

// A button takes the press of a finger that lands on it. Once that finger
// moves far enough to drag, the drag belongs to the scroll view around the
// button: the button is let go, so lifting the finger does not click it.
// One filter for the whole application, seeing presses before the buttons.
class ButtonDragGuard : public QObject
{
public:
    // Each ScrollView constructor calls this. The QPointer lets a new guard be made if the old one
    // was deleted, and nothing is installed before an application object exists.
    static void install()
    {
        static QPointer<ButtonDragGuard> guard;
        if (!guard && qApp)
            guard = new ButtonDragGuard(qApp);
    }

protected:
    // Presses are never consumed, so the button still goes down. Moves and releases are consumed
    // only for the tracked button, and only while its view lives.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            onPress(watched, static_cast<QMouseEvent *>(event));
            return false;
        case QEvent::MouseMove:
            return watched == m_button && m_view && onMove(static_cast<QMouseEvent *>(event));
        case QEvent::MouseButtonRelease:
            return watched == m_button && m_view && onRelease(static_cast<QMouseEvent *>(event));
        default:
            return false;
        }
    }

private:
    // A filter on the application object sees every object's events before the objects themselves
    // do.
    explicit ButtonDragGuard(QObject *parent) : QObject(parent) { parent->installEventFilter(this); }

    void onPress(QObject *watched, QMouseEvent *event)
    {
        // Every press resets the tracking, so an earlier press on another button cannot carry
        // over.
        m_button = nullptr;
        m_view = nullptr;
        m_dragging = false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || event->button() != Qt::LeftButton)
            return;
        ScrollView *view = nullptr;
        // The nearest enclosing ScrollView takes the drag, and any outer views are left alone.
        for (QWidget *w = button->parentWidget(); w && !view; w = w->parentWidget())
            view = qobject_cast<ScrollView *>(w);
        // With scrolling off in that view, the press is left entirely to the button.
        if (!view || !view->isScrollEnabled())
            return;
        m_button = button;
        m_view = view;
        // Positions are mapped through global coordinates because the event's own position is
        // relative to the button.
        view->trackPress(view->mapFromGlobal(event->globalPosition()), qint64(event->timestamp()));
    }

    bool onMove(QMouseEvent *event)
    {
        // Until the finger passes the drag threshold, the move goes on to the button unchanged.
        if (!m_view->trackMove(m_view->mapFromGlobal(event->globalPosition()), qint64(event->timestamp())))
            return false;
        if (!m_dragging) {
            m_dragging = true;
            // The button is released here, and since the guard then swallows the release, the
            // button gets no click.
            if (m_button)
                m_button->setDown(false);
        }
        return true;
    }

    bool onRelease(QMouseEvent *event)
    {
        // The state is cleared before the call into the view, so anything the view emits finds the
        // guard idle.
        const QPointer<ScrollView> view = m_view;
        const bool dragged = m_dragging;
        m_view = nullptr;
        m_button = nullptr;
        m_dragging = false;
        // A tap is the button's: the view only forgets the press.
        view->trackRelease(view->mapFromGlobal(event->globalPosition()), qint64(event->timestamp()), false);
        // Only a dragged release is swallowed. A tap reaches the button and clicks it.
        return dragged;
    }

    QPointer<QAbstractButton> m_button;
    QPointer<ScrollView> m_view;
    bool m_dragging = false;
};

ScrollView::ScrollView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    ButtonDragGuard::install();
}

bool ScrollView::isDecelerating() const
{
    // Decelerating covers both a settle animation in flight and a running glide timer.
    return m_settle != nullptr || (m_glideTimer && m_glideTimer->isActive());
}

ScrollView::~ScrollView()
{
    // Children die after this object's members: they must not reach m_placed.
    for (auto it = m_placed.constBegin(); it != m_placed.constEnd(); ++it)
        disconnect(it.key(), &QObject::destroyed, this, nullptr);
    m_placed.clear();
}

void ScrollView::setContentSize(const QSize &size)
{
    m_contentSize = size;
    // The current offset is not clamped here. It stays where it is until a drag or a settle moves
    // it.
    layoutContent();
}

void ScrollView::setContentOffset(const QPointF &offset)
{
    // An unchanged offset neither lays out the content again nor emits didScroll.
    if (offset == m_offset)
        return;
    m_offset = offset;
    layoutContent();
    // The offset is not clamped here, so callers and bouncing drags can put it outside the minimum
    // and maximum.
    Q_EMIT didScroll();
}

void ScrollView::setContentOffset(const QPointF &offset, bool animated)
{
    // Any glide or settle stops first, so it cannot overwrite the new offset.
    stopMotion();
    if (!animated || !Animations::enabled()) {
        setContentOffset(offset);
        return;
    }
    // Parented to the view, this animation deletes itself when it stops.
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(m_offset);
    animation->setEndValue(offset);
    animation->setDuration(SettleMs);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setContentOffset(value.toPointF()); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScrollView::setContentInset(const QMargins &inset)
{
    m_inset = inset;
    layoutContent();
}

void ScrollView::setContentInset(const QMargins &inset, int durationMs)
{
    if (!Animations::enabled() || durationMs <= 0) {
        setContentInset(inset);
        return;
    }
    // The insets are captured now, so each frame interpolates from where they were when the call
    // was made.
    const QMargins start = m_inset;
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(durationMs);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, start, inset](const QVariant &value) {
        const qreal t = value.toReal();
        // Each side rounds to the nearest whole point. For example, top going from 0 to 216 gives
        // 108 at t = 0.5.
        auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
        setContentInset(QMargins(mix(start.left(), inset.left()), mix(start.top(), inset.top()),
                                 mix(start.right(), inset.right()), mix(start.bottom(), inset.bottom())));
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QPointF ScrollView::minimumOffset() const
{
    // Insets allow scrolling that far before the content's top-left corner. For example, a top
    // inset of 64 gives a minimum y of -64.
    return QPointF(-m_inset.left(), -m_inset.top());
}

QPointF ScrollView::maximumOffset() const
{
    const QPointF minimum = minimumOffset();
    // The maximum is never below the minimum, so content smaller than the view has only one offset
    // on that axis. For example, 200-high content in a 480-high view with no insets gives max y =
    // max(0, -280) = 0.
    return QPointF(std::max(minimum.x(), qreal(m_contentSize.width() + m_inset.right() - width())),
                   std::max(minimum.y(), qreal(m_contentSize.height() + m_inset.bottom() - height())));
}

QPointF ScrollView::clamped(const QPointF &offset) const
{
    const QPointF lo = minimumOffset();
    const QPointF hi = maximumOffset();
    // Because the maximum is never below the minimum, std::clamp's requirement that lo <= hi
    // always holds.
    return QPointF(std::clamp(offset.x(), lo.x(), hi.x()), std::clamp(offset.y(), lo.y(), hi.y()));
}

void ScrollView::addContentWidget(QWidget *widget, const QRect &contentRect)
{
    // The view takes the widget as a child and positions it at contentRect minus the current
    // offset.
    widget->setParent(this);
    m_placed.insert(widget, contentRect);
    // The entry is dropped when the widget is destroyed. removeContentWidget and the destructor
    // break this connection.
    connect(widget, &QObject::destroyed, this, [this, widget] { m_placed.remove(widget); });
    // Example: a content rect at y 500 with an offset of y 300 places the widget at y 200.
    widget->setGeometry(contentRect.translated(-m_offset.toPoint()));
    widget->show();
}

void ScrollView::setContentGeometry(QWidget *widget, const QRect &contentRect)
{
    // A widget that is not yet placed is added instead, so this call also inserts.
    if (!m_placed.contains(widget)) {
        addContentWidget(widget, contentRect);
        return;
    }
    m_placed.insert(widget, contentRect);
    widget->setGeometry(contentRect.translated(-m_offset.toPoint()));
}

void ScrollView::moveContentWidget(QWidget *widget, const QRect &contentRect, int durationMs,
                                   std::function<void()> done)
{
    // Without animation, or for a widget that is not placed, the move happens at once and done
    // runs before this returns.
    if (!Animations::enabled() || durationMs <= 0 || !m_placed.contains(widget)) {
        setContentGeometry(widget, contentRect);
        if (done)
            done();
        return;
    }
    // The animation is parented to the moving widget, so deleting the widget also deletes the
    // animation.
    auto *move = new QVariantAnimation(widget);
    move->setDuration(durationMs);
    move->setStartValue(m_placed.value(widget));
    move->setEndValue(contentRect);
    // The QPointer covers frames that arrive after the widget is gone.
    QPointer<QWidget> moving(widget);
    connect(move, &QVariantAnimation::valueChanged, this, [this, moving](const QVariant &value) {
        if (moving)
            setContentGeometry(moving, value.toRect());
    });
    if (done)
        connect(move, &QVariantAnimation::finished, this, std::move(done));
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

QRect ScrollView::contentGeometry(QWidget *widget) const
{
    // A widget that is not placed gives an empty QRect.
    return m_placed.value(widget);
}

void ScrollView::removeContentWidget(QWidget *widget)
{
    // The widget keeps its parent and its last geometry. It only stops following the offset.
    if (m_placed.remove(widget))
        disconnect(widget, &QObject::destroyed, this, nullptr);
}

QRectF ScrollView::visibleContentRect() const
{
    // Offsets map straight to content coordinates. For example, offset (0, 300) in a 320 x 480
    // view shows content y 300 to 780.
    return QRectF(m_offset, QSizeF(size()));
}

void ScrollView::layoutContent()
{
    // The offset is rounded to whole points for widget geometry, so fractional offsets during a
    // glide snap to pixels.
    const QPoint shift = -m_offset.toPoint();
    for (auto it = m_placed.constBegin(); it != m_placed.constEnd(); ++it)
        it.key()->setGeometry(it.value().translated(shift));
}

void ScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resizing changes maximumOffset, but the offset is not clamped here.
    layoutContent();
}

void ScrollView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are ignored, so their events go on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    trackPress(event->position(), qint64(event->timestamp()));
    event->accept();
}

void ScrollView::mouseMoveEvent(QMouseEvent *event)
{
    trackMove(event->position(), qint64(event->timestamp()));
}

void ScrollView::mouseReleaseEvent(QMouseEvent *event)
{
    // tapIsMine is true here: a press the view received itself emits tapped on release.
    trackRelease(event->position(), qint64(event->timestamp()), true);
}

void ScrollView::stopMotion()
{
    // deleteLater is used rather than delete, since this may run inside a slot the animation is
    // emitting.
    if (m_settle) {
        m_settle->stop();
        m_settle->deleteLater();
        m_settle = nullptr;
    }
    if (m_glideTimer)
        m_glideTimer->stop();
    m_kinetic.stop();
}

void ScrollView::trackPress(const QPointF &position, qint64 timeMs)
{
    stopMotion();
    m_flick = {};
    m_tracking = true;
    m_dragging = false;
    m_pressPos = position;
    // Every move is measured from the offset at the press, so a drag carries on from wherever a
    // stopped glide left the content.
    m_pressOffset = m_offset;
    m_kinetic.press(position, timeMs);
}

bool ScrollView::trackMove(const QPointF &position, qint64 timeMs)
{
    // With scrolling off, moves are refused. trackPress still runs, so turning scrolling back on
    // mid-press lets the drag start.
    if (!m_tracking || !m_scrollEnabled)
        return false;
    const QPointF delta = position - m_pressPos;
    if (!m_dragging) {
        // Example: a 3-point move on both axes is not a drag, while 4 points on either axis starts
        // one.
        if (std::abs(delta.x()) < DragThreshold && std::abs(delta.y()) < DragThreshold)
            return false;
        m_dragging = true;
        Q_EMIT willBeginDragging();
    }
    m_kinetic.move(position, timeMs);
    // The content follows the finger: moving down 50 points lowers the offset by 50.
    QPointF wanted = m_pressOffset - delta;
    // Content narrower than the view does not move sideways, and vice versa.
    const QPointF lo = minimumOffset();
    const QPointF hi = maximumOffset();
    // When there is no horizontal range, x is pinned at the minimum, so the content only moves
    // vertically.
    if (hi.x() <= lo.x())
        wanted.setX(lo.x());
    const QPointF inRange = clamped(wanted);
    if (m_bounces) {
        // Past an edge the content follows the finger at half the speed.
        wanted = inRange + (wanted - inRange) / 2;
        if (hi.x() <= lo.x())
            wanted.setX(lo.x());
    } else {
        wanted = inRange;
    }
    setContentOffset(wanted);
    // This is true even when the offset is held at an edge, so the guard still treats the move as
    // a drag.
    return true;
}

void ScrollView::trackRelease(const QPointF &position, qint64 timeMs, bool tapIsMine)
{
    if (!m_tracking)
        return;
    // Tracking ends here, so later moves without a new press are ignored.
    m_tracking = false;
    if (!m_dragging) {
        // A tap reported by the guard (tapIsMine false) is not emitted, which leaves the click to
        // the button. The point is turned into content coordinates by adding the offset.
        if (tapIsMine)
            Q_EMIT tapped(position + m_offset);
        return;
    }
    m_dragging = false;
    m_kinetic.release(timeMs);
    // The finger's speed is kept even when no glide follows, because settleTarget uses it to turn
    // a page.
    m_flick = m_kinetic.velocity();
    // Pulled past an edge, the content goes back; paged, it goes to a page.
    const bool glides = m_kinetic.isGliding() && !m_paging && clamped(m_offset) == m_offset;
    if (!glides)
        m_kinetic.stop();
    // The flag tells listeners whether any motion follows: a glide, or a settle to a different
    // offset.
    const bool decelerate = glides || settleTarget() != m_offset;
    Q_EMIT didEndDragging(decelerate);
    if (glides)
        glide();
    else if (decelerate)
        settle();
}

void ScrollView::glide()
{
    if (!Animations::enabled()) {
        // The whole glide at once, frame by frame as it would run.
        QPointF offset = m_offset;
        while (m_kinetic.isGliding())
            offset = glidedOn(offset, GlideFrameMs);
        setContentOffset(offset);
        Q_EMIT didEndDecelerating();
        return;
    }
    if (!m_glideTimer) {
        // The timer is created once and reused by later glides.
        m_glideTimer = new QTimer(this);
        m_glideTimer->setInterval(GlideFrameMs);
        connect(m_glideTimer, &QTimer::timeout, this, &ScrollView::glideStep);
    }
    // The clock measures real frame time, so a late timer tick moves the glide on by the time that
    // actually passed.
    m_glideClock.start();
    m_glideTimer->start();
}

QPointF ScrollView::glidedOn(QPointF offset, qint64 elapsedMs)
{
    // The kinetic step is in the finger's direction, so it is subtracted from the offset like a
    // drag delta.
    offset -= m_kinetic.step(elapsedMs);
    if (maximumOffset().x() <= minimumOffset().x())
        offset.setX(minimumOffset().x());
    // The glide stops at an edge rather than run past it.
    if (clamped(offset) != offset) {
        offset = clamped(offset);
        // Stopping the kinetic state ends the glide at the next isGliding check.
        m_kinetic.stop();
    }
    return offset;
}

void ScrollView::glideStep()
{
    // restart returns the time since the previous frame and starts timing the next one.
    setContentOffset(glidedOn(m_offset, m_glideClock.restart()));
    if (!m_kinetic.isGliding()) {
        m_glideTimer->stop();
        Q_EMIT didEndDecelerating();
    }
}

QPointF ScrollView::settleTarget() const
{
    QPointF target = clamped(m_offset);
    // width() > 0 guards the division. Each page is one view width.
    if (m_paging && width() > 0) {
        const qreal page = width();
        // A flick turns to the next page its way; a slow drag to the nearest.
        qreal at = std::round(target.x() / page);
        if (m_flick.x() <= -PageFlickSpeed)
            at = std::ceil(target.x() / page);
        else if (m_flick.x() >= PageFlickSpeed)
            at = std::floor(target.x() / page);
        target.setX(at * page);
        // The target is clamped again so the last page never lies past the content's end.
        target = clamped(target);
    }
    return target;
}

void ScrollView::settle()
{
    const QPointF target = settleTarget();
    if (!Animations::enabled()) {
        setContentOffset(target);
        Q_EMIT didEndDecelerating();
        return;
    }
    // The animation is kept in m_settle rather than deleting itself, so stopMotion and
    // isDecelerating can see it.
    m_settle = new QVariantAnimation(this);
    m_settle->setStartValue(m_offset);
    m_settle->setEndValue(target);
    m_settle->setDuration(SettleMs);
    connect(m_settle, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setContentOffset(value.toPointF()); });
    connect(m_settle, &QVariantAnimation::finished, this, [this] {
        // It is cleared on finish, so isDecelerating is already false when didEndDecelerating is
        // emitted.
        m_settle->deleteLater();
        m_settle = nullptr;
        Q_EMIT didEndDecelerating();
    });
    m_settle->start();
}

void ScrollView::wheelEvent(QWheelEvent *event)
{
    if (!m_scrollEnabled) {
        event->ignore();
        return;
    }
    // Without pixel deltas, angle deltas are divided by four, so one standard wheel notch of 120
    // scrolls 30 points.
    const QPoint step = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    // Wheel scrolling is clamped and never bounces.
    setContentOffset(clamped(m_offset - QPointF(step)));
    event->accept();
}
