/*
 * Puts a modal box over a dimmed phone window. show makes the alert an overlay of the current
 * PhoneWindow, or opens it as its own phone-sized window when there is none. layoutBox stacks the
 * title, the message and the buttons from the top of the box, then centres the box, or sets it
 * along the bottom for an action sheet. A file-wide list of guarded pointers records shown alerts
 * for visibleAlerts. Dismissal runs once: it hides the alert, takes it off the list and deletes it
 * later.
 */
#include "AlertView.h"

#include "PhoneButton.h"
#include "PhoneWindow.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {
// Guarded pointers: an alert deleted without being dismissed reads as null here, and visibleAlerts
// skips it.
QList<QPointer<AlertView>> &shownAlerts()
{
    static QList<QPointer<AlertView>> list;
    return list;
}
constexpr int BoxWidth = 270;
constexpr int ButtonHeight = 40;
// Opaque: the page's text behind a box would read through its own.
constexpr QColor BoxColour{0x1b, 0x2a, 0x4a};
} // namespace

AlertView::AlertView(const QString &title, const QString &message, QWidget *parent)
    : QWidget(parent), m_box(new QWidget(this)), m_title(new QLabel(title, m_box)),
      m_message(new QLabel(message, m_box))
{
    setFocusPolicy(Qt::StrongFocus);
    // Stays hidden until show, which also places it under its host window.
    hide();
    m_box->setObjectName(QStringLiteral("alertBox"));
    m_title->setObjectName(QStringLiteral("alertTitle"));
    m_message->setObjectName(QStringLiteral("alertMessage"));
    for (QLabel *label : {m_title, m_message}) {
        // Alerts repeat what services answered: text, never markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(p);
    }
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setVisible(!title.isEmpty());
    m_message->setVisible(!message.isEmpty());
    // Screen readers get the title, or the message when there is no title.
    setAccessibleName(title.isEmpty() ? message : title);
    setAccessibleDescription(message);
}

int AlertView::addButton(const QString &title)
{
    auto *button = new PhoneButton(m_box);
    // Buttons are only ever appended, so this index stays the button's position for the handler
    // captured below.
    const int index = int(m_buttons.size());
    button->setObjectName(QStringLiteral("alertButton%1").arg(index));
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    connect(button, &PhoneButton::clicked, this, [this, index] {
        // clicked goes out before dismissal starts, so its handlers still see the alert shown.
        Q_EMIT clicked(this, index);
        dismissWithClickedButtonIndex(index, true);
    });
    m_buttons.append(button);
    return index;
}

QString AlertView::buttonTitle(int index) const
{
    PhoneButton *b = button(index);
    return b ? b->title(PhoneButton::Normal) : QString();
}

PhoneButton *AlertView::button(int index) const
{
    // Any index out of range, such as the -1 of no cancel button, gives null.
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

QString AlertView::title() const
{
    return m_title->text();
}

QString AlertView::message() const
{
    return m_message->text();
}

void AlertView::setMessageSelectable(bool selectable)
{
    m_message->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                  : Qt::NoTextInteraction);
    m_message->setFocusPolicy(selectable ? Qt::StrongFocus : Qt::NoFocus);
}

QLabel *AlertView::messageLabel() const
{
    return m_message;
}

void AlertView::show()
{
    // An alert shows only once: after dismissal it is already waiting for deletion.
    if (m_shown || m_dismissed)
        return;
    Q_EMIT willPresent(this);
    m_shown = true;
    shownAlerts().append(this);
    if (PhoneWindow *host = PhoneWindow::current()) {
        setParent(host);
        setGeometry(host->rect());
        host->addOverlay(this);
    } else {
        resize(PhoneWindow::Width, PhoneWindow::Height);
        QWidget::show();
    }
    // Laid out only after the geometry is set, because the box's place depends on the alert's
    // size.
    layoutBox();
    setFocus();
    Q_EMIT didPresent(this);
}

void AlertView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Before show there is nothing to place; show lays the box out itself.
    if (m_shown)
        layoutBox();
}

