/*
 * Draws a rounded white bubble with a downward arrow and places two self-shrinking labels inside
 * it. setTexts sizes the widget from the wider of the two texts. pointAt then moves the widget
 * above a point and records where along the bottom the arrow goes; paintEvent reads that position.
 * pointAt uses the current width and height, so it must follow setTexts whenever the texts change.
 */
#include "MapCalloutView.h"

#include "PhoneLabel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int Padding = 8;
constexpr int TitleHeight = 20;
constexpr int SubtitleHeight = 16;

} // namespace

MapCalloutView::MapCalloutView(QWidget *parent)
    : QWidget(parent), m_title(new PhoneLabel(this)), m_subtitle(new PhoneLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(u"mapCallout"_qs);
    m_title->setObjectName(u"calloutTitle"_qs);
    m_subtitle->setObjectName(u"calloutSubtitle"_qs);
    QFont bold = m_title->font();
    bold.setPixelSize(14);
    bold.setBold(true);
    m_title->setFont(bold);
    QFont small = m_subtitle->font();
    small.setPixelSize(11);
    m_subtitle->setFont(small);
    m_subtitle->setTextColor(QColor(0x55, 0x55, 0x55));
    for (PhoneLabel *label : {m_title, m_subtitle}) {
        label->setMinimumFontSize(8);
        label->setAdjustsFontSizeToFitWidth(true);
    }
}

void MapCalloutView::setTexts(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    const int textWidth = std::max(m_title->fontMetrics().horizontalAdvance(title),
                                   subtitle.isEmpty() ? 0 : m_subtitle->fontMetrics().horizontalAdvance(subtitle));
    // Width is the text width plus padding and a 2-pixel margin, clamped to 80..MaxWidth. A
    // 100-pixel title gives 100+16+2 = 118. With a subtitle the height is 16+20+16+8 = 60; without
    // one it is 44.
    const int width = std::clamp(textWidth + 2 * Padding + 2, 80, MaxWidth);
    const int height = Padding * 2 + TitleHeight + (subtitle.isEmpty() ? 0 : SubtitleHeight) + ArrowHeight;
    resize(width, height);
    m_title->setGeometry(Padding, Padding, width - 2 * Padding, TitleHeight);
    // The subtitle keeps its place even when hidden, so showing it again needs no new layout.
    m_subtitle->setGeometry(Padding, Padding + TitleHeight, width - 2 * Padding, SubtitleHeight);
}

void MapCalloutView::pointAt(const QPoint &point, int mapWidth)
{
    // Kept inside the map while its pin is; with the pin panned away it goes along.
    const bool pinShown = point.x() >= 0 && point.x() <= mapWidth;
    const int centred = point.x() - width() / 2;
    // Take a map 300 pixels wide, a bubble 118 pixels wide and a pin at x 20. The centred x is
    // -39, which is clamped to 4. The max(4, …) keeps the clamp's bounds ordered when the bubble
    // is wider than the map.
    const int x = pinShown ? std::clamp(centred, 4, std::max(4, mapWidth - width() - 4)) : centred;
    // The arrow points back at the pin but stays at least 12 pixels from each side, clear of the
    // rounded corners. In the example above, 20-4 = 16.
    m_arrowX = std::clamp(point.x() - x, 12, width() - 12);
    move(x, point.y() - height());
    update();
}

void MapCalloutView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half-pixel insets put the 1-pixel pen on pixel centres, which keeps the outline sharp. The
    // bottom ArrowHeight pixels are left for the arrow.
    const QRectF box(0.5, 0.5, width() - 1.0, height() - ArrowHeight - 1.0);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    QPainterPath arrow;
    // The arrow's base starts one pixel inside the box, so the union below merges the two shapes
    // into one outline with no seam between box and arrow.
    arrow.moveTo(m_arrowX - ArrowHeight, box.bottom() - 1);
    arrow.lineTo(m_arrowX, height() - 0.5);
    arrow.lineTo(m_arrowX + ArrowHeight, box.bottom() - 1);
    arrow.closeSubpath();
    path = path.united(arrow);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(QColor(255, 255, 255, 245));
    p.drawPath(path);
}
