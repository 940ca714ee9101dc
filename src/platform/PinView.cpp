/*
 * A fixed-size translucent widget that paints a map pin and keeps the pin's needle tip on a stored
 * map point. setDropOffset lifts the pin above that point and re-places it, so animating the
 * dropOffset property makes the pin fall into place.
 */
#include "PinView.h"

#include <QPainter>
#include <QPainterPath>

PinView::PinView(const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent), m_reuseIdentifier(reuseIdentifier)
{
    setFixedSize(Width, Height);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

void PinView::setPinColor(Color color)
{
    m_color = color;
    update();
}

QColor PinView::colorOf(Color color)
{
    switch (color) {
    case Color::Green:
        return QColor(0x2E, 0xA0, 0x43);
    case Color::Purple:
        return QColor(0x8E, 0x44, 0xC8);
    case Color::Red:
        break;
    }
    // Red and any value not listed above share this colour.
    return QColor(0xE0, 0x3A, 0x2F);
}

void PinView::setDropOffset(int offset)
{
    m_dropOffset = offset;
    placeAt(m_point);
}

void PinView::placeAt(const QPoint &point)
{
    m_point = point;
    // For example, point (100, 200) with offset 0 puts the widget at (88, 164), so the needle tip
    // at (12, 35) lands at (100, 199).
    move(point.x() - Width / 2, point.y() - Height - m_dropOffset);
}

void PinView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = colorOf(m_color);
    // A needle down to the place under a round head.
    const QPointF tip(Width / 2.0, Height - 1.0);
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 2));
    p.drawLine(tip, QPointF(Width / 2.0, Width / 2.0));
    // The head is a circle 20 wide at the top of the pin, and the needle runs from the tip up to
    // the head's middle.
    const QRectF head(2, 1, Width - 4, Width - 4);
    p.setPen(QPen(color.darker(140), 1));
    QRadialGradient shine(head.center() - QPointF(3, 3), head.width() / 1.4);
    shine.setColorAt(0, color.lighter(160));
    shine.setColorAt(1, color);
    p.setBrush(shine);
    p.drawEllipse(head);
}
