/*
 * Reads the "autoresizing" property of widgets and moves them as their parent's height changes.
 * Each parent gets one Follower, found again by object name among its direct children, which
 * filters the parent's resize events. On each resize it applies the height change since its last
 * layout to every registered child: a height rule resizes the child (clamped at zero) and a top
 * rule moves it. install scans a whole tree and warns of unknown values; follow registers one view
 * quietly.
 */
#include "Autoresizing.h"

#include <QEvent>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

namespace {

Q_LOGGING_CATEGORY(lcAutoresizing, "loyalty.layouts")

constexpr char Property[] = "autoresizing";

enum class Rule { None, Height, Top };

Rule ruleOf(const QWidget *view, bool warn)
{
    const QVariant value = view->property(Property);
    if (!value.isValid())
        return Rule::None;
    const QString text = value.toString();
    if (text == u"height")
        return Rule::Height;
    if (text == u"top")
        return Rule::Top;
    // An empty value counts as unmarked and is not warned of.
    if (warn && !text.isEmpty())
        qCWarning(lcAutoresizing) << "unknown autoresizing" << text << "on" << view->objectName();
    return Rule::None;
}

// Lives in a parent and moves its marked children by the parent's change of
// height. It keeps the height it last laid out for rather than trusting the
// resize event: a hidden widget's resizes reach it as one event without the
// old size when it is shown.
class Follower : public QObject
{
public:
    explicit Follower(QWidget *parent) : QObject(parent), m_parent(parent), m_height(parent->height())
    {
        setObjectName(QStringLiteral("autoresizing"));
        parent->installEventFilter(this);
    }

    static Follower *of(QWidget *parent)
    {
        auto *found = parent->findChild<Follower *>(QStringLiteral("autoresizing"), Qt::FindDirectChildrenOnly);
        // A new follower takes the parent's present height as the height its frames were drawn
        // for.
        return found ? found : new Follower(parent);
    }

    void add(QWidget *view, Rule rule)
    {
        // Frames are relative to the height laid out so far.
        layOut();
        // A view added twice keeps one entry, and the later rule wins.
        for (Child &child : m_children) {
            if (child.view == view) {
                child.rule = rule;
                return;
            }
        }
        m_children.append({view, rule});
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_parent && event->type() == QEvent::Resize)
            layOut();
        // The resize still reaches the parent; the filter only watches.
        return QObject::eventFilter(watched, event);
    }

private:
    struct Child
    {
        QPointer<QWidget> view;
        Rule rule;
    };

    void layOut()
    {
        // Example: a parent drawn at 460 and now 548 gives a delta of 88. A height view of 400
        // becomes 488, and a top bar at y 416 moves to 504.
        const int delta = m_parent->height() - m_height;
        m_height = m_parent->height();
        // The baseline is updated before the check, so the same change is never applied twice.
        if (delta == 0)
            return;
        for (const Child &child : std::as_const(m_children)) {
            QWidget *view = child.view;
            // A deleted view, or one moved to another parent, is skipped but keeps its entry;
            // follow registers it with its new parent.
            if (!view || view->parentWidget() != m_parent)
                continue;
            const QRect frame = view->geometry();
            if (child.rule == Rule::Height)
                view->resize(frame.width(), std::max(0, frame.height() + delta));
            else if (child.rule == Rule::Top)
                view->move(frame.x(), frame.y() + delta);
        }
    }

    QWidget *m_parent;
    int m_height;
    QList<Child> m_children;
};

} // namespace

void Autoresizing::install(QWidget *root)
{
    if (!root)
        return;
    for (QWidget *view : root->findChildren<QWidget *>()) {
        if (const Rule rule = ruleOf(view, true); rule != Rule::None)
            Follower::of(view->parentWidget())->add(view, rule);
    }
}

void Autoresizing::follow(QWidget *view)
{
    QWidget *parent = view ? view->parentWidget() : nullptr;
    if (!parent)
        return;
    const Rule rule = ruleOf(view, false);
    if (rule != Rule::None)
        Follower::of(parent)->add(view, rule);
}
