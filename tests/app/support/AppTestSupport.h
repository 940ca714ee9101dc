#pragma once

#include "AlertView.h"
#include "Animations.h"
#include "AppPaths.h"
#include "EditionConfig.h"
#include "MainCtrl.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "ProgressHUD.h"
#include "Fonts.h"
#include "StyledViews.h"
#include "Texts.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

// Every test of this folder: its own data folder, no animations, and texts
// that show their key ("<ok>") so tests can tell them apart.
struct AppTestEnvironment
{
    QTemporaryDir dir;

    AppTestEnvironment()
    {
        AppPaths::setDataDir(dir.path());
        Animations::setEnabled(false);
        StyledViews::registerLayoutClasses();
        Texts::setLookup([](const QString &key) { return u"<"_qs + key + u'>'; });
    }
    ~AppTestEnvironment()
    {
        closeAlerts();
        Texts::setLookup(nullptr);
        EditionConfig::reset();
        AppPaths::setDataDir(QString());
    }

    static void closeAlerts()
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(-1, false);
    }
};

// The names of the widgets the keyboard's Tab reaches from first on, first
// included, count in all. The window must be active.
inline QStringList tabOrderFrom(QWidget *first, int count)
{
    QStringList names;
    first->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < count && QApplication::focusWidget(); ++i) {
        QWidget *focused = QApplication::focusWidget();
        names << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return names;
}

inline AlertView *topAlert()
{
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    return alerts.isEmpty() ? nullptr : alerts.last();
}

// A shown window with the base screen at the root of its stack.
struct ScreenStack
{
    PhoneWindow window;
    MainCtrl *root = new MainCtrl;
    NavigationController *nav = new NavigationController(root);
    ScreenStack()
    {
        window.setRootViewController(nav);
        window.show();
    }
    template <class Screen>
    Screen *push()
    {
        auto *screen = new Screen;
        nav->pushViewController(screen, true);
        return screen;
    }
};

// Presses "OK" on the alert on top, which must be there.
inline void pressAlertOk()
{
    AlertView *alert = topAlert();
    QVERIFY(alert);
    QCOMPARE(alert->buttonTitle(0), u"<ok>"_qs);
    QTest::mouseClick(alert->button(0), Qt::LeftButton);
}

// The screens a stack shows right now: after a transition exactly one.
inline QList<QWidget *> visibleScreens(NavigationController *nav)
{
    QList<QWidget *> shown;
    auto *content = nav->view()->findChild<QWidget *>(u"navigationContent"_qs);
    for (QWidget *child : content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            shown << child;
    }
    return shown;
}

// The texts of the notices showing in window now.
inline QStringList shownToasts(const QWidget *window)
{
    QStringList texts;
    for (ProgressHUD *hud : window->findChildren<ProgressHUD *>()) {
        if (hud->mode() == ProgressHUD::Mode::Text && hud->isShowing())
            texts << hud->labelText();
    }
    return texts;
}

// True while the screen's loading indicator (not a notice) shows.
inline bool loadingShown(const MainCtrl *screen)
{
    return screen->HUD() && screen->HUD()->isShowing() && screen->HUD()->mode() != ProgressHUD::Mode::Text;
}
