/*
 * Checks the layout files under the :/layouts resource against LayoutLoader. Each file must load
 * without an unknown autoresizing warning, have a non-empty size and name only registered classes.
 * Table-driven rows pin the tag-and-class pairs that other code looks up. Separate tests fix the
 * cells' reuse identifiers, the tab bar's structure and geometry, and how loadInto moves views
 * into a host. initTestCase must register the layout classes before any load runs, and each loaded
 * form is held in a unique_ptr so it is deleted when its test row ends.
 */
#include "LayoutLoader.h"
#include "MyUIImageView.h"
#include "PhoneButton.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "StyledViews.h"
#include "TableView.h"
#include "Views.h"

#include <QDir>
#include <QTest>

// QTEST_MAIN runs each private slot, and a slot with a _data twin runs once per row that twin
// adds.
class TestLayoutFiles : public QObject
{
    Q_OBJECT

    static QWidget *tagged(QWidget *root, int tag, const char *className)
    {
        // found stays null when no subview carries the tag, and both branches of the class check
        // then yield false, so null is returned.
        QWidget *found = nullptr;
        // Subviews only: a layout's root keeps tag 0 and must not answer for it.
        for (QWidget *child : Views::subviews(root)) {
            // The first match wins, so a duplicate tag in a later subtree is never seen.
            if ((found = Views::withTag(child, tag)))
                break;
        }
        // MyUIImageView has no meta-object of its own.
        const bool matches = qstrcmp(className, "MyUIImageView") == 0 ? dynamic_cast<MyUIImageView *>(found) != nullptr
                                                                     : found && found->inherits(className);
        // A view with the right tag but the wrong class counts as missing, so the caller's message
        // names the tag and the class together.
        if (!matches)
            return nullptr;
        return found;
    }

private Q_SLOTS:
    // The isRegistered checks and the loads below depend on this registration having happened
    // first.
    void initTestCase() { StyledViews::registerLayoutClasses(); }

    void everyLayoutLoads_data()
    {
        QTest::addColumn<QString>("name");
        // completeBaseName drops only the last suffix, so CellStore.ui becomes the name CellStore
        // that load and pathOf expect.
        const QStringList files = QDir(u":/layouts"_qs).entryList({u"*.ui"_qs});
        // Guards against an empty or misplaced resource, which would give zero rows and a test
        // that passes by running nothing.
        QVERIFY(files.size() >= 8);
        for (const QString &file : files)
            QTest::newRow(qPrintable(file)) << QFileInfo(file).completeBaseName();
    }
    void everyLayoutLoads()
    {
        QFETCH(QString, name);
        // A mistyped mark would leave its view behind on a taller screen.
        QTest::failOnWarning(QRegularExpression(u"unknown autoresizing"_qs));
        std::unique_ptr<QWidget> form(LayoutLoader::load(name));
        QVERIFY(form);
        QVERIFY(!form->size().isEmpty());
        // No class fell back to a plain QWidget by mistake: every placed class is known.
        QFile file(LayoutLoader::pathOf(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(file.readAll());
        // Only letters are captured, so a class attribute holding digits, underscores or :: is not
        // checked, and the Q test below skips Qt's own classes.
        static const QRegularExpression cls(uR"re(class="([A-Za-z]+)")re"_qs);
        for (const auto &m : cls.globalMatch(xml)) {
            const QString className = m.captured(1);
            if (className.startsWith(u'Q'))
                continue;
            QVERIFY2(LayoutLoader::isRegistered(className), qPrintable(className));
            QVERIFY2(!form->findChildren<QWidget *>().isEmpty(), qPrintable(name));
        }
    }

    void tagsTheCodeReliesOn_data()
    {
        QTest::addColumn<QString>("layout");
        // tags and classes are parallel lists: the tag at index i must be a view of the class at
        // index i, so both need the same length, nine each for CellStore.
        QTest::addColumn<QList<int>>("tags");
        QTest::addColumn<QStringList>("classes");
        const QString label = u"PhoneLabel"_qs;
        const QString image = u"PhoneImageView"_qs;
        QTest::newRow("CellStore") << u"CellStore"_qs << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}
                                   << QStringList{u"MyUIImageView"_qs, label, label, label, image, image, image, image, image};
        // A QWidget entry only requires the tag to exist, since every widget inherits QWidget.
        QTest::newRow("CellPointCard") << u"CellPointCard"_qs << QList<int>{1, 2, 3, 4, 5, 6}
                                       << QStringList{u"MyUIImageView"_qs, label, label, label, u"PhoneButton"_qs, u"QWidget"_qs};
        QTest::newRow("CellCoupon") << u"CellCoupon"_qs << QList<int>{1, 2, 3, 4, 5}
                                    << QStringList{u"MyUIImageView"_qs, label, label, label, label};
        QTest::newRow("PartialPointCardPoint") << u"PartialPointCardPoint"_qs << QList<int>{1, 2, 3}
                                               << QStringList{label, label, label};
        QTest::newRow("PartialPointCardRow") << u"PartialPointCardRow"_qs << QList<int>{1, 2}
                                             << QStringList{label, u"QWidget"_qs};
        QTest::newRow("STableFooterView") << u"STableFooterView"_qs << QList<int>{1, 2}
                                          << QStringList{u"ActivityIndicatorView"_qs, label};
        QTest::newRow("STableHeaderView") << u"STableHeaderView"_qs << QList<int>{1, 2}
                                          << QStringList{u"ActivityIndicatorView"_qs, label};
    }
    void tagsTheCodeReliesOn()
    {
        QFETCH(QString, layout);
        QFETCH(QList<int>, tags);
        QFETCH(QStringList, classes);
        std::unique_ptr<QWidget> form(LayoutLoader::load(layout));
        QVERIFY(form);
        for (qsizetype i = 0; i < tags.size(); ++i) {
            // For the CellCoupon row, i = 3 checks tag 4 as PhoneLabel.
            QWidget *view = tagged(form.get(), tags.at(i), classes.at(i).toLatin1().constData());
            QVERIFY2(view, qPrintable(u"tag %1 as %2"_qs.arg(tags.at(i)).arg(classes.at(i))));
        }
    }

    void rowsAreCellsWithTheirOwnIdentifier_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("store") << u"CellStore"_qs;
        QTest::newRow("point card") << u"CellPointCard"_qs;
        QTest::newRow("coupon") << u"CellCoupon"_qs;
    }
    void rowsAreCellsWithTheirOwnIdentifier()
    {
        QFETCH(QString, layout);
        std::unique_ptr<QWidget> form(LayoutLoader::load(layout));
        // The row fails if the layout's root is not a TableViewCell.
        auto *cell = qobject_cast<TableViewCell *>(form.get());
        QVERIFY(cell);
        QCOMPARE(cell->reuseIdentifier(), layout);
        // Tag 1 must be the cell's image, checked with dynamic_cast as in tagged.
        QVERIFY(dynamic_cast<MyUIImageView *>(Views::withTag(cell, 1)) != nullptr);
    }

