#include "KeyboardAvoidance.h"

#include "Animations.h"
#include "ScaledHost.h"
#include "TextField.h"

#include <QApplication>
#include <QInputMethod>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int MoveMs = 300;

// The field a form is editing: its focused text input, or a field that began
// editing without the focus (no active window yet).
QWidget *editedField(QWidget *form)
{
    QWidget *focus = ScaledHost::focusWidget();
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
        // Inside a scaled host the application's focus stays on the host:
        // the fields tell of their own.
        for (QWidget *field : form->findChildren<QWidget *>()) {
            if (qobject_cast<QLineEdit *>(field) || qobject_cast<QPlainTextEdit *>(field)
                || qobject_cast<QTextEdit *>(field))
                field->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        return QObject::eventFilter(watched, event);
    }

private:
    // The form's own parts, at rest, but for the field's and the background.
    QList<QRect> rowsAtRest(const QWidget *field) const
    {
        QList<QRect> rows;
        for (QWidget *child : m_form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(m_form) && child != field && !child->isAncestorOf(field)
                && child->height() < m_form->height())
                rows << child->geometry().translated(m_form->x(), 0);
        }
        return rows;
    }

    void update()
    {
        QWidget *container = m_form ? m_form->parentWidget() : nullptr;
        if (!container)
            return;
        int shift = 0;
        if (QWidget *field = editedField(m_form)) {
            // Where the field is while the form rests, whatever it does now.
            const QRect atRest(field->mapTo(m_form.data(), QPoint(0, 0)) + QPoint(m_form->x(), 0), field->size());
            shift = KeyboardAvoidance::formShift(atRest, KeyboardAvoidance::coveredTop(container), 0, rowsAtRest(field));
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

int KeyboardAvoidance::formShift(const QRect &field, std::optional<int> coveredTop, int visibleTop,
                                 const QList<QRect> &rows, int margin)
{
    if (!coveredTop)
        return 0;
    const int needed = *coveredTop - margin - (field.y() + field.height());
    if (needed >= 0)
        return 0;
    // The field's top stays in sight: a field taller than the room left
    // shows its top, where the typing starts.
    const int highest = std::min(0, visibleTop - field.y());
    int shift = std::min(0, std::max(needed, highest));
    // Each pass moves further up; a row is pushed out at most once.
    for (qsizetype pass = 0; pass < rows.size(); ++pass) {
        bool moved = false;
        for (const QRect &row : rows) {
            const int top = row.y() + shift;
            const int bottom = row.y() + row.height() + shift;
            const int out = visibleTop - (row.y() + row.height());
            if (top < visibleTop && bottom > visibleTop && out >= highest) {
                shift = out;
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    return shift;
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
        // The platform's rectangle is in the native window's pixels (a scaled
        // host's, not the phone window's points); Qt hands it out in the
        // focused item's coordinates, through the item's transform.
        const QRect keyboard = input->inputItemTransform().mapRect(input->keyboardRectangle()).toAlignedRect();
        const QWindow *native = QGuiApplication::focusWindow();
        if (!keyboard.isEmpty())
            cover(native ? native->mapToGlobal(keyboard.topLeft()) : container->window()->mapToGlobal(keyboard.topLeft()));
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
