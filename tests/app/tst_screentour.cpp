/*
 * Runs the screen tour once, in initTestCase, over an empty size and two larger host sizes, and
 * for every screen the tour hands back records three lists keyed by host size: the tour screens
 * seen, the controls a screen reader can't name (or names in English on a Chinese screen), and the
 * texts that don't fit their area or are clipped by a view around them. The data-driven slots only
 * read those lists, one row per size. So all collection must be finished before any test slot
 * runs, and each row's name must match a key that screenOf produces.
 */
#include "AppModes.h"
#include "AppTestSupport.h"
#include "Fonts.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "ProgressHUD.h"
#include "ScaledHost.h"
#include "ScreenTour.h"
#include "ScrollView.h"
#include "Strings.h"
#include "TableView.h"

#include <QAccessible>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QTest>

#include <memory>

// Walks every screen of the tour, in both languages and on three screens (the
// design's own 320 x 568, and 360 x 720 and 412 x 915 scaled to 320 points
// wide: 320 x 640 and 320 x 711), as a screen reader and as a reader's eye
// would: every control must say what it is, every text must be shown whole.
class TestScreenTour : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;
    // By screen ("412x915").
    QHash<QString, QStringList> unnamed;
    // Per host size, lines of the form "language-screen: class name: fault" for texts not shown
    // whole.
    QHash<QString, QStringList> cut;
    // Per host size, each "language-screen" the tour reported, checked against the expected names
    // in theTourShowsEveryScreenInBothLanguages.
    QHash<QString, QStringList> visited;

    static QString screenOf(const QWidget *window)
    {
        // A hosted window is keyed by its host's pixel size; an unhosted one by its own size.
        const ScaledHost *host = ScaledHost::of(window);
        const QSize size = host ? host->size() : window->size();
        return u"%1x%2"_qs.arg(size.width()).arg(size.height());
    }

    static void addScreens()
    {
        // The one "screen" column holds the same "WxH" keys that screenOf builds, so each row
        // looks up one size's lists.
        QTest::addColumn<QString>("screen");
        for (const char *screen : {"320x568", "360x720", "412x915"})
            QTest::newRow(screen) << QString::fromLatin1(screen);
    }

    // Texts of the English table that Chinese says otherwise: a Chinese screen
    // showing one of them missed its translation.
    static QSet<QString> englishOnlyTexts()
    {
        const QHash<QString, QString> english = Strings::table(u"en"_qs);
        const QHash<QString, QString> chinese = Strings::table(u"zh_CN"_qs);
        QSet<QString> texts;
        // An English key absent from the Chinese table reads back as an empty string, so its text
        // also counts as English-only.
        for (auto it = english.constBegin(); it != english.constEnd(); ++it) {
            if (chinese.value(it.key()) != it.value())
                texts.insert(it.value());
        }
        return texts;
    }

    static bool isInteractive(QAccessibleInterface *item)
    {
        // Roles counted as controls; anything else counts too if it is editable or focusable.
        static const QSet<QAccessible::Role> roles{
            QAccessible::PushButton, QAccessible::CheckBox,  QAccessible::RadioButton,  QAccessible::ComboBox,
            QAccessible::EditableText, QAccessible::SpinBox, QAccessible::Slider,      QAccessible::Dial,
            QAccessible::ListItem,   QAccessible::PageTab,   QAccessible::MenuItem,     QAccessible::Link,
            QAccessible::ButtonMenu, QAccessible::ButtonDropDown, QAccessible::List, QAccessible::PageTabList};
        return roles.contains(item->role()) || item->state().editable || item->state().focusable;
    }

    static QString describe(QAccessibleInterface *item)
    {
        QObject *object = item->object();
        // The role is printed in hex, since it is a QAccessible::Role enum value.
        return QStringLiteral("%1 %2 (role 0x%3)")
            .arg(object ? QString::fromLatin1(object->metaObject()->className()) : u"item"_qs,
                 object ? object->objectName() : QString())
            .arg(int(item->role()), 0, 16);
    }

    static void findUnnamed(QStringList &unnamed, QAccessibleInterface *item, const QString &screen,
                            const QString &language, const QSet<QString> &englishOnly)
    {
        // An invisible item is skipped with its whole subtree, so hidden children are never
        // reported.
        if (!item || item->state().invisible)
            return;
        if (isInteractive(item)) {
            const QString name = item->text(QAccessible::Name).trimmed();
            // The English-name check runs only for non-English languages; on an English screen
            // every English text is expected.
            if (name.isEmpty())
                unnamed << screen + u": no name: "_qs + describe(item);
            else if (language != u"en"_qs && englishOnly.contains(name))
                unnamed << screen + u": English name \""_qs + name + u"\": "_qs + describe(item);
        }
        // Children are walked even below a control, so a named button holding unnamed parts still
        // reports them.
        for (int i = 0; i < item->childCount(); ++i)
            findUnnamed(unnamed, item->child(i), screen, language, englishOnly);
    }

    // List rows are plain views underneath; each must read as a named item.
    static void findUnnamedRows(QStringList &unnamed, QWidget *window, const QString &screen)
    {
        for (TableViewCell *row : window->findChildren<TableViewCell *>()) {
            // Rows off screen or hidden are not read by a screen reader and are skipped.
            if (!row->isVisibleTo(window))
                continue;
            QAccessibleInterface *item = QAccessible::queryAccessibleInterface(row);
            // A row fails with no interface, with any role but ListItem, or with a blank name;
            // describe is only called when an interface exists.
            if (!item || item->role() != QAccessible::ListItem || item->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << screen + u": row is no named list item: "_qs + (item ? describe(item) : QString());
        }
    }

    // Empty when the text of widget is shown whole, else what is wrong.
    static QString fitFault(QWidget *widget, QRect *textRect)
    {
        if (auto *hud = qobject_cast<ProgressHUD *>(widget)) {
            // A hidden toast or one with no text has nothing to measure.
            if (!hud->isShowing() || hud->labelText().isEmpty())
                return {};
            const QRect area = hud->labelRect();
            const QFontMetrics metrics(hud->labelFont());
            // The 100000-high box lets the text wrap to its full height within the label's width,
            // so an overflow shows up as a greater height.
            const QRect needed = metrics.boundingRect(QRect(area.topLeft(), QSize(area.width(), 100000)),
                                                      Qt::AlignHCenter | Qt::TextWordWrap, hud->labelText());
            *textRect = area;
            if (needed.width() > area.width() || needed.height() > area.height())
                return QStringLiteral("toast \"%1\" needs %2x%3 in %4x%5")
                    .arg(hud->labelText())
                    .arg(needed.width())
                    .arg(needed.height())
                    .arg(area.width())
                    .arg(area.height());
            return {};
        }
        // Returns as soon as the widget is a button, so a button never falls through to the label
        // checks below.
        if (auto *button = qobject_cast<PhoneButton *>(widget)) {
            const QString title = button->currentTitle();
            if (title.isEmpty())
                return {};
            const QRect area = button->titleRect();
            *textRect = area;
            // A displayed title that differs from the current one means the button shortened or
            // changed it to fit.
            if (button->displayedTitle() != title)
                return QStringLiteral("button \"%1\" shows \"%2\"").arg(title, button->displayedTitle());
            if (button->fontMetrics().height() > area.height())
                return QStringLiteral("button \"%1\" is %2 high for a line of %3")
                    .arg(title)
                    .arg(area.height())
                    .arg(button->fontMetrics().height());
            return {};
        }
        auto *label = qobject_cast<QLabel *>(widget);
        // Rich text is skipped: QFontMetrics measures plain strings, not markup.
        if (!label || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            return {};
        // A label with a buddy shows its "&" as the underline of the next letter.
        QString text = label->text();
        // The regex drops each mnemonic "&" and keeps the letter after it, so "&Save" measures as
        // "Save" and "&&" as "&".
        if (label->buddy())
            text.replace(QRegularExpression(u"&(.)"_qs), u"\\1"_qs);
        QFont font = label->font();
        // A PhoneLabel may draw at another size than font() reports; measuring uses the size it
        // actually displays.
        if (auto *phoneLabel = qobject_cast<PhoneLabel *>(label))
            Fonts::setSize(font, phoneLabel->displayedFontSize());
        const QFontMetrics metrics(font);
        const QRect area = label->contentsRect().marginsRemoved(
            QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        // Wrapped text is measured inside the area's width; unwrapped text as one line, its
        // advance by the font's height.
        const QRect needed = label->wordWrap()
            ? metrics.boundingRect(QRect(area.topLeft(), QSize(area.width(), 100000)), flags, text)
            : QRect(QPoint(), QSize(metrics.horizontalAdvance(text), metrics.height()));
        *textRect = QStyle::alignedRect(Qt::LeftToRight, label->alignment(), needed.size(), area);
        if (needed.width() > area.width() || needed.height() > area.height())
            return QStringLiteral("label \"%1\" needs %2x%3 in %4x%5")
                .arg(text)
                .arg(needed.width())
                .arg(needed.height())
                .arg(area.width())
                .arg(area.height());
        return {};
    }

    // Empty when no view between widget and the window cuts textRect off.
    // Scroll views cut their content by design and end the climb; a text
    // wholly outside a view (a form moved up above the keyboard) is not cut,
    // by it or by any view it lies in.
    static QString clipFault(QWidget *widget, QRect textRect)
    {
        // The climb stops at the window, so views outside it are never tested.
        for (QWidget *child = widget; child->parentWidget() && !child->isWindow(); child = child->parentWidget()) {
            QWidget *parent = child->parentWidget();
            // Reached before translating, so the scroll view's own rect is never tested against
            // the text.
            if (qobject_cast<ScrollView *>(parent))
                return {};
            // Moves textRect from child into parent coordinates before comparing it with the
            // parent's rect.
            textRect.translate(child->pos());
            // Wholly hidden by this view, the text is cut by none further out.
            if (!parent->rect().intersects(textRect))
                return {};
            // Only a partial overlap counts as cut: part of the text inside this view, part
            // outside.
            if (!parent->rect().contains(textRect))
                return QStringLiteral("cut by %1 %2").arg(QString::fromLatin1(parent->metaObject()->className()),
                                                          parent->objectName());
        }
        return {};
    }

    static void findCut(QStringList &cut, QWidget *window, const QString &screen)
    {
        // Every descendant is checked, not just direct children, since texts can sit at any depth.
        const QList<QWidget *> widgets = window->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            if (!widget->isVisibleTo(window))
                continue;
            QRect textRect;
            QString fault = fitFault(widget, &textRect);
            // Widgets fitFault ignores leave textRect empty, so no clipping check runs for them.
            if (fault.isEmpty() && !textRect.isEmpty())
                fault = clipFault(widget, textRect);
            if (!fault.isEmpty())
                cut << QStringLiteral("%1: %2 %3: %4")
                           .arg(screen, QString::fromLatin1(widget->metaObject()->className()),
                                widget->objectName(), fault);
        }
    }

    static void verifyNone(const QStringList &faults)
    {
        for (const QString &fault : faults)
            qWarning().noquote() << fault;
        // Each fault is printed before the single check, so one failure lists them all rather than
        // stopping at the first.
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(faults.size())));
    }

