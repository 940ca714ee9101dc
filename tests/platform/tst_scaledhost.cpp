/*
 * Tests that ScaledHost wraps a PhoneWindow in a native window whose size sets a scale, a design
 * height and the rectangle where the phone is drawn. It also checks that activation, focus, clicks
 * and global positions pass through that scale. Each test builds a fresh PhoneWindow on the heap
 * and hands it to a host on the stack; the tests never delete the window themselves. init turns
 * animations off before each test, so positions are checked as final values.
 */
#include "Animations.h"
#include "KeyboardAvoidance.h"
#include "PhoneWindow.h"
#include "PickerView.h"
#include "ScaledHost.h"
#include "TextField.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// The native window around the phone window: the design scaled to the
// screen's width, in design points inside.
class TestScaledHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Animations::setEnabled(false); }

    void theDesignFillsTheScreensWidth_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("designHeight");
        QTest::addColumn<QRectF>("phoneRect");
        QTest::newRow("desktop default") << QSize(320, 568) << 1.0 << 568 << QRectF(0, 0, 320, 568);
        QTest::newRow("smallest phone") << QSize(320, 480) << 1.0 << 480 << QRectF(0, 0, 320, 480);
        // The scale is the screen width over 320: 360 / 320 = 1.125, and the design height is 720
        // / 1.125 = 640.
        QTest::newRow("360 x 720") << QSize(360, 720) << 1.125 << 640 << QRectF(0, 0, 360, 720);
        // 412 / 320 = 1.2875 and 915 / 1.2875 ≈ 710.7, expected as 711; the phone rectangle is
        // then 711 × 1.2875 ≈ 915.4 pixels tall, a little past the screen.
        QTest::newRow("412 x 915") << QSize(412, 915) << 1.2875 << 711 << QRectF(0, 0, 412, 711 * 1.2875);
        QTest::newRow("480 x 1000") << QSize(480, 1000) << 1.5 << 667 << QRectF(0, 0, 480, 667 * 1.5);
        // A screen wider than tall keeps scale 1 and the 320-point width, centred at x = (1000 −
        // 320) / 2 = 340.
        QTest::newRow("landscape keeps the width, centred") << QSize(1000, 600) << 1.0 << 600
                                                            << QRectF(340, 0, 320, 600);
        // At width scale 1 the design would be only 400 points tall, below 480, so the height sets
        // the scale instead: 400 / 480 ≈ 0.833, a width of about 266.7 pixels, expected at x 27.
        QTest::newRow("too short: fits the height") << QSize(320, 400) << 400.0 / 480 << 480
                                                    << QRectF(27, 0, 320 * 400.0 / 480, 400);
    }
    void theDesignFillsTheScreensWidth()
    {
        QFETCH(QSize, screen);
        QFETCH(qreal, scale);
        QFETCH(int, designHeight);
        QFETCH(QRectF, phoneRect);
        auto *window = new PhoneWindow;
        ScaledHost host(window);
        // Before any resize the host takes the phone's design size.
        QCOMPARE(host.size(), QSize(PhoneWindow::Width, PhoneWindow::Height));
        host.resize(screen);
        host.show();
        QCOMPARE(host.scale(), scale);
        QCOMPARE(window->size(), QSize(PhoneWindow::Width, designHeight));
        QCOMPARE(host.phoneRect(), phoneRect);
        // Both lookups lead from the hosted window back to its host.
        QCOMPARE(ScaledHost::of(window), &host);
        QCOMPARE(ScaledHost::shownWidget(window), static_cast<QWidget *>(&host));
    }

    void aBareWindowIsItsOwnPicture()
    {
        PhoneWindow window;
        QCOMPARE(ScaledHost::of(&window), nullptr);
        // Without a host, of gives null and shownWidget falls back to the window itself.
        QCOMPARE(ScaledHost::shownWidget(&window), static_cast<QWidget *>(&window));
    }

    void theWindowHearsOfActivationAndFocus()
    {
        auto *window = new PhoneWindow;
        auto *field = new QLineEdit(window);
        field->setGeometry(10, 10, 200, 30);
        QSignalSpy activation(window, &PhoneWindow::activationChanged);
        ScaledHost host(window);
        host.resize(412, 915);
        host.show();
        // The host is the native window that gets activated; the inner window must still report
        // itself active and emit activationChanged(true).
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QTRY_VERIFY(!activation.isEmpty());
        QCOMPARE(activation.last().at(0).toBool(), true);
        QVERIFY(window->isActiveWindow());

        // The application's focus is the host's; the field inside has it.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(ScaledHost::focusWidget(), static_cast<QWidget *>(field));
        // A click lands where the scaled field is drawn, in the host's pixels.
        auto *other = new QLineEdit(window);
        other->setGeometry(10, 600, 200, 30);
        other->show();
        // The design point (20, 610) lies inside other's rectangle at (10, 600); scaled by 1.2875
        // it becomes the host pixel the click must hit.
        QTest::mouseClick(host.viewport(), Qt::LeftButton, {}, QPointF(20 * 1.2875, 610 * 1.2875).toPoint());
        QTRY_COMPARE(ScaledHost::focusWidget(), static_cast<QWidget *>(other));
        // Global positions scale too: other's design offset (10, 600) becomes (13, 773) host
        // pixels after rounding.
        QCOMPARE(other->mapToGlobal(QPoint(0, 0)) - host.mapToGlobal(QPoint(0, 0)),
                 QPoint(qRound(10 * 1.2875), qRound(600 * 1.2875)));
    }

    // Global positions pass through the host's scale: the form moves up
    // by design points, just far enough for the edited field.
    void aFormFollowsThePanelInsideTheHost()
    {
        auto *window = new PhoneWindow;
        ScaledHost host(window);
        host.resize(412, 915);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        // At 412 × 915 the design height is 711, matching the data rows above.
        QCOMPARE(window->height(), 711);
        auto *content = new QWidget(window);
        content->setGeometry(0, 44, 320, 667);
        content->show();
        auto *form = new QWidget(content);
        form->setGeometry(content->rect());
        form->show();
        auto *low = new TextField(form);
        // The field's bottom sits at 44 + 600 + 32 = 676 in window points, below where a 216-point
        // picker panel will start.
        low->setGeometry(110, 600, 190, 32);
        auto *picker = new PickerView;
        picker->resize(320, 216);
        low->setInputView(picker);
        KeyboardAvoidance::follow(form);

        low->becomeFirstResponder();
        QVERIFY(TextField::activeInputPanel());
        const int panelTop = TextField::activeInputPanel()->mapTo(window, QPoint(0, 0)).y();
        // The panel's top is measured in design points from the window's bottom: 711 − 216 = 495.
        QCOMPARE(panelTop, 711 - 216);
        // The form has moved up so that the field's bottom plus Margin lands exactly on the
        // panel's top.
        QCOMPARE(low->mapTo(window, QPoint(0, low->height())).y() + KeyboardAvoidance::Margin, panelTop);
        low->resignFirstResponder();
        // Resigning the field returns the form to where it was.
        QCOMPARE(form->pos(), QPoint(0, 0));
    }
};

QTEST_MAIN(TestScaledHost)
#include "tst_scaledhost.moc"
