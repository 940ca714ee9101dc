/*
 * Connects one-line fields to a single shared input panel at the bottom of the phone window. A
 * field begins editing on focus in, or directly from becomeFirstResponder, and its accessory bar
 * and input view then move from the field into the shared panel. They move back to the field,
 * hidden, when editing ends or when another field takes the panel. The three globals hold the
 * panel, the field whose parts are in it now, and the field that began editing last.
 */
#include "TextField.h"

#include "KeyStepping.h"
#include "PhoneWindow.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace {
// Created when it is first needed, as a child of the phone window, and shared by all fields.
QPointer<QWidget> g_panel;
QPointer<TextField> g_panelOwner;
QPointer<TextField> g_current;

// Only the children that exist at this call are changed.
void keepFocusOnField(QWidget *view)
{
    // Taps in the panel must not take the focus from the field being edited.
    view->setFocusPolicy(Qt::NoFocus);
    for (QWidget *child : view->findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
}
} // namespace

TextField::TextField(QWidget *parent) : QLineEdit(parent) {}

TextField::~TextField()
{
    // Returning the parts to the field before deleting them keeps the shared panel from staying on
    // screen with nothing in it.
    if (g_panelOwner == this)
        hidePanel();
    delete m_inputView.data();
    delete m_accessory.data();
}

void TextField::setInputView(QWidget *view)
{
    if (view == m_inputView)
        return;
    delete m_inputView.data();
    m_inputView = view;
    if (view) {
        view->setParent(this, Qt::Widget);
        view->hide();
        keepFocusOnField(view);
    }
    // The input view replaces the keyboard: typing stays out of the field.
    setReadOnly(view != nullptr);
    // Re-showing while editing brings the new view onto the screen at once.
    if (m_editing)
        showPanel();
}

void TextField::setInputAccessoryView(QWidget *view)
{
    if (view == m_accessory)
        return;
    delete m_accessory.data();
    m_accessory = view;
    if (view) {
        view->setParent(this, Qt::Widget);
        view->hide();
        keepFocusOnField(view);
    }
    if (m_editing)
        showPanel();
}

void TextField::becomeFirstResponder()
{
    setFocus(Qt::OtherFocusReason);
    // Without an active window Qt delivers no focus event; begin editing anyway.
    if (!m_editing && !hasFocus())
        beginEditing();
}

void TextField::resignFirstResponder()
{
    // Also when the window is not active yet: the focus it would give the
    // field on activation goes too.
    clearFocus();
    if (m_editing) {
        m_editing = false;
        hidePanel();
        Q_EMIT editingDidEnd();
    }
}

void TextField::endEditing(QWidget *root)
{
    if (!root)
        return;
    for (TextField *field : root->findChildren<TextField *>())
        field->resignFirstResponder();
}

void TextField::beginEditing()
{
    m_editing = true;
    g_current = this;
    showPanel();
    Q_EMIT editingDidBegin();
}

TextField *TextField::current()
{
    return g_current && g_current->m_editing ? g_current.data() : nullptr;
}

QWidget *TextField::activeInputPanel()
{
    return g_panel && g_panel->isVisible() ? g_panel.data() : nullptr;
}

void TextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (!m_editing)
        beginEditing();
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (m_editing) {
        m_editing = false;
        hidePanel();
        Q_EMIT editingDidEnd();
    }
}

void TextField::keyPressEvent(QKeyEvent *event)
{
    auto *stepping = dynamic_cast<KeyStepping *>(m_inputView.data());
    // The keypad flag alone still counts as plain, so number-pad arrows step the view too.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Keys that the input view does not take go on to the line edit.
    if (stepping && plain && stepping->stepByKey(event->key())) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextField::showPanel()
{
    // Another field's parts are returned to it first, since the panel holds one field's parts at a
    // time.
    if (g_panelOwner && g_panelOwner != this)
        g_panelOwner->hidePanel();
    QWidget *host = PhoneWindow::current();
    if (!host || (!m_inputView && !m_accessory))
        return;
    if (!g_panel) {
        g_panel = new QWidget(host);
        g_panel->setObjectName(QStringLiteral("inputPanel"));
        g_panel->setAutoFillBackground(true);
    }
    g_panelOwner = this;
    int y = 0;
    for (QWidget *part : {m_accessory.data(), m_inputView.data()}) {
        if (!part)
            continue;
        part->setParent(g_panel);
        // A part with no height yet gets 216 pixels. For example, a 44-pixel accessory and an
        // input view of height 0 make a 260-pixel panel at host height minus 260.
        const int h = part->height() > 0 ? part->height() : 216;
        part->setGeometry(0, y, host->width(), h);
        part->show();
        y += h;
    }
    g_panel->setGeometry(0, host->height() - y, host->width(), y);
    g_panel->show();
    g_panel->raise();
}

void TextField::hidePanel()
{
    // Only the field whose parts are in the panel may hide it, so a field losing focus after
    // another has taken over leaves the panel alone.
    if (g_panelOwner != this)
        return;
    for (QWidget *part : {m_accessory.data(), m_inputView.data()}) {
        if (part) {
            part->hide();
            part->setParent(this, Qt::Widget);
        }
    }
    if (g_panel)
        g_panel->hide();
    g_panelOwner = nullptr;
}
