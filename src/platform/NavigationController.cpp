/*
 * Manages a stack of ViewControllers shown one at a time under a NavigationBar. Push and pop
 * change the stack at once and emit stackChanged. If the view is loaded, they then call
 * transition, which slides the new top's view over the content area, begins the appearance calls
 * and stores a completion that ends them. finishTransition runs that completion once, whether the
 * animation finishes, is stopped by another animation, or a new push or pop arrives first. No
 * views exist until loadView builds the bar, the content area and the top view.
 */
#include "NavigationController.h"

#include "Animations.h"
#include "NavigationBar.h"
#include "ScaledHost.h"

#include <QApplication>
#include <QEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTimer>

namespace {
// A function-local static, so setDefaultBarFactory can set it before any controller exists.
// Controllers built without a bar use it, or a plain NavigationBar when it is empty.
std::function<NavigationBar *()> &defaultBarFactory()
{
    static std::function<NavigationBar *()> factory;
    return factory;
}
constexpr int TransitionMs = 300;
} // namespace

NavigationController::NavigationController(ViewController *root, NavigationBar *bar, QObject *parent)
    : ViewController(parent), m_bar(bar)
{
    if (!m_bar)
        m_bar = defaultBarFactory() ? defaultBarFactory()() : new NavigationBar;
    if (root) {
        // The controller takes QObject ownership of the root, as push does for each pushed screen.
        root->setParent(this);
        root->setParentViewController(this);
        m_stack.append(root);
    }
}

NavigationController::~NavigationController()
{
    if (m_transition) {
        m_transition->stop();
        m_transitionDone = nullptr;
    }
    // Screens go before the view so that their views are not deleted twice.
    for (const auto &c : m_stack)
        delete c.data();
    // The bar is deleted here only when no widget owns it, which is the case if loadView never put
    // it into the view.
    if (m_bar && !m_bar->parent())
        delete m_bar.data();
}

void NavigationController::setDefaultBarFactory(std::function<NavigationBar *()> factory)
{
    defaultBarFactory() = std::move(factory);
}

QList<ViewController *> NavigationController::viewControllers() const
{
    QList<ViewController *> list;
    for (const auto &c : m_stack) {
        if (c)
            list.append(c);
    }
    return list;
}

ViewController *NavigationController::rootViewController() const
{
    // Entries are QPointers, so a screen deleted elsewhere reads as null here, while
    // viewControllers skips it.
    return m_stack.isEmpty() ? nullptr : m_stack.constFirst().data();
}

ViewController *NavigationController::topViewController() const
{
    return m_stack.isEmpty() ? nullptr : m_stack.constLast().data();
}

ViewController *NavigationController::visibleViewController() const
{
    ViewController *top = topViewController();
    // A screen presented over the top one counts as the visible one instead.
    if (top && top->presentedViewController())
        return top->presentedViewController();
    return top;
}

void NavigationController::loadView()
{
    auto *view = new QWidget;
    view->resize(320, 480);
    m_bar->setParent(view);
    m_content = new QWidget(view);
    m_content->setObjectName(QStringLiteral("navigationContent"));
    // Resizes of the view reach eventFilter, which lays out the bar and the content area again.
    view->installEventFilter(this);
    // Set first: the root's viewDidLoad may ask for the stack's view.
    setView(view);
    // The first layout gives m_content its size before the top view takes it. The second runs
    // after the bar has the top item.
    layoutChildren();
    if (ViewController *top = topViewController()) {
        top->view()->setParent(m_content);
        top->view()->setGeometry(m_content->rect());
        top->view()->show();
        m_bar->setItem(top->navigationItem());
    }
    layoutChildren();
}

bool NavigationController::eventFilter(QObject *watched, QEvent *event)
{
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize)
        layoutChildren();
    return ViewController::eventFilter(watched, event);
}

QRect NavigationController::contentRect() const
{
    return m_content ? m_content->rect() : QRect();
}

void NavigationController::layoutChildren()
{
    if (!m_content)
        return;
    QWidget *v = m_content->parentWidget();
    // The bar takes the top 44 pixels: a 320×480 view leaves a 320×436 content area at y 44.
    m_bar->setGeometry(0, 0, v->width(), NavigationBar::Height);
    m_content->setGeometry(0, NavigationBar::Height, v->width(), v->height() - NavigationBar::Height);
    // While sliding, views keep their animated positions; the completion sizes the arriving view
    // afterwards.
    if (isTransitioning())
        return;
    for (const auto &c : m_stack) {
        if (c && c->isViewLoaded() && c->view()->parentWidget() == m_content)
            c->view()->setGeometry(m_content->rect());
    }
}

void NavigationController::pushViewController(ViewController *controller, bool animated)
{
    // A null screen, or one already on the stack, is ignored.
    if (!controller || m_stack.contains(controller))
        return;
    // A running transition is completed first, so its completion never sees a stack changed under
    // it.
    finishTransition();
    ViewController *from = topViewController();
    controller->setParent(this);
    controller->setParentViewController(this);
    m_stack.append(controller);
    Q_EMIT stackChanged();
    // Before loadView a push only changes the stack; loadView later shows whatever is on top.
    if (!isViewLoaded())
        return;
    transition(from, controller, true, animated, {});
}

