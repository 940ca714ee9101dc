/*
 * Drives alert boxes, action sheets and the text ProgressHUD inside a PhoneWindow with animations
 * off, clicking buttons and pressing keys as a user would. buttonOf finds a button by object name
 * across AlertView::visibleAlerts(). cleanup dismisses any alert still showing, runs the deferred
 * deletions and resets the message handler and text lookup that some tests install, so the next
 * test starts with no alert on screen. The tests check the order of button actions and
 * presentation hooks, cancel by Escape, that Tools::showMsg opens a real alert, where the boxes
 * sit, that they are opaque, that a message can be selected and that a notice hides after its
 * delay.
 */
#include "Animations.h"
#include "MyAlertView.h"
#include "PhoneButton.h"
#include "PhoneWindow.h"
#include "ProgressHUD.h"
#include "ScreenTools.h"
#include "Texts.h"
#include "Tools.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

namespace {
// Returns the first matching button in the order of visibleAlerts(), or nullptr when no visible
// alert has a child with that name.
PhoneButton *buttonOf(const QString &objectName)
{
    for (AlertView *alert : AlertView::visibleAlerts()) {
        if (auto *b = alert->findChild<PhoneButton *>(objectName))
            return b;
    }
    return nullptr;
}
} // namespace

class TestAlerts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With animations off, showing and dismissing finish at once, which the checks made right
    // after show() and after clicks rely on.
    void init() { Animations::setEnabled(false); }
    void cleanup()
    {
        Tools::setMessageHandler(nullptr);
        Texts::setLookup(nullptr);
        // Index -1 with animation off closes each leftover alert without pressing any of its
        // buttons.
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(-1, false);
        // Runs the deleteLater requests still queued, so alerts closed in this test are freed
        // before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void eachButtonRunsItsOwnActionThenTheHooks_data()
    {
        QTest::addColumn<int>("pressed");
        QTest::newRow("first") << 0;
        QTest::newRow("second") << 1;
        QTest::newRow("third") << 2;
    }
    void eachButtonRunsItsOwnActionThenTheHooks()
    {
        QFETCH(int, pressed);
        PhoneWindow window;
        window.show();
        QStringList log;
        // QPointer becomes null when the alert deletes itself, which the last check waits for.
        QPointer<MyAlertView> alert = new MyAlertView(u"title"_qs, u"message"_qs);
        for (int i = 0; i < 3; ++i) {
            // addButtonWithTitle returns each new button's index, 0, 1 and 2 in order. Each lambda
            // captures its own i, so the log shows which button's action ran and with which index.
            QCOMPARE(alert->addButtonWithTitle(u"b%1"_qs.arg(i), [&log, i](MyAlertView *a, int index) {
                QVERIFY(a != nullptr);
                log << u"action%1:%2"_qs.arg(i).arg(index);
            }),
                     i);
        }
        alert->setWillPresentAlertViewBlock([&log](MyAlertView *) { log << u"willPresent"_qs; });
        alert->setDidPresentAlertViewBlock([&log](MyAlertView *) { log << u"didPresent"_qs; });
        alert->setAlertViewWillDismissWithButtonIndexBlock(
            [&log](MyAlertView *, int index) { log << u"willDismiss:%1"_qs.arg(index); });
        alert->setAlertViewDidDismissWithButtonIndexBlock(
            [&log](MyAlertView *, int index) { log << u"didDismiss:%1"_qs.arg(index); });
        alert->show();
        // show() parents the alert to the shown PhoneWindow.
        QCOMPARE(alert->parentWidget(), &window);
        QCOMPARE(AlertView::visibleAlerts(), QList<AlertView *>{alert.data()});
        QCOMPARE(alert->buttonCallbackArray().size(), 3);

        // For pressed = 1 the expected log is willPresent, didPresent, action1:1, willDismiss:1,
        // didDismiss:1, so only the pressed button's action runs, with its own index, between the
        // present and dismiss hooks.
        QTest::mouseClick(buttonOf(u"alertButton%1"_qs.arg(pressed)), Qt::LeftButton);
        const QString i = QString::number(pressed);
        QCOMPARE(log, (QStringList{u"willPresent"_qs, u"didPresent"_qs, u"action"_qs + i + u':' + i,
                                   u"willDismiss:"_qs + i, u"didDismiss:"_qs + i}));
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        // QTRY_VERIFY spins the event loop, because the alert is deleted later and not inside the
        // click.
        QTRY_VERIFY(alert.isNull());
    }

    void aButtonNeedsAnAction()
    {
        auto *alert = new MyAlertView(u"t"_qs, u"m"_qs);
        // A button without an action is refused with -1 and is not added; the alert was never
        // shown, so it is deleted directly.
        QCOMPARE(alert->addButtonWithTitle(u"none"_qs, nullptr), -1);
        QCOMPARE(alert->numberOfButtons(), 0);
        delete alert;
    }

    void cancelClosesTheAlertWithOrWithoutItsAction_data()
    {
        QTest::addColumn<bool>("withCancelAction");
        QTest::newRow("cancel action") << true;
        QTest::newRow("no cancel action") << false;
    }
    void cancelClosesTheAlertWithOrWithoutItsAction()
    {
        QFETCH(bool, withCancelAction);
        PhoneWindow window;
        window.show();
        int cancels = 0;
        int actions = 0;
        // Starting at -2, a value neither -1 nor a button index, shows whether the did-dismiss
        // hook ran at all.
        int dismissedWith = -2;
        auto *alert = new MyAlertView(u"t"_qs, u"m"_qs);
        alert->addButtonWithTitle(u"ok"_qs, [&](MyAlertView *, int) { ++actions; });
        if (withCancelAction)
            alert->setAlertViewCancelBlock([&](MyAlertView *) { ++cancels; });
        alert->setAlertViewDidDismissWithButtonIndexBlock([&](MyAlertView *, int index) { dismissedWith = index; });
        alert->show();
        // Escape counts as cancel: the cancel block runs once if one is set, the ok button's
        // action never runs, and the dismiss hook gets cancelButtonIndex().
        QTest::keyClick(alert, Qt::Key_Escape);
        QCOMPARE(cancels, withCancelAction ? 1 : 0);
        QCOMPARE(actions, 0);
        QCOMPARE(dismissedWith, alert->cancelButtonIndex());
        QVERIFY(AlertView::visibleAlerts().isEmpty());
    }

    void showMsgGoesToARealAlert()
    {
        PhoneWindow window;
        window.show();
        // The lookup wraps each key in angle brackets, so the checks below can see which text key
        // chose the title and the button text.
        Texts::setLookup([](const QString &key) { return u"<"_qs + key + u'>'; });
        // Without this handler Tools::showMsg would not reach an AlertView; with it the message
        // becomes a one-button warning alert.
        ScreenTools::installMessageHandler();
        Tools::showMsg(u"no network"_qs);
        const QList<AlertView *> shown = AlertView::visibleAlerts();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.constFirst()->title(), u"<warningTitle>"_qs);
        QCOMPARE(shown.constFirst()->message(), u"no network"_qs);
        QCOMPARE(shown.constFirst()->numberOfButtons(), 1);
        QCOMPARE(shown.constFirst()->buttonTitle(0), u"<ok>"_qs);
        QTest::mouseClick(buttonOf(u"alertButton0"_qs), Qt::LeftButton);
        QVERIFY(AlertView::visibleAlerts().isEmpty());
    }

    void actionSheetSitsAtTheBottom()
    {
        PhoneWindow window;
        window.show();
        int chosen = -1;
        auto *sheet = new ActionSheet(u"share"_qs);
        sheet->addButton(u"sms"_qs);
        sheet->addButton(u"mail"_qs);
        // addButton returns the new index, 2 here, which becomes the cancel index.
        sheet->setCancelButtonIndex(sheet->addButton(u"cancel"_qs));
        connect(sheet, &AlertView::clicked, this, [&](AlertView *, int index) { chosen = index; });
        sheet->show();
        PhoneButton *cancel = sheet->button(2);
        // The cancel button's top, in window coordinates, lies in the lower half of the window.
        QVERIFY(cancel->mapTo(&window, QPoint(0, 0)).y() > window.height() / 2);
        // The clicked signal reports the index of the pressed button, 1 for "mail".
        QTest::mouseClick(sheet->button(1), Qt::LeftButton);
        QCOMPARE(chosen, 1);
    }

    // The page's text must not read through a box: its pixels (apart from
    // its texts, its buttons and its rounded edge) are the same over a light
    // page as over a dark one.
    void boxesAreOpaque_data()
    {
        QTest::addColumn<bool>("sheet");
        QTest::newRow("alert") << false;
        QTest::newRow("action sheet") << true;
    }
    void boxesAreOpaque()
    {
        QFETCH(bool, sheet);
        PhoneWindow window;
        window.show();
        // A full page of wrapped words with its own filled background, so any pixel the box lets
        // through changes with the page's colours.
        auto *page = new QLabel(QString(u"Share Comments Save Order "_qs).repeated(120), &window);
        page->setGeometry(window.rect());
        page->setWordWrap(true);
        page->setAutoFillBackground(true);
        page->show();
        AlertView *alert = sheet ? new ActionSheet(u"Share"_qs) : new AlertView(u"Title"_qs, u"Message"_qs);
        alert->setCancelButtonIndex(alert->addButton(u"Cancel"_qs));
        alert->show();
        // The box is found by its object name, "alertBox".
        QWidget *box = alert->findChild<QWidget *>(u"alertBox"_qs);
        QVERIFY(box);
        // Repaints the page in the given ground and ink colours and grabs the whole window.
        const auto shot = [&](const QColor &ground, const QColor &ink) {
            QPalette palette = page->palette();
            palette.setColor(QPalette::Window, ground);
            palette.setColor(QPalette::WindowText, ink);
            page->setPalette(palette);
            return window.grab().toImage();
        };
        const QImage light = shot(Qt::white, Qt::black);
        const QImage dark = shot(Qt::black, Qt::white);
        // The box is shrunk by 3 px on each side to leave out its edge.
        QRegion plain(box->geometry().adjusted(3, 3, -3, -3));
        for (QWidget *child : box->findChildren<QWidget *>())
            plain -= child->geometry().translated(box->pos()).adjusted(-2, -2, 2, 2);
        // The region is in the alert's coordinates; the grabs are in the window's, so every point
        // is shifted by this offset.
        const QPoint offset = alert->mapTo(&window, QPoint(0, 0));
        int compared = 0;
        for (const QRect &rect : plain) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    const QPoint at = QPoint(x, y) + offset;
                    QCOMPARE(light.pixelColor(at), dark.pixelColor(at));
                    ++compared;
                }
            }
        }
        // More than 500 compared pixels shows the region was not emptied by the cut-outs, so the
        // test cannot pass by comparing nothing.
        QVERIFY(compared > 500);
    }

    // A message to copy (a number the device cannot dial) is selectable.
    void selectableMessage()
    {
        PhoneWindow window;
        window.show();
        auto *alert = new AlertView(u"Title"_qs, u"021 6321 8888"_qs);
        alert->addButton(u"OK"_qs);
        // Not selectable by default; setMessageSelectable turns on mouse and keyboard selection
        // and gives the label StrongFocus, so the keyboard can reach it.
        QVERIFY(!alert->messageLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        alert->setMessageSelectable(true);
        alert->show();
        QVERIFY(alert->messageLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QVERIFY(alert->messageLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
        QCOMPARE(alert->messageLabel()->focusPolicy(), Qt::StrongFocus);
    }

    void noticeHidesAfterItsDelay()
    {
        QWidget host;
        host.resize(320, 480);
        auto *hud = new ProgressHUD(&host);
        QPointer<ProgressHUD> guard = hud;
        hud->setMode(ProgressHUD::Mode::Text);
        hud->setLabelText(u"saved"_qs);
        hud->setMargin(10);
        hud->setYOffset(150);
        hud->setRemoveFromSuperViewOnHide(true);
        hud->show(true);
        // The delay is in seconds: 1.0 becomes a 1000 ms hide timer, and the HUD stays showing
        // until it fires.
        hud->hide(true, 1.0);
        QVERIFY(hud->isShowing());
        QCOMPARE(hud->hideTimer()->interval(), 1000);
        QVERIFY(hud->hideTimer()->isActive());
        // The box centre is the host centre shifted down by the y offset: the 320x480 host's QRect
        // centre has y 239, so about 389, within 1 px.
        QVERIFY(qAbs(hud->boxRect().center().y() - (host.rect().center().y() + 150)) <= 1);
        // The notice lets mouse events through to the widgets below it.
        QVERIFY(hud->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The delay's end, without waiting for it.
        QMetaObject::invokeMethod(hud->hideTimer(), "timeout");
        QVERIFY(!hud->isShowing());
        // With removeFromSuperViewOnHide set the HUD deletes itself after hiding; the delete is
        // deferred, so the check polls.
        QTRY_VERIFY(guard.isNull());
    }
};

// Widgets are needed, so this uses the GUI application main.
QTEST_MAIN(TestAlerts)
#include "tst_alerts.moc"
