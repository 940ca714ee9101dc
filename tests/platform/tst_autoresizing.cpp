/*
 * Checks that views marked in a loaded layout follow their parent's height, and that the phone
 * window's containers, presented screens, alert and input panel follow the window's height. The
 * layout fixture is used both as its own top widget and loaded into an existing host, and each
 * root is resized taller and then shorter. The window test stacks tabs, navigation, a pushed and a
 * presented screen, an alert and a text field with a picker as its input view, then resizes the
 * window through three heights. Animations are off, so every frame is final as soon as the resize
 * returns.
 */
#include "AlertView.h"
#include "Animations.h"
#include "LayoutLoader.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "PickerView.h"
#include "TabBarController.h"
#include "TextField.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

// Screens are as tall as the window the compositor gives: views marked in
// their layout follow the height, and the window's containers and layers
// follow it live.
class TestAutoresizing : public QObject
{
    Q_OBJECT

    static QRect frameIn(QWidget *root, const char *name)
    {
        // A name that is not in the layout gives an empty QRect, so a misspelt row fails its
        // comparison rather than crashing.
        auto *view = root->findChild<QWidget *>(QString::fromLatin1(name));
        return view ? view->geometry() : QRect();
    }

private Q_SLOTS:
    void init() { Animations::setEnabled(false); }

    // The fixture is drawn 400 high; its root becomes 500, then 340.
    void markedViewsFollowTheirParentsHeight_data()
    {
        // The rows are worked from 400 to 500 to 340. "grows" is 300 high at 400, so it is 400
        // high at 500 and 240 at 340. "glued" keeps its bottom on the root's, with y going from
        // 350 to 450 and then 290. Unmarked, empty and unknown marks keep their frames. "nested"
        // goes from 200 to 300 and then 140 high. Inside it, "nestedGrows" follows its parent's
        // change (150 to 250, then 90) and "nestedGlued" ends at its parent's bottom (y 110 when
        // the parent is 140).
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QRect>("taller");
        QTest::addColumn<QRect>("shorter");
        QTest::newRow("height") << QByteArray("grows") << QRect(0, 40, 320, 400) << QRect(0, 40, 320, 240);
        QTest::newRow("top") << QByteArray("glued") << QRect(0, 450, 320, 50) << QRect(0, 290, 320, 50);
        QTest::newRow("unmarked") << QByteArray("still") << QRect(10, 40, 100, 20) << QRect(10, 40, 100, 20);
        QTest::newRow("empty") << QByteArray("empty") << QRect(10, 70, 100, 20) << QRect(10, 70, 100, 20);
        QTest::newRow("unknown value") << QByteArray("unknown") << QRect(10, 100, 100, 20) << QRect(10, 100, 100, 20);
        QTest::newRow("nested container") << QByteArray("nested") << QRect(0, 100, 320, 300) << QRect(0, 100, 320, 140);
        QTest::newRow("height in a grown parent") << QByteArray("nestedGrows") << QRect(0, 10, 320, 250)
                                                  << QRect(0, 10, 320, 90);
        QTest::newRow("top in a grown parent") << QByteArray("nestedGlued") << QRect(0, 270, 320, 30)
                                               << QRect(0, 110, 320, 30);
    }
    void markedViewsFollowTheirParentsHeight()
    {
        QFETCH(QByteArray, name);
        QFETCH(QRect, taller);
        QFETCH(QRect, shorter);
        // An unknown value is reported when the layout loads (twice here), then ignored.
        for (int load = 0; load < 2; ++load)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"unknown autoresizing \"sideways\" on \"unknown\""_qs));

        // The layout's own top widget, and a screen the layout was moved into.
        std::unique_ptr<QWidget> form(LayoutLoader::load(u"AutoresizingFixture"_qs));
        QVERIFY(form);
        auto host = std::make_unique<QWidget>();
        // For this fixture loadInto returns six items.
        QCOMPARE(LayoutLoader::loadInto(u"AutoresizingFixture"_qs, host.get()).size(), 6);
        for (QWidget *root : {form.get(), host.get()}) {
            QCOMPARE(root->height(), 400);
            // Hidden, two resizes reach the views as one event without the
            // old size when the root shows.
            root->resize(320, 450);
            root->resize(320, 500);
            root->show();
            QCOMPARE(frameIn(root, name), taller);
            root->resize(320, 340);
            QCOMPARE(frameIn(root, name), shorter);
            root->resize(320, 400);
        }
    }

    void windowContainersAndLayersFollowItsHeight()
    {
        PhoneWindow window;
        auto *tabs = new TabBarController;
        auto *first = new NavigationController(new ViewController);
        tabs->setViewControllers({first, new NavigationController(new ViewController)});
        window.setRootViewController(tabs);
        window.show();

        auto *presenter = new ViewController;
        first->pushViewController(presenter, false);
        auto *presented = new ViewController;
        presenter->presentViewController(presented, false);
        AlertView alert(u"Title"_qs, u"A message"_qs);
        alert.addButton(u"OK"_qs);
        alert.show();
        auto *field = new TextField(presented->view());
        field->setGeometry(20, 20, 200, 32);
        auto *picker = new PickerView;
        picker->resize(320, 216);
        field->setInputView(picker);
        field->becomeFirstResponder();
        // The input panel exists once the field is first responder with a picker as its input
        // view.
        QVERIFY(TextField::activeInputPanel());

        for (int height : {711, 568, 480}) {
            window.resize(PhoneWindow::Width, height);
            // The width stays at 320 whatever is asked; only the height follows the resize.
            QCOMPARE(window.size(), QSize(320, height));
            QCOMPARE(tabs->view()->geometry(), QRect(0, 0, 320, height));
            // The tab bar stays on the bottom edge: for a height of 568 it starts at y = 568 -
            // DefaultTabBarHeight.
            QCOMPARE(tabs->tabBar()->geometry(),
                     QRect(0, height - TabBarController::DefaultTabBarHeight, 320, TabBarController::DefaultTabBarHeight));
            QCOMPARE(first->navigationBar()->geometry(), QRect(0, 0, 320, NavigationBar::Height));
            QCOMPARE(presenter->view()->mapTo(&window, QPoint(0, 0)), QPoint(0, NavigationBar::Height));
            // The pushed screen fills the space between the navigation bar and the tab bar.
            QCOMPARE(presenter->view()->height(),
                     height - NavigationBar::Height - TabBarController::DefaultTabBarHeight);
            QCOMPARE(presented->view()->geometry(), QRect(0, 0, 320, height));
            QCOMPARE(alert.geometry(), QRect(0, 0, 320, height));
            const QRect box = alert.findChild<QWidget *>(u"alertBox"_qs)->geometry();
            // The alert box stays vertically centred, within 1 px.
            QVERIFY2(qAbs(box.center().y() - height / 2) <= 1, qPrintable(u"box at %1"_qs.arg(box.y())));
            // bottom() is top + height - 1, so adding 1 puts the panel's lower edge exactly on the
            // window's.
            QCOMPARE(TextField::activeInputPanel()->geometry().bottom() + 1, height);
        }
        field->resignFirstResponder();
    }

    void windowIsNeverShorterThanTheSmallestScreen()
    {
        PhoneWindow window;
        QCOMPARE(window.size(), QSize(PhoneWindow::Width, PhoneWindow::Height));
        // A smaller request is clamped: the width returns to Width and the height rises to
        // MinimumHeight.
        window.resize(400, 300);
        QCOMPARE(window.size(), QSize(PhoneWindow::Width, PhoneWindow::MinimumHeight));
    }
};

QTEST_MAIN(TestAutoresizing)
#include "tst_autoresizing.moc"