void AlertView::layoutBox()
{
    // An action sheet spans the window; an alert is a box in its middle.
    const int inner = (m_style == Style::ActionSheet ? width() : BoxWidth) - 24;
    int y = 14;
    for (QLabel *label : {m_title, m_message}) {
        if (label->isHidden())
            continue;
        // Lines in a fallback font (Chinese) can measure a pixel taller than
        // the label's own estimate: the taller of the two keeps them whole.
        const int measured = label->fontMetrics()
                                 .boundingRect(QRect(0, 0, inner, 1 << 20), int(label->alignment()) | Qt::TextWordWrap,
                                               label->text())
                                 .height();
        const int h = std::max(label->heightForWidth(inner), measured);
        // Each label is at least 18 px tall with an 8 px gap after it. Two one-line labels put the
        // buttons at y = 14 + 26 + 26 = 66.
        label->setGeometry(12, y, inner, std::max(h, 18));
        y += std::max(h, 18) + 8;
    }
    const bool sideBySide = m_style == Style::Alert && m_buttons.size() == 2;
    if (sideBySide) {
        // Two alert buttons share one row: (246 - 8) / 2 = 119 px each, 8 px apart.
        const int w = (inner - 8) / 2;
        for (int i = 0; i < 2; ++i)
            m_buttons.at(i)->setGeometry(12 + i * (w + 8), y, w, ButtonHeight);
        y += ButtonHeight + 12;
    } else {
        for (PhoneButton *b : std::as_const(m_buttons)) {
            b->setGeometry(12, y, inner, ButtonHeight);
            y += ButtonHeight + 8;
        }
        // Stacked buttons then end 8 + 4 = 12 px above the bottom, the same margin as the
        // side-by-side row.
        y += 4;
    }
    if (m_style == Style::ActionSheet)
        m_box->setGeometry(0, height() - y, width(), y);
    else
        m_box->setGeometry((width() - BoxWidth) / 2, (height() - y) / 2, BoxWidth, y);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool)
{
    if (m_dismissed)
        return;
    // Set first, so a slot that reacts to willDismiss cannot dismiss the alert a second time.
    m_dismissed = true;
    Q_EMIT willDismiss(this, index);
    // Hiding a focused widget hands the focus to the next one in the chain,
    // which may be a field of a screen that is leaving; a button's action
    // that wants a field focused has done so already.
    if (hasFocus())
        clearFocus();
    hide();
    shownAlerts().removeAll(this);
    m_shown = false;
    Q_EMIT didDismiss(this, index);
    // Deleted later, not now, because this often runs inside the alert's own button-click handler.
    deleteLater();
}

void AlertView::cancelAlert()
{
    // Only signals; the alert stays up until its owner dismisses it.
    if (!m_dismissed)
        Q_EMIT cancelled(this);
}

QList<AlertView *> AlertView::visibleAlerts()
{
    QList<AlertView *> list;
    for (const auto &alert : std::as_const(shownAlerts())) {
        // Deleted alerts are null and skipped here, but the list keeps their entries.
        if (alert && alert->m_shown)
            list.append(alert);
    }
    return list;
}

void AlertView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelAlert();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AlertView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Translucent black over the whole window dims the page behind the box.
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
    painter.setPen(QColor(255, 255, 255, 150));
    painter.setBrush(BoxColour);
    // The half-pixel inset keeps the one-pixel outline sharp. Alerts get 8 px corners and sheets
    // get square ones.
    painter.drawRoundedRect(QRectF(m_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5),
                            m_style == Style::Alert ? 8 : 0, m_style == Style::Alert ? 8 : 0);
    for (PhoneButton *b : m_buttons) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 45));
        // Button geometry is relative to the box, so it is shifted by the box's position into the
        // alert's coordinates.
        painter.drawRoundedRect(QRectF(b->geometry().translated(m_box->pos())), 5, 5);
    }
}

ActionSheet::ActionSheet(const QString &title, QWidget *parent) : AlertView(title, QString(), parent)
{
    // The style is set before any show, so both layoutBox and paintEvent treat this as a sheet.
    setStyle(Style::ActionSheet);
}