    void tabStripIsTheLastViewWithButtonsInTagOrder()
    {
        std::unique_ptr<QWidget> form(LayoutLoader::load(u"TabBarView"_qs));
        QVERIFY(form);
        const QList<QWidget *> top = Views::subviews(form.get());
        QCOMPARE(top.size(), 2);
        QWidget *strip = top.constLast();
        const QList<QWidget *> buttons = Views::subviews(strip);
        QCOMPARE(buttons.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QVERIFY(qobject_cast<PhoneButton *>(buttons.at(i)));
            // DEFAULT_TAB names the strip's child at that position.
            QCOMPARE(Views::tag(buttons.at(i)), i);
        }
        // The strip must end exactly at the form's bottom edge, for example a form 568 high with
        // the strip at y 519 needs a strip height of 49.
        QCOMPARE(strip->height(), form->height() - strip->y());
        QWidget *floatView = form->findChild<QWidget *>(u"floatView"_qs);
        QVERIFY(floatView);
        QList<int> floatTags;
        // Only PhoneButton children are collected, in subview order, so other children are ignored
        // but button order matters.
        for (QWidget *child : Views::subviews(floatView)) {
            if (qobject_cast<PhoneButton *>(child))
                floatTags << Views::tag(child);
        }
        // QRect::bottom is top plus height minus one, so the following check lets the float view
        // end flush against the strip but not overlap it.
        QCOMPARE(floatTags, (QList<int>{1, 2, 3}));
        // The float view sits above the strip.
        QVERIFY(floatView->geometry().bottom() < strip->y());
    }

    void loadIntoMovesTheViewsIntoTheHost()
    {
        TableViewCell host;
        // The loaded views are returned after being moved into host, and host takes the layout's
        // 320 by 80 size.
        const QList<QWidget *> views = LayoutLoader::loadInto(u"CellCoupon"_qs, &host);
        QCOMPARE(views.size(), 5);
        QCOMPARE(host.size(), QSize(320, 80));
        // The label's parent must be host itself, not a leftover layout root.
        QCOMPARE(Views::withTag<PhoneLabel>(&host, 4)->parentWidget(), &host);
        // An unknown name gives an empty list from loadInto and nullptr from load, not a partial
        // result.
        QVERIFY(LayoutLoader::loadInto(u"NoSuchLayout"_qs, &host).isEmpty());
        QCOMPARE(LayoutLoader::load(u"NoSuchLayout"_qs), nullptr);
    }
};

// The moc include is needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLayoutFiles)
#include "tst_layoutfiles.moc"
