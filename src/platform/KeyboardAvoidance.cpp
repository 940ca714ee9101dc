#include "KeyboardAvoidance.h"

#include "Animations.h"
#include "TextField.h"

#include <QApplication>
#include <QInputMethod>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <algorithm>

namespace {

constexpr int MoveMs = 300;

// The field a form is editing: its focused text input, or a field that began
// editing without the focus (no active window yet).
QWidget *editedField(QWidget *form)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && form->isAncestorOf(focus)
        && (qobject_cast<QLineEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus)
            || qobject_cast<QTextEdit *>(focus)))
        return focus;
    TextField *field = TextField::current();
    return field && form->isAncestorOf(field) ? field : nullptr;
}

class Follower : public QObject
{
public:
    explicit Follower(QWidget *form) : QObject(form), m_form(form)
    {
        setObjectName(QStringLiteral("keyboardAvoidance"));
        QInputMethod *input = QGuiApplication::inputMethod();
        connect(input, &QInputMethod::visibleChanged, this, &Follower::update);
        connect(input, &QInputMethod::keyboardRectangleChanged, this, &Follower::update);
        connect(qApp, &QApplication::focusChanged, this, &Follower::update);
        // Our panel shows and hides with a field's editing, with or without the focus.
        for (TextField *field : form->findChildren<TextField *>()) {
            connect(field, &TextField::editingDidBegin, this, &Follower::update);
            connect(field, &TextField::editingDidEnd, this, &Follower::update);
        }
    }

private:
    void update()
    {
        QWidget *container = m_form ? m_form->parentWidget() : nullptr;
        if (!container)
            return;
        int shift = 0;
        if (QWidget *field = editedField(m_form)) {
            // Where the field is while the form rests, whatever it does now.
            const QRect atRest(field->mapTo(m_form.data(), QPoint(0, 0)) + QPoint(m_form->x(), 0), field->size());
            shift = KeyboardAvoidance::formShift(atRest, KeyboardAvoidance::coveredTop(container), 0);
        }
        if (shift == m_shift)
            return;
        m_shift = shift;
        Animations::animate(m_form, "pos", QPoint(m_form->x(), shift), MoveMs);
    }

    QPointer<QWidget> m_form;
    int m_shift = 0;
};

} // namespace

int KeyboardAvoidance::formShift(const QRect &field, std::optional<int> coveredTop, int visibleTop, int margin)
{
    if (!coveredTop)
        return 0;
    const int needed = *coveredTop - margin - (field.y() + field.height());
    if (needed >= 0)
        return 0;
    // The field's top stays in sight: a field taller than the room left
    // shows its top, where the typing starts.
    const int highest = visibleTop - field.y();
    return std::min(0, std::max(needed, highest));
}

std::optional<int> KeyboardAvoidance::coveredTop(const QWidget *container)
{
    std::optional<int> top;
    const auto cover = [&](const QPoint &global) {
        const int y = container->mapFromGlobal(global).y();
        top = top ? std::min(*top, y) : y;
    };
    QInputMethod *input = QGuiApplication::inputMethod();
    if (input->isVisible()) {
        // The platform's rectangle is in window coordinates; Qt hands it out
        // in the focused item's, through the item's transform.
        const QRect keyboard = input->inputItemTransform().mapRect(input->keyboardRectangle()).toAlignedRect();
        if (!keyboard.isEmpty())
            cover(container->window()->mapToGlobal(keyboard.topLeft()));
    }
    if (QWidget *panel = TextField::activeInputPanel())
        cover(panel->mapToGlobal(QPoint(0, 0)));
    return top;
}

void KeyboardAvoidance::follow(QWidget *form)
{
    if (form && !form->findChild<QObject *>(QStringLiteral("keyboardAvoidance"), Qt::FindDirectChildrenOnly))
        new Follower(form);
}
