/*
 * Shows a dimmed overlay with a panel that slides down from above the top edge and holds a title,
 * cancel and send buttons, the text to post and a count of characters left. Each text change runs
 * updateState, which sets the count, its colour, whether send is enabled and whether the text can
 * be edited. send passes the text to the engine, and its callback turns the view back to idle and
 * emits exactly one of sent, failed, notAuthorized or expired. The view is built hidden, shown
 * with showAnimated, and hideAnimated slides it out and deletes it, so the view is spent after one
 * hide.
 */
#include "MicroblogComposeView.h"

#include "ActivityIndicatorView.h"
#include "Animations.h"
#include "PhoneButton.h"
#include "PhoneWindow.h"
#include "ScaledHost.h"
#include "Texts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>

namespace {
// The panel's resting frame in overlay coordinates; the slide-in start and slide-out end both put
// its top at -236, just above the overlay.
constexpr QRect PanelFrame{10, 30, 300, 236};
constexpr QColor PanelColour{0xf4, 0xf4, 0xf4};
constexpr QColor AccentColour{0xe0, 0x5a, 0x2b};
} // namespace

MicroblogComposeView::MicroblogComposeView(MicroblogEngine *engine, const QString &text, QWidget *parent)
    : QWidget(parent), m_engine(engine), m_panel(new QWidget(this)), m_title(new QLabel(m_panel)),
      m_cancel(new PhoneButton(m_panel)), m_send(new PhoneButton(m_panel)), m_textView(new QPlainTextEdit(m_panel)),
      m_count(new QLabel(m_panel)), m_busy(new ActivityIndicatorView(m_panel))
{
    // Stays hidden until showAnimated sizes it and puts it on screen.
    hide();
    setObjectName(u"microblogCompose"_qs);
    setAccessibleName(Texts::get(u"weiboComposeTitle"_qs));
    m_title->setTextFormat(Qt::PlainText);
    m_count->setTextFormat(Qt::PlainText);
    m_title->setText(Texts::get(u"weiboComposeTitle"_qs));
    m_title->setAlignment(Qt::AlignCenter);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setGeometry(70, 8, 160, 28);
    m_cancel->setObjectName(u"composeCancel"_qs);
    m_cancel->setTitle(Texts::get(u"cancel"_qs));
    m_cancel->setGeometry(6, 6, 62, 32);
    m_send->setObjectName(u"composeSend"_qs);
    m_send->setTitle(Texts::get(u"weiboSend"_qs));
    m_send->setGeometry(232, 6, 62, 32);
    for (PhoneButton *button : {m_cancel, m_send}) {
        button->setTitleColor(AccentColour, PhoneButton::Normal);
        button->setTitleColor(AccentColour.darker(140), PhoneButton::Highlighted);
        button->setTitleColor(QColor(0xaa, 0xaa, 0xaa), PhoneButton::Disabled);
    }
    m_textView->setObjectName(u"composeText"_qs);
    m_textView->setAccessibleName(Texts::get(u"weiboComposeText"_qs));
    // This runs before textChanged is connected, so no update fires here; the explicit updateState
    // at the end of the constructor sets the first count.
    m_textView->setPlainText(text);
    m_textView->setGeometry(8, 44, 284, 156);
    // Tab leaves the editor instead of typing a tab, so the buttons can be reached by keyboard.
    m_textView->setTabChangesFocus(true);
    m_count->setObjectName(u"composeCount"_qs);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_count->setGeometry(150, 204, 142, 24);
    m_busy->setGeometry(8, 204, 24, 24);
    m_busy->setColor(AccentColour);
    m_panel->setGeometry(PanelFrame);
    connect(m_textView, &QPlainTextEdit::textChanged, this, &MicroblogComposeView::updateState);
    connect(m_cancel, &PhoneButton::clicked, this, &MicroblogComposeView::hideAnimated);
    connect(m_send, &PhoneButton::clicked, this, &MicroblogComposeView::send);
    updateState();
}

QString MicroblogComposeView::text() const
{
    return m_textView->toPlainText();
}

int MicroblogComposeView::remaining() const
{
    // For example, 150 code points give 140 - 150 = -10; the count turns red and send is disabled.
    // An emoji made of a surrogate pair counts once.
    return MicroblogEngine::MaxPostLength - MicroblogEngine::characterCount(text());
}

