/*
 * A label that draws plain text, and that shrinks its font one point at a time until a single line
 * fits the contents width. QLabel paints it as usual when no shrinking is needed or the text is
 * rich text. Each setter repaints, so the fitted size is worked out again at the next paint.
 */
#include "PhoneLabel.h"

#include "Fonts.h"

#include <QPainter>

// Labels mostly show what services and members wrote: never read it as markup.
PhoneLabel::PhoneLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void PhoneLabel::setMinimumFontSize(qreal size)
{
    m_minimumFontSize = size;
    update();
}

void PhoneLabel::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjusts = adjusts;
    update();
}

QColor PhoneLabel::textColor() const
{
    return palette().color(QPalette::WindowText);
}

void PhoneLabel::setTextColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

qreal PhoneLabel::displayedFontSize() const
{
    qreal size = Fonts::sizeOf(font());
    // No fitting is done for wrapped text, when adjusting is off, or when the minimum is unset or
    // not below the font's size.
    if (!m_adjusts || wordWrap() || m_minimumFontSize <= 0 || m_minimumFontSize >= size)
        return size;
    QFont f = font();
    const int available = contentsRect().width();
    while (size > m_minimumFontSize) {
        Fonts::setSize(f, size);
        if (QFontMetrics(f).horizontalAdvance(text()) <= available)
            break;
        // The size never steps below the minimum, so the loop ends there even if the text still
        // overflows. For example, size 17 and minimum 12 with text that fits at 14 tries 17, 16
        // and 15, then returns 14.
        size = std::max(m_minimumFontSize, size - 1);
    }
    return size;
}

void PhoneLabel::paintEvent(QPaintEvent *event)
{
    const qreal size = displayedFontSize();
    if (size == Fonts::sizeOf(font()) || textFormat() == Qt::RichText) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QFont f = font();
    Fonts::setSize(f, size);
    painter.setFont(f);
    painter.setPen(textColor());
    // Text still too wide at the minimum size is cut off at its end.
    const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), int(alignment()), shown);
}
