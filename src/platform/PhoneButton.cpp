/*
 * A button painted by hand from values kept per state: title, title colour, image and stretchable
 * background. currentState chooses the state from enabled, pressed and selected, in that priority.
 * pick falls back to the Normal value when a state has none of its own. paintEvent draws the
 * background, then the image in the slot imageSlot gives it, then the elided title, with an
 * optional shadow, in the space titleRect leaves.
 */
#include "PhoneButton.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

PhoneButton::PhoneButton(QWidget *parent) : QAbstractButton(parent)
{
    // A state with no colour of its own falls back to this Normal black until setTitleColor
    // changes Normal.
    m_colors.insert(Normal, Qt::black);
    setFocusPolicy(Qt::NoFocus);
}

template <typename T>
T PhoneButton::pick(const QHash<State, T> &values, State state, const T &fallback)
{
    if (auto it = values.constFind(state); it != values.constEnd())
        return *it;
    // With only Normal and Disabled set, Highlighted returns the Normal value; with no Normal
    // either, it returns the fallback.
    return values.value(Normal, fallback);
}

void PhoneButton::setTitle(const QString &title, State state)
{
    // The Normal title is QAbstractButton's text, so text() and sizeHint follow it; the other
    // states' titles are kept in m_titles.
    if (state == Normal)
        setText(title);
    else
        m_titles.insert(state, title);
    update();
}

QString PhoneButton::title(State state) const
{
    if (state == Normal)
        return text();
    return m_titles.contains(state) ? m_titles.value(state) : text();
}

void PhoneButton::setTitleColor(const QColor &color, State state)
{
    m_colors.insert(state, color);
    update();
}

QColor PhoneButton::titleColor(State state) const
{
    return pick(m_colors, state, QColor(Qt::black));
}

void PhoneButton::setImage(const QPixmap &image, State state)
{
    m_images.insert(state, image);
    update();
}

QPixmap PhoneButton::image(State state) const
{
    return pick(m_images, state, QPixmap());
}

void PhoneButton::setBackgroundImage(const StretchableImage &image, State state)
{
    m_backgrounds.insert(state, image);
    update();
}

StretchableImage PhoneButton::backgroundImage(State state) const
{
    return pick(m_backgrounds, state, StretchableImage());
}

PhoneButton::State PhoneButton::currentState() const
{
    if (!isEnabled())
        return Disabled;
    if (isDown())
        return Highlighted;
    if (m_selected)
        return Selected;
    return Normal;
}

void PhoneButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void PhoneButton::setTitleEdgeInsets(const QMargins &insets)
{
    m_titleInsets = insets;
    update();
}

void PhoneButton::setTitleShadow(const QColor &color, const QPointF &offset)
{
    m_shadowColor = color;
    m_shadowOffset = offset;
    update();
}

void PhoneButton::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    update();
}

QRectF PhoneButton::imageSlot(const QRect &area, const QPixmap &picture, bool titled) const
{
    if (!titled)
        return QRectF(area);
    if (m_imageAboveTitle) {
        const qreal titleHeight = QFontMetricsF(font()).height();
        // With the image above, it gets the area less one line of title height; beside the title
        // it gets at most half the width.
        return QRectF(area.x(), area.y(), area.width(), std::max<qreal>(0, area.height() - titleHeight));
    }
    // A 100-wide area with an 80-wide image gives a slot min(80, 50) = 50 wide.
    const qreal width = std::min<qreal>(picture.deviceIndependentSize().width(), area.width() / 2.0);
    return QRectF(area.x(), area.y(), width, area.height());
}

QRect PhoneButton::titleRect() const
{
    QRect area = rect().marginsRemoved(m_titleInsets);
    const QPixmap picture = image(currentState());
    if (picture.isNull() || currentTitle().isEmpty())
        return area;
    const QRectF slot = imageSlot(area, picture, true);
    if (m_imageAboveTitle)
        area.setTop(int(slot.bottom()));
    else
        area.setLeft(int(slot.right()) + 2);
    return area;
}

QString PhoneButton::displayedTitle() const
{
    // Elision uses the title rect, so the text stops before the image.
    return fontMetrics().elidedText(currentTitle(), m_elide, std::max(0, titleRect().width()));
}

void PhoneButton::setImageName(const QString &name)
{
    m_imageName = name;
    setImage(Images::named(name));
}

void PhoneButton::setBackgroundImageName(const QString &name)
{
    m_backgroundName = name;
    setBackgroundImage({Images::named(name), 0, 0});
}

QSize PhoneButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Only the Normal text is measured, plus 16 pixels of padding, and the height is at least 30.
    return QSize(metrics.horizontalAdvance(text()) + 16, std::max(30, metrics.height() + 8));
}

void PhoneButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const State state = currentState();
    backgroundImage(state).draw(painter, QRectF(rect()));
    const QPixmap picture = image(state);
    const QString shown = displayedTitle();
    if (!picture.isNull()) {
        const QSizeF size = picture.deviceIndependentSize();
        const QRectF slot = imageSlot(rect().marginsRemoved(m_titleInsets), picture, !currentTitle().isEmpty());
        QSizeF fitted = size.scaled(slot.size(), Qt::KeepAspectRatio);
        // An image that fits is drawn at its natural size; a larger one shrinks, keeping its
        // aspect; either way it is centred in the slot.
        if (size.width() <= slot.width() && size.height() <= slot.height())
            fitted = size;
        const QRectF drawn(slot.center().x() - fitted.width() / 2, slot.center().y() - fitted.height() / 2,
                           fitted.width(), fitted.height());
        painter.drawPixmap(drawn, picture, QRectF(picture.rect()));
    }
    if (shown.isEmpty())
        return;
    painter.setFont(font());
    if (m_shadowColor.isValid()) {
        painter.setPen(m_shadowColor);
        // The shadow is drawn first so the title covers it.
        painter.drawText(QRectF(titleRect()).translated(m_shadowOffset), Qt::AlignCenter, shown);
    }
    painter.setPen(titleColor(state));
    painter.drawText(titleRect(), Qt::AlignCenter, shown);
}

void PhoneButton::setImageAboveTitle(bool above)
{
    m_imageAboveTitle = above;
    update();
}

void PhoneButton::changeEvent(QEvent *event)
{
    // Enabling or disabling changes currentState, and with it what is drawn.
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}