void MicroblogComposeView::updateState()
{
    const int left = remaining();
    m_count->setText(QString::number(left));
    QPalette palette = m_count->palette();
    palette.setColor(QPalette::WindowText, left < 0 ? QColor(0xcc, 0, 0) : QColor(0x77, 0x77, 0x77));
    m_count->setPalette(palette);
    // Text made only of whitespace counts as empty, so it cannot be sent even when it is within
    // the limit.
    m_send->setEnabled(!m_sending && left >= 0 && !text().trimmed().isEmpty());
    // Locks the text while a post is under way, so the shown text stays the one that was sent.
    m_textView->setReadOnly(m_sending);
}

void MicroblogComposeView::send()
{
    // Blocks a second send while one is under way, and rechecks the length and blank-text rules
    // the button state encodes.
    if (m_sending || !m_send->isEnabled())
        return;
    // With the engine gone the QPointer is null: fail at once without touching m_sending, so the
    // view stays editable.
    if (!m_engine) {
        Q_EMIT failed();
        return;
    }
    m_sending = true;
    m_busy->startAnimating();
    updateState();
    // The view can be deleted by hideAnimated before the answer arrives; the callback then does
    // nothing.
    QPointer<MicroblogComposeView> self(this);
    m_engine->post(text(), [self](MicroblogEngine::PostResult result) {
        if (!self)
            return;
        // The view is reset before the signal goes out, so handlers see isSending() false and a
        // usable send button.
        self->m_sending = false;
        self->m_busy->stopAnimating();
        self->updateState();
        switch (result) {
        case MicroblogEngine::PostResult::Sent: Q_EMIT self->sent(); break;
        case MicroblogEngine::PostResult::Failed: Q_EMIT self->failed(); break;
        case MicroblogEngine::PostResult::NotAuthorized: Q_EMIT self->notAuthorized(); break;
        case MicroblogEngine::PostResult::Expired: Q_EMIT self->expired(); break;
        }
    });
}

void MicroblogComposeView::showAnimated()
{
    Q_EMIT willAppear();
    // With a phone window the view covers it as an overlay; without one it stands alone at the
    // phone's size.
    if (PhoneWindow *host = PhoneWindow::current()) {
        setGeometry(host->rect());
        host->addOverlay(this);
    } else {
        resize(PhoneWindow::Width, PhoneWindow::Height);
        show();
    }
    // Starts the panel above the top edge (y = -236) and animates it to (10, 30).
    m_panel->move(PanelFrame.x(), -PanelFrame.height());
    m_textView->setFocus();
    QPointer<MicroblogComposeView> self(this);
    Animations::animate(m_panel, "pos", PanelFrame.topLeft(), SlideMs, [self] {
        if (self)
            Q_EMIT self->didAppear();
    });
}

void MicroblogComposeView::hideAnimated()
{
    // A second cancel, Escape or call during the slide-out does nothing; the flag is never cleared
    // because the view is deleted at the end.
    if (m_hiding)
        return;
    m_hiding = true;
    Q_EMIT willDisappear();
    QPointer<MicroblogComposeView> self(this);
    Animations::animate(m_panel, "pos", QPoint(PanelFrame.x(), -PanelFrame.height()), SlideMs, [self] {
        if (!self)
            return;
        // Focus is cleared when it rests on this view or any widget inside it, as reported by
        // ScaledHost, before the view is hidden and deleted.
        if (self->hasFocus() || self->isAncestorOf(ScaledHost::focusWidget()))
            self->clearFocus();
        self->hide();
        Q_EMIT self->didDisappear();
        // Deletion is deferred, so handlers of didDisappear still hold a live object.
        self->deleteLater();
    });
}

void MicroblogComposeView::keyPressEvent(QKeyEvent *event)
{
    // Escape works like cancel; every other key goes to QWidget's handling.
    if (event->key() == Qt::Key_Escape) {
        hideAnimated();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MicroblogComposeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A translucent black wash over the whole overlay dims what lies behind the panel.
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
    painter.setPen(QColor(0xcc, 0xcc, 0xcc));
    painter.setBrush(PanelColour);
    // The half-pixel inset puts the antialiased one-pixel border on whole pixels inside the
    // panel's frame.
    painter.drawRoundedRect(QRectF(m_panel->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // The separator sits 42 px below the panel top, between the buttons (ending at 38) and the
    // text (from 44).
    painter.drawLine(m_panel->x() + 1, m_panel->y() + 42, m_panel->x() + m_panel->width() - 1, m_panel->y() + 42);
}