ViewController *NavigationController::popViewControllerAnimated(bool animated)
{
    finishTransition();
    // The root is never popped; with fewer than two screens this returns null.
    if (m_stack.size() < 2)
        return nullptr;
    QPointer<ViewController> popped = m_stack.takeLast();
    Q_EMIT stackChanged();
    // With no view, the popped screen is only scheduled for deletion, without any appearance
    // calls.
    if (!isViewLoaded()) {
        popped->deleteLater();
        return popped;
    }
    // The popped screen keeps its parent link until its slide-out ends, then is detached and
    // deleted later. The QPointer covers the case where it is deleted first.
    transition(popped, topViewController(), false, animated, [popped] {
        if (popped) {
            popped->setParentViewController(nullptr);
            popped->deleteLater();
        }
    });
    return popped;
}

void NavigationController::popToRootViewControllerAnimated(bool animated)
{
    finishTransition();
    if (m_stack.size() < 2)
        return;
    // The screens between the top and the root go without appearing.
    while (m_stack.size() > 2) {
        // Taking index size-2 each time removes the screen just below the top. A stack of 5 loses
        // indices 3, 2 and 1, leaving the root and the top for the animated pop.
        QPointer<ViewController> middle = m_stack.takeAt(m_stack.size() - 2);
        if (middle)
            middle->deleteLater();
    }
    popViewControllerAnimated(animated);
}

void NavigationController::transition(ViewController *from, ViewController *to, bool forward,
                                      bool animated, std::function<void()> done)
{
    // Appearance calls are made only when the stack itself is on screen or appearing.
    const bool shown = isVisible() || appearance() == Appearance::Appearing;
    // A leaving screen gives up the keyboard before it slides, so no field of
    // it reacts to focus (and moves its view) while it goes.
    if (from && from->isViewLoaded()) {
        QWidget *focus = ScaledHost::focusWidget();
        if (focus && from->view()->isAncestorOf(focus))
            focus->clearFocus();
    }
    QWidget *toView = to->view();
    toView->setParent(m_content);
    const QRect area = m_content->rect();
    const int w = area.width();
    if (shown) {
        if (from)
            from->beginDisappearance(animated);
        to->beginAppearance(animated);
    }
    m_bar->setItem(to->navigationItem());
    // A push starts the new view one full width to the right. A pop starts the revealed view a
    // third of the width to the left, e.g. x -106 for a 320-wide area.
    toView->setGeometry(area.translated(forward ? w : -w / 3, 0));
    toView->show();
    // The raised view is the one that moves over the other: the pushed one on a push, the leaving
    // one on a pop.
    if (forward)
        toView->raise();
    else if (from && from->isViewLoaded())
        from->view()->raise();

    // The completion holds QPointers, so screens deleted before it runs are skipped.
    m_transitionDone = [this, from = QPointer<ViewController>(from), to = QPointer<ViewController>(to),
                        shown, done = std::move(done)] {
        if (from && from->isViewLoaded())
            from->view()->hide();
        // The content area may have changed height meanwhile.
        if (to)
            to->view()->setGeometry(m_content->rect());
        if (shown) {
            if (from)
                from->endDisappearance();
            if (to)
                to->endAppearance();
        }
        if (done)
            done();
    };

    // Without animation the completion runs now, before this call returns.
    if (!animated || !Animations::enabled()) {
        finishTransition();
        return;
    }
    m_transition = new QParallelAnimationGroup(this);
    auto *slideIn = new QPropertyAnimation(toView, "pos");
    slideIn->setDuration(TransitionMs);
    slideIn->setEndValue(area.topLeft());
    m_transition->addAnimation(slideIn);
    if (from && from->isViewLoaded()) {
        auto *slideOut = new QPropertyAnimation(from->view(), "pos");
        slideOut->setDuration(TransitionMs);
        // These mirror the start offsets: the old view leaves a third to the left on a push, a
        // full width to the right on a pop.
        slideOut->setEndValue(QPoint(forward ? -w / 3 : w, 0));
        m_transition->addAnimation(slideOut);
    }
    // Another animation of the same property stops the whole group without
    // "finished"; the transition must end all the same.
    connect(m_transition, &QAbstractAnimation::stateChanged, this,
            [this, group = m_transition](QAbstractAnimation::State state) {
                // The comparison ignores stops of a group that was already replaced or finished,
                // since finishTransition clears m_transition before stopping it.
                if (state == QAbstractAnimation::Stopped && group == m_transition)
                    finishTransition();
            });
    m_transition->start();
}

void NavigationController::finishTransition()
{
    if (m_transition) {
        auto *group = m_transition;
        // Clearing m_transition before stop makes the stateChanged handler see a different group,
        // so it does not call back in here.
        m_transition = nullptr;
        group->stop();
        group->deleteLater();
    }
    // exchange empties the completion before running it, so a push or pop made from inside it
    // cannot run it twice.
    if (auto done = std::exchange(m_transitionDone, nullptr))
        done();
}

// When the whole stack appears or disappears, the matching calls go to the top screen only.
void NavigationController::viewWillAppear(bool animated)
{
    if (ViewController *top = topViewController())
        top->beginAppearance(animated);
}

void NavigationController::viewDidAppear(bool)
{
    if (ViewController *top = topViewController())
        top->endAppearance();
}

void NavigationController::viewWillDisappear(bool animated)
{
    if (ViewController *top = topViewController())
        top->beginDisappearance(animated);
}

void NavigationController::viewDidDisappear(bool)
{
    if (ViewController *top = topViewController())
        top->endDisappearance();
}
