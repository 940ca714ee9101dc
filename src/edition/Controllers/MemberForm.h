#pragma once

#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QObject;
class QWidget;
class TextField;
class ViewController;

// What the login and registration forms share: their fields, the alert of a
// failed rule and leaving when a member is already logged in.
namespace MemberForm {

// Gives field its placeholder, label (which also names it to assistive
// technology) and the keyboard bar whose "done" runs done while screen lives.
void prepareField(TextField *field, QLabel *label, const QString &placeholder, QObject *screen,
                  std::function<void()> done);

// The keyboard's Tab goes through controls in this order, the form's reading
// order; buttons join it.
void orderFocus(const QList<QWidget *> &controls);

// Return in each field goes on to the next one; in the last it runs send.
void chainReturn(const QList<TextField *> &fields, QObject *screen, std::function<void()> send);

// Every field of the view gives up the keyboard (the view then moves back,
// KeyboardAvoidance).
void endAllEditing(QWidget *view);

// The alert of the first failing rule; its button (titled with the text of
// buttonKey) puts the focus into field.
void showValidationAlert(const QString &message, TextField *field, const QString &buttonKey = QStringLiteral("ok"));

// True when a member is logged in; the screen then leaves its stack, not
// animated, on the next turn of the main loop: it is asked while the stack is
// still showing it, and a stack cannot pop in the middle of a push.
bool popWhenLoggedIn(ViewController *screen);

} // namespace MemberForm
