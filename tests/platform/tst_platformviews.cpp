/*
 * Exercises the platform layer one widget or helper at a time with no service behind it: buttons,
 * labels, images, QR codes, text fields and their input panel, keyboard avoidance, pickers, date
 * pickers, gestures, shake detection, notifications, application events, URL building and sms
 * handler lookup. init turns animations off so most changes finish inside the call; the tests that
 * need motion turn them on and wait with QTRY. cleanup clears the URL handler, the edition config
 * and the text lookup so one test's hooks do not reach the next. The Columns data source feeds
 * several picker tests and records what the picker reports as chosen.
 */
#include "Animations.h"
#include "Application.h"
#include "DatePicker.h"
#include "Gestures.h"
#include "Images.h"
#include "KeyboardAvoidance.h"
#include "NotificationCenter.h"
#include "PageControl.h"
#include "PhoneButton.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "PhoneWindow.h"
#include "PickerView.h"
#include "SchemeHandlerSandbox.h"
#include "SchemeHandlers.h"
#include "ScreenTools.h"
#include "ShakeDetector.h"
#include "TextField.h"
#include "TextMessage.h"
#include "Texts.h"
#include "UrlOpener.h"
#include "EditionConfig.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDir>
#include <QListWidget>
#include <QPainter>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <ZXing/ReadBarcode.h>

namespace {
// Two columns, 3 rows in column 0 and 20 in column 1, titled "column-row", so row 7 of column 1
// reads "1-7"; every reported selection is appended to chosen in order.
class Columns : public PickerViewDataSource
{
public:
    // Pairs are (row, component): {2, 1} means row 2 of the second column.
    QList<QPair<int, int>> chosen;
    int numberOfComponents(PickerView *) override { return 2; }
    int numberOfRows(PickerView *, int component) override { return component == 0 ? 3 : 20; }
    QString titleForRow(PickerView *, int row, int component) override { return u"%1-%2"_qs.arg(component).arg(row); }
    void didSelectRow(PickerView *, int row, int component) override { chosen << qMakePair(row, component); }
};
} // namespace

class TestPlatformViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Animations::setEnabled(false); }
    // Puts back the global hooks a test may have set, so each test starts from the defaults.
    void cleanup()
    {
        UrlOpener::setHandler(nullptr);
        EditionConfig::reset();
        Texts::setLookup(nullptr);
    }

    void buttonStatesFallBackToNormal()
    {
        PhoneButton button;
        button.setTitle(u"normal"_qs);
        button.setTitleColor(Qt::red);
        button.setTitle(u"chosen"_qs, PhoneButton::Selected);
        // Giving Selected a title does not select the button; the state stays Normal.
        QCOMPARE(button.currentState(), PhoneButton::Normal);
        button.setSelected(true);
        QCOMPARE(button.currentTitle(), u"chosen"_qs);
        // Selected was given no color, so it falls back to Normal's red.
        QCOMPARE(button.currentTitleColor(), QColor(Qt::red));
        button.setEnabled(false);
        // Disabled wins over the selection that is still set, and with no Disabled title the
        // Normal one shows.
        QCOMPARE(button.currentState(), PhoneButton::Disabled);
        QCOMPARE(button.currentTitle(), u"normal"_qs);
        button.setEnabled(true);
        button.setDown(true);
        QCOMPARE(button.currentState(), PhoneButton::Highlighted);
        // Highlighted has no title of its own either, so text() shows the Normal one.
        QCOMPARE(button.text(), u"normal"_qs);
    }

    void labelShrinksDownToItsMinimum()
    {
        PhoneLabel label;
        QFont f = label.font();
        f.setPixelSize(16);
        label.setFont(f);
        label.setMinimumFontSize(12);
        label.setText(u"a text that needs much more room than this"_qs);
        label.resize(60, 20);
        // At 60 points wide the text does not fit, and the shown size stops at the 12 minimum, not
        // below it.
        QCOMPARE(label.displayedFontSize(), 12.0);
        label.resize(1000, 20);
        QCOMPARE(label.displayedFontSize(), 16.0);
        label.resize(60, 20);
        label.setAdjustsFontSizeToFitWidth(false);
        // With shrinking off the label keeps its 16 even when too narrow.
        QCOMPARE(label.displayedFontSize(), 16.0);
        // Turns shrinking off, keeps the 60 width and grows the height so the text wraps over more
        // than two lines; 999 is the bound the test allows.
        ScreenTools::alignLabelWithTop(&label);
        QVERIFY(!label.adjustsFontSizeToFitWidth());
        QCOMPARE(label.width(), 60);
        QVERIFY(label.height() > 2 * label.fontMetrics().height());
        QVERIFY(label.height() <= 999);
    }

    void imagesAreDrawnAtTwiceTheirSize()
    {
        const QStringList names{u"tital.png"_qs, u"return_n.png"_qs, u"return_p.png"_qs, u"main_bg.png"_qs,
                                u"star_on.png"_qs, u"star_off.png"_qs, u"star_small_on.png"_qs,
                                u"star_small_off.png"_qs, u"release_001.png"_qs, u"bg_tital_comment.png"_qs,
                                u"bg_frame_profile_center.png"_qs, u"bg_frame_profile_footer.png"_qs,
                                u"refrash_n.png"_qs, u"refrash_p.png"_qs, u"favorites_n.png"_qs,
                                u"comment_n.png"_qs, u"ribbon.png"_qs, u"ribbon_expire.png"_qs,
                                u"store_img_b_lock.png"_qs, u"btn003_open.png"_qs, u"btn003_close.png"_qs};
        // Each picture comes at pixel ratio 2 and twice its point size in pixels: tital.png, 320
        // by 44 points, is 640 by 88 pixels.
        for (const QString &name : names) {
            const QPixmap pixmap = Images::named(name);
            QVERIFY2(!pixmap.isNull(), qPrintable(name));
            QCOMPARE(pixmap.devicePixelRatio(), 2.0);
            QCOMPARE(pixmap.size(), Images::pointSize(name) * 2);
        }
        QCOMPARE(Images::pointSize(u"tital.png"_qs), QSize(320, 44));
        QCOMPARE(Images::pointSize(u"star_small_on.png"_qs), QSize(13, 13));
        // An unknown name gives a null pixmap.
        QVERIFY(Images::named(u"no_such_picture.png"_qs).isNull());
    }

    void stretchableImageKeepsItsCaps()
    {
        // Left 4 points red, one green column, then blue.
        QPixmap source(QSize(12, 4) * 2);
        // At ratio 2 the 24 by 8 pixel source is 12 by 4 points, and QPainter fills in points, so
        // the red cap is 8 pixels and the green column 2.
        source.setDevicePixelRatio(2);
        source.fill(Qt::blue);
        {
            QPainter p(&source);
            p.fillRect(QRectF(0, 0, 4, 4), Qt::red);
            p.fillRect(QRectF(4, 0, 1, 4), Qt::green);
        }
        QImage target(40, 4, QImage::Format_ARGB32);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        // Drawn 40 pixels wide at ratio 1 with a 4-point left cap: x 1 must be red, x 20 the
        // stretched green column and x 38 the blue right part.
        StretchableImage{source, 4, 0}.draw(painter, QRectF(0, 0, 40, 4));
        painter.end();
        QCOMPARE(target.pixelColor(1, 2), QColor(Qt::red));
        QCOMPARE(target.pixelColor(20, 2), QColor(Qt::green));
        QCOMPARE(target.pixelColor(38, 2), QColor(Qt::blue));
    }

    void qrCodeReadsBack()
    {
        const QString text = u"ADD|GRP-DEMO-7Q2X|1352339200000|5|12"_qs;
        // 8-bit gray is what ZXing reads as luminance below.
        const QImage image = ScreenTools::qrImage(text, 200).convertToFormat(QImage::Format_Grayscale8);
        QCOMPARE(image.size(), QSize(200, 200));
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        // A quiet zone around the code for the reader.
        QImage framed(240, 240, QImage::Format_Grayscale8);
        // The 200-pixel code sits 20 pixels in from each side of a 240 white square.
        framed.fill(Qt::white);
        QPainter(&framed).drawImage(20, 20, image);
        // The stride comes from bytesPerLine because QImage pads each row to a 4-byte boundary.
        const ZXing::ImageView view(framed.constBits(), framed.width(), framed.height(), ZXing::ImageFormat::Lum,
                                    int(framed.bytesPerLine()));
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        QVERIFY(result.isValid());
        QCOMPARE(QString::fromStdWString(result.text()), text);
        // The generator is expected to use the lowest error correction level.
        QCOMPARE(QString::fromStdWString(result.ecLevel()), u"L"_qs);

        PhoneImageView imageView;
        imageView.resize(150, 150);
        // The code is sized to the view, 150 by 150 here; a null view and a size of 0 are handled
        // without a crash, size 0 giving a null image.
        ScreenTools::generateQRImage(text, &imageView);
        QCOMPARE(imageView.image().size(), QSize(150, 150));
        ScreenTools::generateQRImage(text, nullptr);
        QVERIFY(ScreenTools::qrImage(text, 0).isNull());
    }

    void textFieldShowsItsPickerAndBarWhileEditing()
    {
        PhoneWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *field = new TextField(&window);
        field->setGeometry(10, 300, 200, 30);
        field->show();
        auto *picker = new PickerView;
        Columns columns;
        picker->setDataSource(&columns);
        int done = 0;
        field->setInputView(picker);
        // The done handler counts its calls and resigns the field, so one tap should end the edit
        // exactly once.
        field->setInputAccessoryView(ScreenTools::createAccessoryView(this, [&] {
            ++done;
            field->resignFirstResponder();
        }));
        QSignalSpy began(field, &TextField::editingDidBegin);
        QSignalSpy ended(field, &TextField::editingDidEnd);

        field->becomeFirstResponder();
        QCOMPARE(began.size(), 1);
        QWidget *panel = TextField::activeInputPanel();
        QVERIFY(panel);
        // The panel sits flush with the window's bottom, whose last pixel row is height - 1, and
        // holds the picker as a child.
        QCOMPARE(panel->geometry().bottom(), window.height() - 1);
        QCOMPARE(picker->parentWidget(), panel);
        QVERIFY(picker->isVisible());
        auto *doneButton = panel->findChild<PhoneButton *>(u"doneButton"_qs);
        QVERIFY(doneButton);
        // The done button keeps a fixed place in the accessory bar: 260 across, 7 down, 50 by 30.
        QCOMPARE(doneButton->geometry(), QRect(260, 7, 50, 30));

        // A row chosen in the picker leaves the field editing.
        QListWidget *second = picker->column(1);
        // Clicking row 2 of column 1 reports (2, 1) to the source and leaves the field editing.
        QTest::mouseClick(second->viewport(), Qt::LeftButton, {}, second->visualItemRect(second->item(2)).center());
        QCOMPARE(columns.chosen, (QList<QPair<int, int>>{{2, 1}}));
        QVERIFY(field->isEditing());

        QTest::mouseClick(doneButton, Qt::LeftButton);
        QCOMPARE(done, 1);
        QCOMPARE(ended.size(), 1);
        // The done tap ran the handler once, ended editing once and took the panel away.
        QCOMPARE(TextField::activeInputPanel(), nullptr);

        // A tap on the background ends whichever field is being edited.
        auto *other = new TextField(&window);
        other->show();
        other->becomeFirstResponder();
        QVERIFY(other->isEditing());
        // Ends whichever field edits; the spy watches only the first field, which had already
        // ended, so its count stays 1.
        TextField::endEditing(&window);
        QVERIFY(!other->isEditing());
        QVERIFY(!field->isEditing());
        QCOMPARE(ended.size(), 1);
    }

    void formShiftKeepsTheFieldAboveWhatCoversIt_data()
    {
        // Each row gives the field's rect, the window y where a keyboard or panel starts, the rows
        // that must not be cut, and the expected shift, negative meaning up.
        QTest::addColumn<QRect>("field");
        QTest::addColumn<int>("coveredTop"); // -1: nothing covers the window
        QTest::addColumn<QList<QRect>>("rows");
        QTest::addColumn<int>("expected");
        const QList<QRect> none;
        // The login form's password field: no keyboard, no move at all.
        QTest::newRow("no keyboard") << QRect(90, 76, 210, 32) << -1 << none << 0;
        // The field's bottom plus Margin may reach the covered edge: 260 + 32 + 8 = 300 needs no
        // move, while a field one point lower moves by 1, so these rows fix the gap at 8.
        QTest::newRow("keyboard well below") << QRect(90, 76, 210, 32) << 300 << none << 0;
        QTest::newRow("just above with the gap") << QRect(10, 260, 200, 32) << 300 << none << 0;
        QTest::newRow("one point too low") << QRect(10, 261, 200, 32) << 300 << none << -1;
        // The booking's time field under a picker: only as far as needed.
        QTest::newRow("under the picker") << QRect(110, 320, 190, 32) << 204 << none << -156;
        // A tall field shows its top, never under the title bar.
        QTest::newRow("taller than the room") << QRect(10, 34, 300, 300) << 200 << none << -34;
        // When the field cannot fit above the edge its top goes to 0 and no further: the tall
        // field at 34 moves by -34; with everything covered, a field at 100 moves by -100.
        QTest::newRow("keyboard over everything") << QRect(10, 100, 200, 32) << 0 << none << -100;
        // The title bar would cut the name row in half: it goes wholly out.
        QTest::newRow("row cut in half goes out") << QRect(110, 368, 190, 32) << 260
                                                  << QList<QRect>{QRect(110, 128, 190, 32), QRect(110, 176, 190, 32)}
                                                  << -160;
        // In the row before, the field alone needs 260 - 8 - 400 = -148, which would leave the row
        // at 128 spanning -20 to 12; the shift grows to -160, putting that row's bottom at 0. Here
        // the rows end up at 28 and 272, both whole, so -148 stands.
        QTest::newRow("rows out of the way stay") << QRect(110, 368, 190, 32) << 260
                                                  << QList<QRect>{QRect(110, 176, 190, 32), QRect(110, 420, 190, 32)}
                                                  << -148;
        // Not at the price of the field's own top.
        QTest::newRow("row taller than the field may take") << QRect(10, 100, 200, 32) << 120
                                                            << QList<QRect>{QRect(10, 10, 200, 100)} << -20;
        // In the row before, the field needs 120 - 8 - 132 = -20; moving the tall row fully out
        // would take -110, more than the field's top at 100 allows, so -20 stays. Without a
        // keyboard nothing moves.
        QTest::newRow("no keyboard, no row moves") << QRect(10, 100, 200, 32) << -1
                                                   << QList<QRect>{QRect(10, 10, 200, 100)} << 0;
    }

    void formShiftKeepsTheFieldAboveWhatCoversIt()
    {
        QFETCH(QRect, field);
        QFETCH(int, coveredTop);
        QFETCH(QList<QRect>, rows);
        QFETCH(int, expected);
        // -1 in the data stands for nothing covering the window.
        const std::optional<int> covered = coveredTop < 0 ? std::nullopt : std::optional<int>(coveredTop);
        const int shift = KeyboardAvoidance::formShift(field, covered, 0, rows);
        QCOMPARE(shift, expected);
        // For every upward move the field's top stays at or below 0, and its bottom plus Margin
        // clears the covered edge unless the field is pinned at the top.
        if (covered && shift < 0) {
            QVERIFY(field.y() + shift >= 0);
            QVERIFY(field.y() + field.height() + shift + KeyboardAvoidance::Margin <= *covered
                    || field.y() + shift == 0);
        }
    }

    // Our own panel covers the window's bottom as a keyboard would: the form
    // moves for a field under it, not for one above it, and comes back.
    void formFollowsTheInputPanel()
    {
        PhoneWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *content = new QWidget(&window);
        // The content starts 64 down the window; the form fills it and is the widget being moved.
        content->setGeometry(0, 64, 320, 504);
        content->show();
        auto *form = new QWidget(content);
        form->setGeometry(content->rect());
        form->show();
        auto *top = new TextField(form);
        top->setGeometry(90, 76, 210, 32);
        top->setInputAccessoryView(ScreenTools::createAccessoryView(this, {}));
        auto *low = new TextField(form);
        low->setGeometry(110, 400, 190, 32);
        auto *picker = new PickerView;
        picker->resize(320, 216);
        low->setInputView(picker);
        KeyboardAvoidance::follow(form);

        top->becomeFirstResponder();
        QVERIFY(TextField::activeInputPanel());
        // The top field, at window y 140, is clear of its accessory-only panel, so the form stays
        // put.
        QCOMPARE(form->pos(), QPoint(0, 0));

        low->becomeFirstResponder();
        QVERIFY(TextField::activeInputPanel());
        const int panelTop = TextField::activeInputPanel()->mapTo(&window, QPoint(0, 0)).y();
        // The picker-backed panel is the picker's 216 high and flush with the 568-high window, so
        // its top is at 352.
        QCOMPARE(panelTop, 568 - 216);
        // Window y of the field's bottom plus the gap meets the panel's top.
        QCOMPARE(low->mapTo(&window, QPoint(0, low->height())).y() + KeyboardAvoidance::Margin, panelTop);

        low->resignFirstResponder();
        // Once the field resigns and its panel goes, the form returns to its place.
        QCOMPARE(form->pos(), QPoint(0, 0));
    }

    void pickerAndDatePicker()
    {
        Columns columns;
        PickerView picker;
        picker.setDataSource(&columns);
        QCOMPARE(picker.numberOfComponents(), 2);
        QCOMPARE(picker.numberOfRows(1), 20);
        // A selection made from code changes the row but is not reported to the source, as the
        // empty chosen list shows; a reload keeps it.
        picker.selectRow(7, 1, true);
        QCOMPARE(picker.selectedRow(1), 7);
        QCOMPARE(picker.titleForRow(7, 1), u"1-7"_qs);
        QVERIFY(columns.chosen.isEmpty());
        picker.reloadAllComponents();
        QCOMPARE(picker.selectedRow(1), 7);

        DatePicker date;
        QSignalSpy changed(&date, &DatePicker::valueChanged);
        const QDateTime soon = QDateTime::currentDateTime().addSecs(1800);
        date.setDate(soon);
        date.setMinimumDate(soon);
        date.setDate(soon.addDays(-1));
        // A date a day before the minimum does not go below it, within the minute the check
        // allows.
        QVERIFY(date.date() >= soon.addSecs(-60));
        // setDate and setMinimumDate emit nothing; only the editor's change below emits, once, and
        // moves the calendar's selection too.
        QVERIFY(changed.isEmpty());
        date.editor()->setDateTime(soon.addDays(2));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(date.calendar()->selectedDate(), soon.addDays(2).date());

        // A day on the calendar keeps the time; the first day offered is the minimum's.
        QCOMPARE(date.calendar()->minimumDate(), soon.date());
        Q_EMIT date.calendar()->clicked(soon.date().addDays(5));
        // A calendar day keeps the editor's time, so the minute is still the one set two steps
        // earlier.
        QCOMPARE(date.date(), QDateTime(soon.date().addDays(5), date.editor()->time()));
        QCOMPARE(date.date().time().minute(), soon.addDays(2).time().minute());
        QCOMPARE(changed.size(), 2);
        // The minimum's own day at an earlier time comes back to the minimum.
        date.editor()->setTime(soon.time().addSecs(-3600 * 2));
        Q_EMIT date.calendar()->clicked(soon.date());
        // The minimum's day with a time two hours earlier must still end at or after the minimum.
        QVERIFY(date.date() >= date.minimumDate());
        date.setMode(DatePicker::Mode::Time);
        // Time mode has no calendar, so calendar() returns null.
        QVERIFY(!date.calendar());
    }

    // A picker's wheel and a web page scroll by finger: a drag moves the
    // rows and picks nothing, a flick glides on, a tap still picks.
    void pickerWheelScrollsByFinger()
    {
        Columns columns;
        PickerView picker;
        picker.setDataSource(&columns);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QListWidget *wheel = picker.column(1);
        QWidget *rows = wheel->viewport();
        QScrollBar *bar = wheel->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QSignalSpy clicked(wheel, &QListWidget::itemClicked);
        // Presses at fromY, moves in four equal steps (100 to 60 passes 90, 80, 70, 60) and
        // releases; rest moves QTest's event clock 300 ms on, so the release comes after the
        // finger has stopped.
        const auto drag = [&](int fromY, int toY, bool rest) {
            QTest::mousePress(rows, Qt::LeftButton, {}, QPoint(20, fromY));
            for (int i = 1; i <= 4; ++i)
                QTest::mouseMove(rows, QPoint(20, fromY + (toY - fromY) * i / 4));
            if (rest)
                QTest::lastMouseTimestamp += 300;
            QTest::mouseRelease(rows, Qt::LeftButton, {}, QPoint(20, toY));
        };

        drag(100, 60, true);
        // A drag that stops first moves the rows by exactly its 40 points and clicks nothing.
        QCOMPARE(bar->value(), 40);
        QVERIFY(clicked.isEmpty());
        QVERIFY(columns.chosen.isEmpty());

        drag(100, 80, false);
        // Without the pause the 20-point drag keeps gliding, so the bar passes 40 + 20 = 60.
        QVERIFY2(bar->value() > 60, qPrintable(QString::number(bar->value())));
        QVERIFY(clicked.isEmpty());

        bar->setValue(0);
        // Back at the top, a plain tap on row 2 still clicks and reports (2, 1).
        QTest::mouseClick(rows, Qt::LeftButton, {}, wheel->visualItemRect(wheel->item(2)).center());
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(columns.chosen.value(0), qMakePair(2, 1));
    }

    // While a field with a picker is edited, the keys step through the
    // picker (the data source hears of each row) and Return chooses; at
    // either end they stay put.
    void keyboardChoosesInThePicker()
    {
        PhoneWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *field = new TextField(&window);
        field->show();
        auto *picker = new PickerView;
        Columns columns;
        picker->setDataSource(&columns);
        field->setInputView(picker);
        field->becomeFirstResponder();
        // No column has the keys until the first key arrives.
        QCOMPARE(picker->keyColumn(), -1);
        struct Step
        {
            Qt::Key key;
            QPair<int, int> chosen;
            int keyColumn;
        };
        // Each step gives the key, the last pair the source heard and the column the keys then act
        // on: Down goes from row 0 to 1, End to row 2 (the last of 3), Right moves to column 1
        // without choosing, PageDown steps 5 rows, Up back to 4, Home to 0.
        const Step steps[] = {
            {Qt::Key_Down, {1, 0}, 0},     {Qt::Key_End, {2, 0}, 0}, {Qt::Key_Right, {2, 0}, 1},
            {Qt::Key_PageDown, {5, 1}, 1}, {Qt::Key_Up, {4, 1}, 1},  {Qt::Key_Home, {0, 1}, 1},
        };
        for (const Step &step : steps) {
            QTest::keyClick(field, step.key);
            QCOMPARE(columns.chosen.last(), step.chosen);
            QCOMPARE(picker->keyColumn(), step.keyColumn);
        }
        // At row 0 Up changes nothing; Left into column 0 and End on its last row report nothing
        // either.
        const qsizetype before = columns.chosen.size();
        QTest::keyClick(field, Qt::Key_Up);
        QTest::keyClick(field, Qt::Key_Left);
        QTest::keyClick(field, Qt::Key_End);
        QCOMPARE(columns.chosen.size(), before);
        QCOMPARE(picker->selectedRow(0), 2);
        // Keypad Enter chooses the current row, reporting (2, 0) once more.
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(columns.chosen.last(), qMakePair(2, 0));
        QCOMPARE(columns.chosen.size(), before + 1);
        // Next time the keyboard starts again in the first column.
        field->resignFirstResponder();
        // Resigning clears the key column; the first key next time acts on column 0.
        QCOMPARE(picker->keyColumn(), -1);
        field->becomeFirstResponder();
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(picker->keyColumn(), 0);
    }

    void keyboardStepsTheDatePicker_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QTime>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QDateTime>("expected");
        // Every row starts from a minimum at 19:47:30 on one fixed day: both-mode Up rounds up to
        // the next quarter hour, Down steps back a quarter but not below the minimum, PageUp adds
        // a day, Home goes to the minimum; date mode steps a day or a month, time mode an hour.
        const QDate day(2026, 12, 13);
        const int both = int(DatePicker::Mode::DateAndTime);
        QTest::newRow("up to the next quarter") << both << QTime(19, 47, 30) << int(Qt::Key_Up) << QDateTime(day, QTime(20, 0));
        QTest::newRow("up from a quarter") << both << QTime(20, 0) << int(Qt::Key_Up) << QDateTime(day, QTime(20, 15));
        QTest::newRow("down from a quarter") << both << QTime(20, 15) << int(Qt::Key_Down) << QDateTime(day, QTime(20, 0));
        QTest::newRow("down stops at the minimum") << both << QTime(19, 47, 30) << int(Qt::Key_Down)
                                                   << QDateTime(day, QTime(19, 47, 30));
        QTest::newRow("page up: a day") << both << QTime(20, 15) << int(Qt::Key_PageUp) << QDateTime(day.addDays(1), QTime(20, 15));
        QTest::newRow("home: the minimum") << both << QTime(22, 0) << int(Qt::Key_Home) << QDateTime(day, QTime(19, 47, 30));
        const int date = int(DatePicker::Mode::Date);
        QTest::newRow("date: up a day") << date << QTime(20, 0) << int(Qt::Key_Up) << QDateTime(day.addDays(1), QTime(20, 0));
        QTest::newRow("date: page up a month") << date << QTime(20, 0) << int(Qt::Key_PageUp) << QDateTime(day.addMonths(1), QTime(20, 0));
        const int time = int(DatePicker::Mode::Time);
        QTest::newRow("time: page up an hour") << time << QTime(20, 0) << int(Qt::Key_PageUp) << QDateTime(day, QTime(21, 0));
    }

    void keyboardStepsTheDatePicker()
    {
        QFETCH(int, mode);
        QFETCH(QTime, from);
        QFETCH(int, key);
        QFETCH(QDateTime, expected);
        const QDate day(2026, 12, 13);
        DatePicker date;
        date.setMode(DatePicker::Mode(mode));
        date.setMinimumDate(QDateTime(day, QTime(19, 47, 30)));
        date.setDate(QDateTime(day, from));
        QSignalSpy changed(&date, &DatePicker::valueChanged);
        QVERIFY(date.stepByKey(key));
        QCOMPARE(date.date(), expected);
        // One valueChanged when the value moved, none when the key left it at the minimum.
        QCOMPARE(changed.size(), expected == QDateTime(day, from) ? 0 : 1);
        // A key with no step returns false.
        QVERIFY(!date.stepByKey(Qt::Key_A));
    }

    void pickersReadUnderTheirNames()
    {
        Columns columns;
        PickerView picker;
        picker.setAccessibleName(u"People"_qs);
        picker.setDataSource(&columns);
        DatePicker date;
        date.setAccessibleName(u"Time"_qs);
        picker.show();
        date.show();
        for (int component = 0; component < picker.numberOfComponents(); ++component) {
            QAccessibleInterface *column = QAccessible::queryAccessibleInterface(picker.column(component));
            // Each column reads under the picker's accessible name.
            QCOMPARE(column->text(QAccessible::Name), u"People"_qs);
        }
        // The date picker's editor reads under the date picker's name.
        QCOMPARE(QAccessible::queryAccessibleInterface(date.editor())->text(QAccessible::Name), u"Time"_qs);
    }

    void fadesEndAtOnceWithAnimationsOffAndLaterWithThemOn()
    {
        QWidget widget;
        QCOMPARE(Animations::opacity(&widget), 1.0);
        Animations::fade(&widget, 0, 1, 400);
        // With animations off the fade lands on its end value at once.
        QCOMPARE(Animations::opacity(&widget), 1.0);
        Animations::setEnabled(true);
        Animations::fade(&widget, 0, 1, 400);
        QCOMPARE(Animations::opacity(&widget), 0.0);
        // With them on the widget starts at 0 and reaches 1 after the 400 ms fade, within QTRY's
        // default wait.
        QTRY_COMPARE(Animations::opacity(&widget), 1.0);
    }

    void pageControlStaysInRange()
    {
        PageControl dots;
        dots.setNumberOfPages(3);
        dots.setCurrentPage(5);
        // Pages run 0 to 2: 5 is clamped to 2, and -1 below to 0.
        QCOMPARE(dots.currentPage(), 2);
        dots.setCurrentPage(-1);
        QCOMPARE(dots.currentPage(), 0);
    }

    void panReportsItsStatesAndTranslation()
    {
        QWidget strip;
        strip.resize(320, 100);
        strip.show();
        PanGestureRecognizer pan(&strip);
        QList<PanGestureRecognizer::State> states;
        QPointF last;
        connect(&pan, &PanGestureRecognizer::stateChanged, this, [&](PanGestureRecognizer *r) {
            states << r->state();
            last = r->translation();
        });
        QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(50, 10));
        QTest::mouseMove(&strip, QPoint(50, 30));
        QTest::mouseMove(&strip, QPoint(50, 60));
        QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(50, 60));
        // Two moves bring only Began and one Changed before Ended.
        QCOMPARE(states, (QList<PanGestureRecognizer::State>{PanGestureRecognizer::State::Began,
                                                             PanGestureRecognizer::State::Changed,
                                                             PanGestureRecognizer::State::Ended}));
        // Measured from the press: 60 - 10 = 50 down, 0 across.
        QCOMPARE(last, QPointF(0, 50));

        TapGestureRecognizer tap(&strip);
        QSignalSpy tapped(&tap, &TapGestureRecognizer::tapped);
        QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(5, 5));
        // A click with no movement emits tapped once.
        QCOMPARE(tapped.size(), 1);
    }

    void shakeNeedsAJoltAndAPause()
    {
        // One shared detector, so the spy counts only from here.
        ShakeDetector &shake = ShakeDetector::instance();
        QSignalSpy spy(&shake, &ShakeDetector::shaken);
        // Arguments are x, y, z and a time in ms: at rest nothing fires; a jolt 100 ms later
        // fires; another 300 ms after that is held back; one 1100 ms after the first firing goes
        // through.
        shake.addReading(0, 0, 9.8, 10000);
        QCOMPARE(spy.size(), 0);
        shake.addReading(20, 15, 9.8, 10100);
        QCOMPARE(spy.size(), 1);
        shake.addReading(-20, 15, 9.8, 10400);
        QCOMPARE(spy.size(), 1);
        shake.addReading(20, -15, 9.8, 11200);
        QCOMPARE(spy.size(), 2);

        QWidget window;
        shake.attachShortcut(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The attached Ctrl+Shift+S shortcut fires shaken too.
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(spy.size(), 3);
    }

    void notificationsReachObserversWhileTheyLive()
    {
        int refreshes = 0;
        auto *observer = new QObject;
        NotificationCenter::defaultCenter().addObserver(observer, u"refresh"_qs, [&] { ++refreshes; });
        NotificationCenter::defaultCenter().post(u"refresh"_qs);
        NotificationCenter::defaultCenter().post(u"other"_qs);
        // Only posts of the observed name reach the block.
        QCOMPARE(refreshes, 1);
        NotificationCenter::defaultCenter().removeObserver(observer);
        NotificationCenter::defaultCenter().post(u"refresh"_qs);
        // removeObserver stops delivery.
        QCOMPARE(refreshes, 1);
        NotificationCenter::defaultCenter().addObserver(observer, u"refresh"_qs, [&] { ++refreshes; });
        delete observer;
        NotificationCenter::defaultCenter().post(u"refresh"_qs);
        // Deleting the observer also stops delivery, with no removeObserver call.
        QCOMPARE(refreshes, 1);
    }

    void applicationEventsFollowActivity()
    {
        ApplicationEvents &events = ApplicationEvents::instance();
        QStringList log;
        // The connections end when context goes out of scope at the test's end.
        QObject context;
        connect(&events, &ApplicationEvents::didFinishLaunching, &context, [&] { log << u"launched"_qs; });
        connect(&events, &ApplicationEvents::didBecomeActive, &context, [&] { log << u"active"_qs; });
        connect(&events, &ApplicationEvents::willResignActive, &context, [&] { log << u"resign"_qs; });
        events.launch();
        events.launch();
        events.setActive(true);
        events.setActive(true);
        events.setActive(false);
        // A second launch and a repeated setActive(true) emit nothing; each signal comes once per
        // change.
        QCOMPARE(log.count(u"launched"_qs), 1);
        QCOMPARE(log.count(u"active"_qs), 1);
        QCOMPARE(log.constLast(), u"resign"_qs);

        bool ran = false;
        MainLoop::post(&context, [&] { ran = true; });
        // post runs the block later from the event loop, not inside the call; QTRY spins the loop
        // until it runs.
        QVERIFY(!ran);
        QTRY_VERIFY(ran);
    }

    void workAfterTheFirstPaintRunsOnceAfterIt()
    {
        int runs = 0;
        QWidget window;
        window.resize(100, 100);
        MainLoop::afterFirstPaint(&window, [&] { ++runs; });
        QCoreApplication::processEvents();
        // Before the window shows, processing events does not run the work.
        QCOMPARE(runs, 0);
        window.show();
        QTRY_COMPARE(runs, 1);
        window.repaint();
        QCoreApplication::processEvents();
        // A later repaint does not run it again.
        QCOMPARE(runs, 1);
    }

    void urlsGoThroughTheHandler()
    {
        QList<QUrl> opened;
        UrlOpener::setHandler([&](const QUrl &url) {
            opened << url;
            return true;
        });
        QVERIFY(UrlOpener::open(QUrl(u"tel://01012345678"_qs)));
        QVERIFY(!UrlOpener::open(QUrl()));
        // open returns the handler's answer; the empty URL returned false without reaching the
        // handler, since only the tel URL was recorded.
        QCOMPARE(opened, QList<QUrl>{QUrl(u"tel://01012345678"_qs)});

        // Texts with & and = stay whole inside the query.
        const QUrl sms = UrlOpener::smsUrl({u"13800000000"_qs}, u"Dinner & drinks = 4 people, 7点"_qs);
        QCOMPARE(sms.scheme(), u"sms"_qs);
        QCOMPARE(sms.path(), u"13800000000"_qs);
        // The number goes in the path, and once decoded the body keeps its & and = and its
        // non-Latin text.
        QCOMPARE(QUrlQuery(sms).queryItemValue(u"body"_qs, QUrl::FullyDecoded), u"Dinner & drinks = 4 people, 7点"_qs);
        const QUrl mail = UrlOpener::mailUrl({u"a@b.cn"_qs, u"c@d.cn"_qs}, u"A store"_qs, u"See you?"_qs);
        // Several recipients are joined with commas in the path.
        QCOMPARE(mail.path(), u"a@b.cn,c@d.cn"_qs);
        QCOMPARE(QUrlQuery(mail).queryItemValue(u"subject"_qs, QUrl::FullyDecoded), u"A store"_qs);
        QCOMPARE(QUrlQuery(mail).queryItemValue(u"body"_qs, QUrl::FullyDecoded), u"See you?"_qs);
        // With no subject or body, no query is added.
        QCOMPARE(UrlOpener::mailUrl({u"a@b.cn"_qs}, {}, {}).toString(), u"mailto:a@b.cn"_qs);
    }

    void schemeHandlersComeFromTheMimeAssociations_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("desktopFile");
        QTest::addColumn<bool>("expected");
        // Each row writes one association file into the sandbox's config or data tree, says
        // whether texts.desktop exists, and expects sms to have a handler only when an association
        // for exactly sms names an installed desktop file not listed under Removed Associations.
        const QByteArray listed = "[Default Applications]\nx-scheme-handler/sms=texts.desktop\n";
        QTest::newRow("nothing registered") << u"config/mimeapps.list"_qs << QByteArray() << true << false;
        QTest::newRow("user default") << u"config/mimeapps.list"_qs << listed << true << true;
        QTest::newRow("system cache") << u"data/applications/mimeinfo.cache"_qs
                                      << QByteArray("[MIME Cache]\nx-scheme-handler/sms=other.desktop;texts.desktop;\n")
                                      << true << true;
        QTest::newRow("application uninstalled") << u"config/mimeapps.list"_qs << listed << false << false;
        QTest::newRow("association removed")
            << u"config/mimeapps.list"_qs
            << QByteArray(listed + "[Removed Associations]\nx-scheme-handler/sms=texts.desktop\n") << true << false;
        QTest::newRow("another scheme") << u"config/mimeapps.list"_qs
                                        << QByteArray("[Default Applications]\nx-scheme-handler/smsto=texts.desktop\n")
                                        << true << false;
    }

    void schemeHandlersComeFromTheMimeAssociations()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QFETCH(bool, desktopFile);
        QFETCH(bool, expected);
        SchemeHandlerSandbox desktop;
        desktop.writeFile(file, contents);
        if (desktopFile)
            desktop.writeFile(u"data/applications/texts.desktop"_qs, "[Desktop Entry]\nType=Application\nExec=true\n");
        QCOMPARE(SchemeHandlers::hasHandler(u"sms"_qs), expected);
        // canSendText gives the same answer as the sms lookup in every row.
        QCOMPARE(TextMessage::canSendText(), expected);
        // An empty scheme never has a handler.
        QVERIFY(!SchemeHandlers::hasHandler(QString()));
    }

    void textMessagesGoOutAsSmsAddresses()
    {
        QList<QUrl> opened;
        UrlOpener::setHandler([&](const QUrl &url) {
            opened << url;
            return true;
        });
        QVERIFY(TextMessage::compose(u"Table for 2 at 19:00, 老地方 & co"_qs));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().scheme(), u"sms"_qs);
        QCOMPARE(opened.first().path(), QString());
        // compose opens an sms URL with no recipient in the path and the whole text, & included,
        // as the body.
        QCOMPARE(QUrlQuery(opened.first()).queryItemValue(u"body"_qs, QUrl::FullyDecoded), u"Table for 2 at 19:00, 老地方 & co"_qs);
        UrlOpener::setHandler([](const QUrl &) { return false; });
        // compose returns the handler's answer, so a refusing handler makes it false.
        QVERIFY(!TextMessage::compose(u"x"_qs));
    }
};

QTEST_MAIN(TestPlatformViews)
#include "tst_platformviews.moc"
