/*
 * Reads and writes the "tag" property on objects, searches widget trees by tag, and provides
 * helpers for transparency and for keeping a view the size of its parent.
 */
#include "Views.h"

#include <QEvent>

namespace {
const char *const TagProperty = "tag";
}

int Views::tag(const QObject *view)
{
    // A null view and a view with no tag set both give 0, so searching for 0 matches any view that
    // has no tag.
    return view ? view->property(TagProperty).toInt() : 0;
}

void Views::setTag(QObject *view, int tag)
{
    if (view)
        view->setProperty(TagProperty, tag);
}

QWidget *Views::withTag(QWidget *root, int tag)
{
    if (!root)
        return nullptr;
    if (Views::tag(root) == tag)
        return root;
    // Depth first: a child's whole subtree is searched before the next child.
    for (QWidget *child : subviews(root)) {
        if (QWidget *found = withTag(child, tag))
            return found;
    }
    return nullptr;
}

void Views::makeTransparent(QWidget *view)
{
    view->setAutoFillBackground(false);
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->setStyleSheet(QString());
}

namespace {

// A child of the view, so it is deleted together with the view.
class ParentFiller : public QObject
{
public:
    explicit ParentFiller(QWidget *view) : QObject(view), m_view(view) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only resizes of the view's current parent count, so after a reparent the old parent's
        // resizes are ignored.
        if (event->type() == QEvent::Resize && watched == m_view->parentWidget())
            m_view->setGeometry(m_view->parentWidget()->rect());
        // Returning false lets the resize still reach the parent.
        return false;
    }

private:
    QWidget *m_view;
};

} // namespace

void Views::fillParent(QWidget *view)
{
    QWidget *parent = view ? view->parentWidget() : nullptr;
    if (!parent)
        return;
    // The view is sized to the parent now; later resizes are applied by the filter.
    view->setGeometry(parent->rect());
    parent->installEventFilter(new ParentFiller(view));
}

QList<QWidget *> Views::subviews(const QWidget *view)
{
    QList<QWidget *> list;
    if (!view)
        return list;
    // children() is in creation and stacking order; objects that are not widgets are skipped.
    for (QObject *child : view->children()) {
        if (child->isWidgetType())
            list.append(static_cast<QWidget *>(child));
    }
    return list;
}