private Q_SLOTS:
    void initTestCase()
    {
        env = std::make_unique<AppTestEnvironment>();
        AppModes::installShell();
        const QSet<QString> englishOnly = englishOnlyTexts();
        // Without any English-only text the Chinese-name check could never find an untranslated
        // name.
        QVERIFY(!englishOnly.isEmpty());
        const bool completed = ScreenTour::run(
            [&](QWidget *window, const QString &language, const QString &name) {
                const QString size = screenOf(window);
                // Screens are named "language-name", matching the names
                // theTourShowsEveryScreenInBothLanguages looks for.
                const QString screen = language + u'-' + name;
                visited[size] << screen;
                findUnnamed(unnamed[size], QAccessible::queryAccessibleInterface(window), screen, language,
                            englishOnly);
                findUnnamedRows(unnamed[size], window, screen);
                findCut(cut[size], window, screen);
                return true;
            },
            {}, {QSize(), QSize(360, 720), QSize(412, 915)});
        // An unfinished tour would leave the per-size lists partial, so the run must have
        // completed.
        QVERIFY(completed);
    }
    void cleanupTestCase() { env.reset(); }

    void theTourShowsEveryScreenInBothLanguages_data() { addScreens(); }
    void theTourShowsEveryScreenInBothLanguages()
    {
        QFETCH(QString, screen);
        // A size the tour never produced gives an empty list, so every expected name then fails.
        const QStringList shown = visited.value(screen);
        for (const QString &language : {u"en"_qs, u"zh_CN"_qs}) {
            for (const QString &name : {u"1-home"_qs, u"6-floatview"_qs, u"7-logout-confirm"_qs, u"9-store-rows"_qs,
                                        u"10-wallet-cards"_qs, u"10c-wallet-empty"_qs, u"13a-pointcard-several-stores"_qs,
                                        u"13b-pointcard-store-offline"_qs, u"14-pointcard-part"_qs, u"17-scanner"_qs,
                                        u"17-scanner-chooser"_qs, u"18-login"_qs, u"19-register"_qs,
                                        u"20-toast-nodata"_qs, u"21-toast-nointernet"_qs, u"22-register-editing"_qs,
                                        u"30-coupon-list"_qs, u"31-coupon-pointcard-tab"_qs, u"32-coupon-before"_qs,
                                        u"33-coupon-info"_qs, u"34-coupon-used"_qs, u"35-store-detail"_qs,
                                        u"36-store-dial"_qs, u"36a-store-no-call"_qs, u"37-store-favourite-toggled"_qs, u"38-comment-list"_qs,
                                        u"39-comment-form"_qs, u"40-home-news"_qs, u"43-home-category-picker"_qs,
                                        u"45-home-shake-results"_qs, u"46-web-page"_qs, u"46a-web-page-alert"_qs, u"47-news-item"_qs,
                                        u"48-store-share-menu"_qs, u"49-store-weibo-compose"_qs, u"49a-store-weibo-login-wait"_qs,
                                        u"50-reservation-form"_qs, u"51-reservation-people"_qs,
                                        u"52-reservation-time"_qs, u"53-reservation-purpose"_qs, u"54-reservation-summary"_qs,
                                        u"55-reservation-history"_qs, u"56-reservation-view"_qs, u"57-store-markup"_qs, u"60-store-map"_qs, u"61-nearby-list"_qs,
                                        u"62-nearby-picker"_qs, u"63-search-results"_qs,
                                        u"64-search-nothing-found"_qs, u"4-order"_qs, u"12-wallet-coupons"_qs}) {
                // The message is the missing "language-name", so a failure says which screen was
                // not shown.
                QVERIFY2(shown.contains(language + u'-' + name), qPrintable(language + u'-' + name));
            }
        }
    }

    void everyControlHasAName_data() { addScreens(); }
    void everyControlHasAName()
    {
        QFETCH(QString, screen);
        // Each control fault at this size is printed, then the count is reported.
        verifyNone(unnamed.value(screen));
    }
    void everyTextIsShownWhole_data() { addScreens(); }
    void everyTextIsShownWhole()
    {
        QFETCH(QString, screen);
        // Each clipped or overflowing text at this size is printed, then the count is reported.
        verifyNone(cut.value(screen));
    }
};

QTEST_MAIN(TestScreenTour)
#include "tst_screentour.moc"
