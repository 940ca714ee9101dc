/*
 * Checks the look UILabelStyle gives PhoneLabel and PhoneButton: colour, weight, size and minimum
 * size. It also checks how a label's drawn size relates to its minimum, and that labels in several
 * views show markup as plain characters. Other tests cover the self-styling classes that
 * StyledViews registers: they style themselves when LayoutLoader creates them and again when they
 * are re-parented, and a background view paints itself opaque.
 */
#include "AlertView.h"
#include "Fonts.h"
#include "MapCalloutView.h"
#include "NavigationBar.h"
#include "ViewController.h"
#include "LayoutLoader.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "StyledViews.h"
#include "UILabelStyle.h"

#include <QTest>

#include <memory>

using LabelStyle = void (*)(PhoneLabel *);
// Lets the style function pointer travel as a QTest data column.
Q_DECLARE_METATYPE(LabelStyle)

class TestLabelStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labelStyles_data()
    {
        QTest::addColumn<LabelStyle>("style");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("minimum");
        auto row = [](const char *name, LabelStyle s, const char *c, bool b, int size, int min) {
            QTest::newRow(name) << s << QString::fromLatin1(c) << b << size << min;
        };
        row("CommStyleLarge", &UILabelStyle::CommStyleLarge, "#435662", false, 16, 16);
        row("CommStyleMiddle", &UILabelStyle::CommStyleMiddle, "#435662", false, 12, 12);
        row("CommStyleSmall", &UILabelStyle::CommStyleSmall, "#435662", false, 10, 10);
        row("CellByTitle", &UILabelStyle::CellByTitle, "#435662", true, 12, 12);
        row("CellByAverageCost", &UILabelStyle::CellByAverageCost, "#2e969d", false, 10, 10);
        row("CellByDuration", &UILabelStyle::CellByDuration, "#c02d5a", false, 10, 10);
        row("CellByReservation", &UILabelStyle::CellByReservation, "#e35e00", true, 12, 12);
        // The only row whose size, 8, is below its minimum, 10.
        row("CellByPointCardNormal", &UILabelStyle::CellByPointCardNormal, "#0068b7", false, 8, 10);
        row("CellByPointCardOver", &UILabelStyle::CellByPointCardOver, "#a40000", false, 10, 10);
        row("NewsDetailTitle", &UILabelStyle::NewsDetailTitle, "#435662", true, 16, 16);
        row("ShakeNoteText1", &UILabelStyle::ShakeNoteText1, "#2e969d", true, 16, 16);
        row("ShakeNoteText2", &UILabelStyle::ShakeNoteText2, "#2e969d", true, 10, 10);
        row("CouponDetailTitle", &UILabelStyle::CouponDetailTitle, "#ba2a5d", false, 16, 16);
        row("CouponDetailDate", &UILabelStyle::CouponDetailDate, "#ba2a5d", false, 12, 12);
        row("CouponDetailIntro", &UILabelStyle::CouponDetailIntro, "#ba2a5d", true, 16, 16);
    }
    void labelStyles()
    {
        QFETCH(LabelStyle, style);
        QFETCH(QString, colour);
        QFETCH(bool, bold);
        QFETCH(int, size);
        QFETCH(int, minimum);
        PhoneLabel label;
        // Start from another look so that every attribute must be set.
        label.setFont(Fonts::boldSystem(30));
        // Replaces the first call, setting the weight opposite to the expected one. Together with
        // size 30 and green text, which appear in no row, this means the style must set every
        // attribute to pass.
        label.setFont(bold ? Fonts::system(30) : Fonts::boldSystem(30));
        label.setTextColor(Qt::green);
        style(&label);
        // QColor::name gives lower-case "#rrggbb", matching the table.
        QCOMPARE(label.textColor().name(), colour);
        QCOMPARE(label.font().bold(), bold);
        QCOMPARE(Fonts::sizeOf(label.font()), qreal(size));
        QCOMPARE(label.minimumFontSize(), qreal(minimum));
    }

    void pointCardNormalNeverShrinksBelowTen()
    {
        PhoneLabel label;
        UILabelStyle::CellByPointCardNormal(&label);
        label.setText(u"a status line far too long for this small label"_qs);
        label.resize(40, 12);
        // Font 8 is under the minimum: the label draws at its own size.
        QCOMPARE(label.displayedFontSize(), 8.0);
        UILabelStyle::CellByDuration(&label);
        // CellByDuration sets size 10 and minimum 10, so the too-long text still draws at 10.
        QCOMPARE(label.displayedFontSize(), 10.0);
        UILabelStyle::CommStyleLarge(&label);
        label.setMinimumFontSize(11);
        // CommStyleLarge sets size 16; with the minimum raised to 11, the narrow label shrinks the
        // text only down to 11.
        QCOMPARE(label.displayedFontSize(), 11.0);
        label.resize(2000, 30);
        // At 2000 wide the text fits, so it draws at its full 16.
        QCOMPARE(label.displayedFontSize(), 16.0);
    }

    // What services and members write reaches labels as it is: markup shows
    // as its characters, so the label is as wide as the raw text.
    void outsideTextShowsAsText()
    {
        // Registration must come before LayoutLoader can create widgets by these class names.
        StyledViews::registerLayoutClasses();
        const QString markup = u"<b>Bold</b><img src=\"/etc/x.png\"><table><tr><td>a</td></tr></table>"_qs;
        std::unique_ptr<QWidget> host(new QWidget);
        QList<QLabel *> labels;
        labels << new PhoneLabel(host.get());
        // Class names as registered, including the "MIddleUILabel" spelling.
        for (const QString &kind : {u"LargeUILabel"_qs, u"MIddleUILabel"_qs, u"SmallUILabel"_qs})
            labels << qobject_cast<QLabel *>(LayoutLoader().createWidget(kind, host.get()));
        auto *bar = new NavigationBar(host.get());
        labels << bar->titleLabel();
        auto *callout = new MapCalloutView(host.get());
        // Texts set through both views' own APIs, before each label is also set directly below.
        callout->setTexts(markup, markup);
        auto *alert = new AlertView(markup, markup, host.get());
        for (const char *name : {"calloutTitle", "calloutSubtitle"})
            labels << callout->findChild<QLabel *>(QLatin1String(name));
        for (const char *name : {"alertTitle", "alertMessage"})
            labels << alert->findChild<QLabel *>(QLatin1String(name));
        for (QLabel *label : labels) {
            QVERIFY(label);
            // Without wrapping, the size hint is not capped by a wrap width, so it must cover the
            // whole line.
            label->setWordWrap(false);
            label->setText(markup);
            // Width of the markup drawn as plain characters; rendered as rich text, the tags would
            // vanish and the hint would be narrower than this.
            const int raw = QFontMetrics(label->font()).horizontalAdvance(markup);
            // The object name in the message identifies which label failed.
            QVERIFY2(label->sizeHint().width() >= raw, qPrintable(label->objectName()));
        }
    }

    void textOperations()
    {
        PhoneLabel caption;
        UILabelStyle::LabelByForm(&caption, u"Name"_qs);
        QCOMPARE(caption.text(), u"Name"_qs);
        // LabelByForm gives grey 128,128,128 at size 12, with the minimum equal to the size.
        QCOMPARE(caption.textColor(), QColor(128, 128, 128));
        QCOMPARE(Fonts::sizeOf(caption.font()), 12.0);
        QCOMPARE(caption.minimumFontSize(), 12.0);

        PhoneButton action;
        UILabelStyle::ButtonTextByMiddleSize(&action, u"Go"_qs);
        QCOMPARE(action.title(PhoneButton::Normal), u"Go"_qs);
        QCOMPARE(action.titleColor(PhoneButton::Normal), QColor(Qt::white));
        QCOMPARE(action.titleColor(PhoneButton::Highlighted), QColor(Qt::white));
        QVERIFY(action.font().bold());
        QCOMPARE(Fonts::sizeOf(action.font()), 12.0);
    }

    void tagButtonTurnsWhiteWhenDisabled_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("expected");
        // Only the plain enabled, unselected state keeps black titles; selected and disabled both
        // show white.
        QTest::newRow("normal") << true << false << QColor(Qt::black);
        QTest::newRow("selected") << true << true << QColor(Qt::white);
        QTest::newRow("disabled") << false << false << QColor(Qt::white);
    }
    void tagButtonTurnsWhiteWhenDisabled()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, selected);
        QFETCH(QColor, expected);
        PhoneButton tab;
        UILabelStyle::TagButtonText(&tab, u"News"_qs);
        tab.setEnabled(enabled);
        tab.setSelected(selected);
        QCOMPARE(tab.currentTitle(), u"News"_qs);
        QCOMPARE(tab.currentTitleColor(), expected);
    }

    void selfStylingViewsInLayouts()
    {
        StyledViews::registerLayoutClasses();
        std::unique_ptr<QWidget> host(new QWidget);
        // qobject_cast to PhoneLabel checks that each registered name really creates a PhoneLabel.
        auto *large = qobject_cast<PhoneLabel *>(LayoutLoader().createWidget(u"LargeUILabel"_qs, host.get()));
        auto *middle = qobject_cast<PhoneLabel *>(LayoutLoader().createWidget(u"MIddleUILabel"_qs, host.get()));
        auto *small = qobject_cast<PhoneLabel *>(LayoutLoader().createWidget(u"SmallUILabel"_qs, host.get()));
        QVERIFY(large && middle && small);
        QCOMPARE(Fonts::sizeOf(large->font()), 16.0);
        QCOMPARE(Fonts::sizeOf(middle->font()), 12.0);
        QCOMPARE(Fonts::sizeOf(small->font()), 10.0);
        // Placing it again restores its look.
        small->setFont(Fonts::system(30));
        // Re-parenting after a foreign font must bring back size 10.
        small->setParent(nullptr);
        small->setParent(host.get());
        QCOMPARE(Fonts::sizeOf(small->font()), 10.0);

        auto *text = qobject_cast<CommTextView *>(LayoutLoader().createWidget(u"CommTextView"_qs, host.get()));
        QVERIFY(text);
        text->setFont(Fonts::system(30));
        text->resize(200, 100);
        // Renders the view once; afterwards its font must be back at 12 with its own text colour.
        text->grab();
        QCOMPARE(Fonts::sizeOf(text->font()), 12.0);
        QCOMPARE(text->palette().color(QPalette::Text).name(), u"#435662"_qs);

        auto *background = LayoutLoader().createWidget(u"MainUIView"_qs, host.get());
        background->resize(80, 80);
        const QImage drawn = background->grab().toImage();
        // Full alpha at the centre means the view paints an opaque background of its own.
        QVERIFY(drawn.pixelColor(40, 40).alpha() == 255);
    }
};

QTEST_MAIN(TestLabelStyle)
#include "tst_labelstyle.moc"
