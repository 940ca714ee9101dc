/*
 * Base class for the app's screens. It registers the layout's styled view classes once, puts a
 * loading indicator on the navigation stack's view, styles the bar, and gives every screen whose
 * class differs from the root's a custom back button. showLoading, hideLoading and showToast use
 * the same host. setRightBarButton builds the bar's image buttons with normal, pressed and faded
 * disabled images. One event filter per stack paints the application background in the strip below
 * the top screen.
 */
#include "MainCtrl.h"

#include "CustomNavigationBar.h"
#include "Images.h"
#include "NavigationController.h"
#include "PhoneButton.h"
#include "ProgressHUD.h"
#include "StyledViews.h"
#include "Texts.h"

#include <QEvent>

#include <typeinfo>

namespace {

// A form moved up above the keyboard uncovers a strip of its stack below it;
// the strip shows the application's background, not the bare window.
class StackBackground : public QObject
{
public:
    static void install(NavigationController *nav)
    {
        // The object name marks the filter, so each screen's viewDidLoad can call install and the
        // stack still gets only one filter.
        const QString name = u"stackBackground"_qs;
        QWidget *stackView = nav->view();
        if (!stackView->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
            stackView->installEventFilter(new StackBackground(nav, name));
    }

protected:
    // Its parent is the stack's view, so it is destroyed with that view, and install finds it
    // there by name.
    StackBackground(NavigationController *nav, const QString &name) : QObject(nav->view()), m_nav(nav)
    {
        setObjectName(name);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter paints before the stack handles the event and always returns false, so the
        // stack still paints itself.
        if (event->type() != QEvent::Paint || watched != parent() || !m_nav)
            return false;
        ViewController *top = m_nav->topViewController();
        if (!top || !top->isViewLoaded())
            return false;
        auto *stackView = static_cast<QWidget *>(watched);
        // screenBottom is the top screen's bottom edge in stack coordinates. A 600-high screen
        // moved up 200 in a 600-high stack gives 400, so the strip from 400 to 599 is painted.
        const int screenBottom = top->view()->mapTo(stackView, QPoint(0, top->view()->height())).y();
        const QRect uncovered(0, screenBottom, stackView->width(), stackView->height() - screenBottom);
        // When the screen reaches the stack's bottom or goes past it, the strip is empty and
        // nothing is painted.
        if (!uncovered.isEmpty())
            StyledViews::paintBackground(stackView, uncovered);
        return false;
    }

private:
    QPointer<NavigationController> m_nav;
};

} // namespace

MainCtrl::MainCtrl(QObject *parent) : ViewController(parent)
{
    // The layout files of the screens place the self-styling views.
    static const bool registered = [] {
        StyledViews::registerLayoutClasses();
        return true;
    }();
    Q_UNUSED(registered);
}

MainCtrl::~MainCtrl()
{
    // The indicator lives on the stack's view, which outlives the screen.
    delete m_hud.data();
}

QWidget *MainCtrl::hudHost()
{
    // A screen that is not in a stack hosts the indicator and toasts on its own view.
    if (NavigationController *nav = navigationController())
        return nav->view();
    return view();
}

void MainCtrl::viewDidLoad()
{
    // The indicator is made here, so before viewDidLoad m_hud is null and showLoading does
    // nothing.
    m_hud = new ProgressHUD(hudHost());
    if (NavigationController *nav = navigationController()) {
        if (auto *bar = qobject_cast<CustomNavigationBar *>(nav->navigationBar())) {
            bar->setBackgroundWith(Images::named(u"tital.png"_qs));
            bar->setNavigationController(nav);
        }
        StackBackground::install(nav);
    }
    setCustomerBackBtn();
}

void MainCtrl::setCustomerBackBtn()
{
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    ViewController *visible = nav->visibleViewController();
    ViewController *root = nav->rootViewController();
    // The comparison is by dynamic type, not identity, so a pushed screen of the same class as the
    // root gets no back button.
    if (!visible || !root || typeid(*visible) == typeid(*root))
        return;
    auto *bar = qobject_cast<CustomNavigationBar *>(nav->navigationBar());
    if (!bar)
        return;
    PhoneButton *back = bar->backButtonWith(Images::named(u"return_n.png"_qs),
                                            Images::named(u"return_p.png"_qs), 22);
    // An empty text leaves only the arrow images on the button.
    bar->setText(QString(), back);
    back->setAccessibleName(Texts::get(u"back"_qs));
    navigationItem()->setLeftWidget(back);
}

void MainCtrl::showLoading()
{
    showLoading(Texts::get(u"loading"_qs));
}

void MainCtrl::showLoading(const QString &text)
{
    view();
    if (!m_hud)
        return;
    m_hud->setMode(ProgressHUD::Mode::Indeterminate);
    m_hud->setLabelText(text);
    m_hud->show(true);
}

void MainCtrl::hideLoading()
{
    if (m_hud)
        m_hud->hide(true);
}

ProgressHUD *MainCtrl::showToast(const QString &text)
{
    // Without a text a toast is an empty dark box; a failed request has
    // already said "noInternet".
    if (text.trimmed().isEmpty())
        return nullptr;
    auto *toast = new ProgressHUD(hudHost());
    toast->setMode(ProgressHUD::Mode::Text);
    toast->setLabelText(text);
    toast->setMargin(10);
    // The toast removes itself from its host when it hides, ToastSeconds after it shows.
    toast->setYOffset(ToastOffset);
    toast->setRemoveFromSuperViewOnHide(true);
    toast->show(true);
    toast->hide(true, ToastSeconds);
    return toast;
}

PhoneButton *MainCtrl::setRightBarButton(const QString &objectName, const QString &image, const QString &nameKey)
{
    auto *button = new PhoneButton;
    button->setObjectName(objectName);
    button->setAccessibleName(Texts::get(nameKey));
    button->setFixedSize(32, 32);
    // An image name such as "favor" loads "favor_n.png" for the normal state and "favor_p.png" for
    // the pressed state.
    button->setImage(Images::named(image + u"_n.png"_qs), PhoneButton::Normal);
    button->setImage(Images::named(image + u"_p.png"_qs), PhoneButton::Highlighted);
    // A bar button that cannot be used now must not look as if it could.
    button->setImage(Images::faded(Images::named(image + u"_n.png"_qs)), PhoneButton::Disabled);
    navigationItem()->setRightWidget(button);
    return button;
}
