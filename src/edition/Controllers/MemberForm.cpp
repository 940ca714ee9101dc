/*
 * Free helpers that the login and registration screens call during setup: each field gets a
 * placeholder, a label and a keyboard bar, Tab and Return move through the form in a given order,
 * and a failed rule shows an alert that puts the focus back into its field.
 */
#include "MemberForm.h"

#include "MyAlertView.h"
#include "NavigationController.h"
#include "ScreenTools.h"
#include "Texts.h"
#include "TextField.h"
#include "UserMgr.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

void MemberForm::prepareField(TextField *field, QLabel *label, const QString &placeholder, QObject *screen,
                              std::function<void()> done)
{
    // A missing field is skipped entirely, so a form whose layout lacks one still sets up the
    // rest.
    if (!field)
        return;
    field->setPlaceholderText(placeholder);
    if (label)
        label->setBuddy(field);
    field->setInputAccessoryView(ScreenTools::createAccessoryView(screen, std::move(done)));
}

void MemberForm::orderFocus(const QList<QWidget *> &controls)
{
    // Only widgets with NoFocus are changed, to Tab focus, so the chain below can reach them;
    // every other widget keeps its policy.
    for (QWidget *control : controls) {
        if (control->focusPolicy() == Qt::NoFocus)
            control->setFocusPolicy(Qt::TabFocus);
    }
    // Starting at 1 links each control to the one before it; an empty or one-item list sets no
    // order.
    for (qsizetype i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls.at(i - 1), controls.at(i));
}

void MemberForm::chainReturn(const QList<TextField *> &fields, QObject *screen, std::function<void()> send)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        TextField *next = i + 1 < fields.size() ? fields.at(i + 1) : nullptr;
        // The next field is held through a QPointer, so if it is destroyed later, Return in this
        // field runs send instead; the connection ends when screen is destroyed.
        QObject::connect(fields.at(i), &QLineEdit::returnPressed, screen, [next = QPointer<TextField>(next), send] {
            if (next)
                next->becomeFirstResponder();
            else if (send)
                send();
        });
    }
}

void MemberForm::endAllEditing(QWidget *view)
{
    TextField::endEditing(view);
}

void MemberForm::showValidationAlert(const QString &message, TextField *field, const QString &buttonKey)
{
    auto *alert = new MyAlertView(Texts::get(u"warningTitle"_qs), message);
    alert->addButtonWithTitle(Texts::get(buttonKey), [field = QPointer<TextField>(field)](MyAlertView *, int) {
        if (field)
            field->becomeFirstResponder();
    });
    alert->show();
}

bool MemberForm::popWhenLoggedIn(ViewController *screen)
{
    // A member id of zero or below counts as logged out.
    if (UserMgr::getMemberId() <= 0)
        return false;
    // With screen as the context, the deferred call is dropped if screen is destroyed first; it
    // pops only while screen is still the top of its stack.
    QTimer::singleShot(0, screen, [screen] {
        NavigationController *nav = screen->navigationController();
        if (nav && nav->topViewController() == screen)
            nav->popViewControllerAnimated(false);
    });
    return true;
}
