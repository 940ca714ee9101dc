/*
 * A fixed-width window that enters itself in a process-wide list, so current() returns the newest
 * live one. It keeps a root screen lowered beneath its other child layers. A resize refits the
 * root view, and when the height actually changed it also stretches or re-docks the other direct
 * children.
 */
#include "PhoneWindow.h"

#include "ShakeDetector.h"
#include "ViewController.h"

#include <QEvent>
#include <QList>

#include <utility>

namespace {
QList<PhoneWindow *> &windows()
{
    static QList<PhoneWindow *> list;
    return list;
}
} // namespace

PhoneWindow::PhoneWindow(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(Width);
    setMinimumHeight(MinimumHeight);
    resize(Width, Height);
    setWindowTitle(QStringLiteral("Loyalty"));
    // The destructor removes the window again, so current() never returns a destroyed one.
    windows().append(this);
    ShakeDetector::instance().attachShortcut(this);
}

PhoneWindow::~PhoneWindow()
{
    windows().removeAll(this);
}

PhoneWindow *PhoneWindow::current()
{
    return windows().isEmpty() ? nullptr : windows().constLast();
}

void PhoneWindow::setRootViewController(ViewController *controller)
{
    if (m_root == controller)
        return;
    // The old root's view is taken out of this window so it stops drawing here; it is detached,
    // not deleted.
    if (m_root && m_root->isViewLoaded()) {
        m_root->view()->hide();
        m_root->view()->setParent(nullptr);
    }
    m_root = controller;
    if (!controller)
        return;
    controller->setParent(this);
    QWidget *view = controller->view();
    view->setParent(this);
    view->setGeometry(rect());
    // Lowered so that overlays and presented screens already in the window stay above the new
    // root.
    view->lower();
    controller->beginAppearance(false);
    view->show();
    controller->endAppearance();
}

void PhoneWindow::addOverlay(QWidget *widget)
{
    if (widget->parentWidget() != this)
        widget->setParent(this);
    widget->raise();
    widget->show();
}

void PhoneWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange)
        Q_EMIT activationChanged(isActiveWindow());
    QWidget::changeEvent(event);
}

void PhoneWindow::resizeEvent(QResizeEvent *event)
{
    followHeight();
    QWidget::resizeEvent(event);
}

void PhoneWindow::followHeight()
{
    // The new height is recorded before anything else, so a resize that keeps the height only
    // refits the root view.
    const int old = std::exchange(m_laidOutHeight, height());
    if (m_root && m_root->isViewLoaded())
        m_root->view()->setGeometry(rect());
    if (old == height())
        return;
    // Layers that filled the window (presented screens, alerts, sheets; one
    // still sliding in too) fill it again; a panel docked to the bottom (the
    // pickers' and the "done" bar's) stays docked.
    for (QWidget *layer : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (m_root && m_root->isViewLoaded() && layer == m_root->view())
            continue;
        const QRect frame = layer->geometry();
        // For example, going from 568 to 600, a layer 568 tall becomes 600 tall, and a 216-tall
        // panel whose bottom edge is at 567 moves from y 352 to y 384.
        if (frame.height() == old)
            layer->resize(frame.width(), height());
        else if (frame.bottom() + 1 == old)
            layer->move(frame.x(), height() - frame.height());
    }
}
