/*
 * An overlay that covers its parent and draws a dark rounded box with an optional wrapped label,
 * plus a spinning wheel in indeterminate mode. show and hide fade an opacity effect. m_showing
 * tells the end of a fade-out whether a later show overtook it. done() stops the wheel, hides the
 * widget, emits wasHidden and may delete the widget. An event filter on the parent keeps the
 * overlay at the parent's size.
 */
#include "ProgressHUD.h"

#include "Animations.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {
constexpr int FadeMs = 300;
constexpr int WheelSize = 37;
constexpr int LabelGap = 4;
} // namespace

ProgressHUD::ProgressHUD(QWidget *view) : QWidget(view), m_opacity(new QGraphicsOpacityEffect(this))
{
    setGraphicsEffect(m_opacity);
    m_opacity->setOpacity(0);
    // The widget starts hidden and fully transparent, so the first show fades in from nothing.
    QWidget::hide();
    if (view) {
        setGeometry(view->rect());
        view->installEventFilter(this);
    }
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // Each 80 ms tick turns the wheel by one spoke of 30 degrees, so a full turn takes 12
        // ticks.
        m_angle = (m_angle + 30) % 360;
        update();
    });
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] { hide(true); });
}

void ProgressHUD::setMode(Mode mode)
{
    m_mode = mode;
    // A notice lets touches through to what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, mode == Mode::Text);
    update();
}

void ProgressHUD::setLabelText(const QString &text)
{
    m_label = text;
    update();
}

void ProgressHUD::setMargin(int margin)
{
    m_margin = margin;
    update();
}

void ProgressHUD::setYOffset(int offset)
{
    m_yOffset = offset;
    update();
}

QFont ProgressHUD::labelFont() const
{
    QFont f = font();
    f.setBold(true);
    return f;
}

QSize ProgressHUD::labelSize() const
{
    if (m_label.isEmpty())
        return {};
    // Measured unrounded and wrapped at the widest the box may be, so a text
    // always gets the room it is drawn in.
    const qreal widest = std::max(0, width() - 4 * m_margin);
    const QRectF needed = QFontMetricsF(labelFont()).boundingRect(QRectF(0, 0, widest, 100000),
                                                                  Qt::AlignHCenter | Qt::TextWordWrap, m_label);
    return QSize(int(std::ceil(needed.width())), int(std::ceil(needed.height())));
}

QRect ProgressHUD::labelRect() const
{
    const QRect box = boxRect();
    const int top = box.top() + m_margin + (m_mode == Mode::Indeterminate ? WheelSize + LabelGap : 0);
    return QRect(box.left() + m_margin, top, box.width() - 2 * m_margin, labelSize().height());
}

QRect ProgressHUD::boxRect() const
{
    const QSize text = labelSize();
    const bool wheel = m_mode == Mode::Indeterminate;
    int w = std::max(text.width(), wheel ? WheelSize : 0) + 2 * m_margin;
    // For example, with margin 20 and a 60 by 17 label, the width is 100 and the height is 40 + 37
    // + 17 + 4 = 98. The wheel widens the box to at least its height, so it stays 100 wide.
    int h = 2 * m_margin + (wheel ? WheelSize : 0) + text.height() + (wheel && !text.isEmpty() ? LabelGap : 0);
    if (wheel)
        w = std::max(w, h);
    const QPoint centre = rect().center() + QPoint(0, m_yOffset);
    return QRect(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

void ProgressHUD::show(bool animated)
{
    // Stopping the timer and setting m_showing first means a show cancels a pending delayed hide
    // and keeps a fade-out that is still running from finishing the hide.
    m_hideTimer.stop();
    m_showing = true;
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    QWidget::show();
    raise();
    if (m_mode == Mode::Indeterminate)
        m_spin.start();
    Animations::animate(m_opacity, "opacity", 1.0, animated ? FadeMs : 0);
}

void ProgressHUD::hide(bool animated)
{
    m_hideTimer.stop();
    // A hide while not showing is ignored and starts no second fade.
    if (!m_showing)
        return;
    m_showing = false;
    Animations::animate(m_opacity, "opacity", 0.0, animated ? FadeMs : 0, [this] {
        // A show during the fade keeps the indicator.
        if (!m_showing)
            done();
    });
}

void ProgressHUD::hide(bool animated, double delaySeconds)
{
    // The delay is converted from seconds to milliseconds; for example, 1.5 becomes 1500. A show
    // before the timer fires stops it.
    m_hideTimer.start(int(delaySeconds * 1000));
    Q_UNUSED(animated);
}

void ProgressHUD::done()
{
    m_spin.stop();
    QWidget::hide();
    Q_EMIT wasHidden(this);
    // Deletion comes after wasHidden, so receivers of the signal still get a live widget.
    if (m_removeOnHide)
        deleteLater();
}

bool ProgressHUD::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// In text mode, the attribute set in setMode sends presses past this widget, so this handler only
// holds back presses in the other modes.
void ProgressHUD::mousePressEvent(QMouseEvent *event)
{
    // Touches under a spinning indicator wait.
    event->accept();
}

void ProgressHUD::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = boxRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 200));
    painter.drawRoundedRect(box, 10, 10);
    if (m_mode == Mode::Indeterminate) {
        const QPointF c(box.center().x(), box.top() + m_margin + WheelSize / 2.0);
        for (int i = 0; i < 12; ++i) {
            // Gives each spoke its offset from m_angle in degrees. For example, with m_angle at
            // 60, spoke 2 has age 0 and alpha 255, and spoke 1 has age 330 and alpha 255 - 183 =
            // 72.
            const int age = ((i * 30) - m_angle + 720) % 360;
            painter.save();
            painter.translate(c);
            painter.rotate(i * 30);
            painter.setBrush(QColor(255, 255, 255, 255 - age * 200 / 360));
            // Each spoke is 3 wide and 10 long and runs from the wheel's rim toward its centre.
            painter.drawRoundedRect(QRectF(-1.5, -WheelSize / 2.0, 3, 10), 1.5, 1.5);
            painter.restore();
        }
    }
    if (!m_label.isEmpty()) {
        painter.setFont(labelFont());
        painter.setPen(Qt::white);
        painter.drawText(labelRect(), Qt::AlignCenter | Qt::TextWordWrap, m_label);
    }
}
