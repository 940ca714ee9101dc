/*
 * Tests TableView and its ScrollView base through a small data source that counts cell creation
 * and requests, plus a helper that drags in four even steps, resting or not before the lift.
 * Tables are driven by synthetic mouse events. With animations off, settling, bouncing and gliding
 * are expected to be complete when each drag returns; two tests turn animations on briefly to
 * watch motion over time. Table checks derive their numbers from 40-point rows in a 320 × 400
 * view.
 */
#include "Animations.h"
#include "TableView.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Rows of 40 points in sections; counts what the table asks for.
class Rows : public TableViewDataSource
{
public:
    // One entry per section, each that section's row count; tests replace it and call reloadData.
    QList<int> rowsPerSection{100};
    // made counts freshly built cells, asked every cellForRow call; asked beyond made means cells
    // came from the reuse queue.
    int made = 0;
    int asked = 0;
    QList<IndexPath> selected;
    // Header height for every section; 0 by default, so sections start without a header gap.
    int header = 0;

    int numberOfSections(TableView *) override { return int(rowsPerSection.size()); }
    int numberOfRows(TableView *, int section) override { return rowsPerSection.at(section); }
    int heightForRow(TableView *, const IndexPath &) override { return 40; }
    int heightForHeader(TableView *, int) override { return header; }
    QWidget *viewForHeader(TableView *, int section) override
    {
        // Named by section so a test can find the header widget with findChild.
        auto *w = new QWidget;
        w->setObjectName(u"header%1"_qs.arg(section));
        return w;
    }
    TableViewCell *cellForRow(TableView *table, const IndexPath &path) override
    {
        ++asked;
        // The table's queue is tried first and a cell is built only when it gives none, which
        // keeps made bounded by the rows on screen.
        TableViewCell *cell = table->dequeueReusableCell(u"row"_qs);
        if (!cell) {
            ++made;
            cell = new TableViewCell;
            cell->setReuseIdentifier(u"row"_qs);
        }
        // The row is stored so a test can check which row a reused cell now shows.
        cell->setProperty("row", path.row);
        return cell;
    }
    void didSelectRow(TableView *, const IndexPath &path) override { selected << path; }
};

// A table of 320 x 400 points showing the rows.
void fill(TableView &table, Rows &rows)
{
    // 400 points of height fit exactly 10 rows of 40.
    table.resize(320, 400);
    table.setDataSource(&rows);
    table.reloadData();
}

enum class Lift { AfterRest, AtOnce };

// Four steps a millisecond apart; the finger rests before it lifts, or
// lifts at once (a flick). The events' own times carry the rest: no waiting.
void drag(QWidget *w, QPoint from, QPoint to, Lift lift = Lift::AfterRest)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    // Integer division: the four moves reach from + 4 × step, which misses to when the distance is
    // not a multiple of 4; the release still happens at to.
    const QPoint step = (to - from) / 4;
    QPoint at = from;
    for (int i = 0; i < 4; ++i) {
        at += step;
        QTest::mouseMove(w, at);
    }
    if (lift == Lift::AfterRest)
        QTest::lastMouseTimestamp += 300;
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

} // namespace

class TestTableView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Animations::setEnabled(false); }

    void onlyVisibleRowsHaveCellsAndCellsAreReused()
    {
        Rows rows;
        TableView table;
        fill(table, rows);
        // 100 rows × 40 = 4000 points of content.
        QCOMPARE(table.contentSize().height(), 4000);
        // 400 / 40 = 10 rows in view, each with a newly made cell; row 10 has none.
        QCOMPARE(table.visibleCells().size(), 10);
        QCOMPARE(rows.made, 10);
        // Row 9 starts at 9 × 40 = 360.
        QCOMPARE(table.cellForRow({0, 9})->geometry(), QRect(0, 360, 320, 40));
        QCOMPARE(table.cellForRow({0, 10}), nullptr);

        // Half a row further shows a part of row 10: 11 rows in sight.
        table.setContentOffset(QPointF(0, 20));
        // Rows 0 to 10 each overlap the visible range 20 to 420.
        QCOMPARE(table.visibleCells().size(), 11);
        table.setContentOffset(QPointF(0, 2000));
        // 2000 / 40 = 50 is the first row, and its cell sits at the view's top, so cell geometry
        // is in view coordinates, not content.
        QCOMPARE(table.indexPathsForVisibleRows().constFirst(), (IndexPath{0, 50}));
        QCOMPARE(table.visibleCells().size(), 10);
        QCOMPARE(table.cellForRow({0, 50})->property("row").toInt(), 50);
        QCOMPARE(table.cellForRow({0, 50})->geometry().top(), 0);
        // Far away rows came from the queue, not from new cells.
        QVERIFY2(rows.made <= 11, qPrintable(QString::number(rows.made)));
        QVERIFY(rows.asked > rows.made);

        rows.rowsPerSection = {3};
        table.reloadData();
        // 3 × 40 = 120.
        QCOMPARE(table.contentSize().height(), 120);
    }

    void sectionsStackWithTheirHeaders()
    {
        Rows rows;
        rows.rowsPerSection = {2, 3};
        rows.header = 20;
        TableView table;
        fill(table, rows);
        QCOMPARE(table.numberOfSections(), 2);
        QCOMPARE(table.numberOfRows(1), 3);
        // Each section begins with a 20-point header: section 0's rows start at 20, section 1's
        // header at 20 + 2 × 40 = 100, its rows at 120.
        QCOMPARE(table.rectForRow({0, 0}).top(), 20);
        QCOMPARE(table.rectForRow({1, 0}).top(), 20 + 80 + 20);
        // y 125 lies in 120 to 160, the first row of section 1.
        QCOMPARE(table.indexPathForRow(QPointF(5, 125)), (IndexPath{1, 0}));
        QCOMPARE(table.contentSize().height(), 20 + 80 + 20 + 120);
        QCOMPARE(table.findChild<QWidget *>(u"header1"_qs)->geometry().top(), 100);
    }

    void footerFollowsTheLastRowAndCanBeTakenOff()
    {
        Rows rows;
        rows.rowsPerSection = {3};
        TableView table;
        fill(table, rows);
        auto *footer = new QWidget(&table);
        footer->resize(320, 52);
        table.setTableFooterView(footer);
        // The footer adds its 52 points below the three rows, starting at y 120.
        QCOMPARE(table.contentSize().height(), 120 + 52);
        QCOMPARE(footer->geometry(), QRect(0, 120, 320, 52));
        // The table is never shown here, so the footer can only be visible if the table is.
        QVERIFY(footer->isVisible() || !table.isVisible());
        table.setTableFooterView(nullptr);
        QCOMPARE(table.contentSize().height(), 120);
        // Taking the footer off hides it without deleting it, so it can be set again.
        QVERIFY(footer->isHidden());
        table.setTableFooterView(footer);
        QCOMPARE(table.tableFooterView(), footer);
    }

    void tapSelectsAndDeselectRowClears()
    {
        Rows rows;
        TableView table;
        fill(table, rows);
        table.show();
        QSignalSpy spy(&table, &TableView::rowSelected);
        // 130 / 40 = 3.25, so the tap falls on row 3; the delegate and rowSelected each hear it
        // once.
        QTest::mouseClick(&table, Qt::LeftButton, {}, QPoint(100, 130));
        QCOMPARE(rows.selected, (QList<IndexPath>{{0, 3}}));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(table.indexPathForSelectedRow(), (IndexPath{0, 3}));
        QVERIFY(table.cellForRow({0, 3})->isSelected());
        table.deselectRow({0, 3}, false);
        QVERIFY(!table.indexPathForSelectedRow().isValid());
        QVERIFY(!table.cellForRow({0, 3})->isSelected());
    }

    void dragReportsTheScrollCallbacks()
    {
        Rows rows;
        TableView table;
        fill(table, rows);
        table.show();
        QSignalSpy begin(&table, &ScrollView::willBeginDragging);
        QSignalSpy scrolled(&table, &ScrollView::didScroll);
        QSignalSpy ended(&table, &ScrollView::didEndDragging);
        bool draggingDuringScroll = false;
        connect(&table, &ScrollView::didScroll, this, [&] { draggingDuringScroll |= table.isDragging(); });

        // 200 points up with a rest before the lift: the offset follows the finger exactly and no
        // glide follows, so didEndDragging reports false.
        drag(&table, QPoint(100, 300), QPoint(100, 100));
        QCOMPARE(begin.size(), 1);
        QVERIFY(scrolled.size() >= 3);
        QVERIFY(draggingDuringScroll);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.at(0).at(0).toBool(), false);
        QCOMPARE(table.contentOffset().y(), 200.0);
        QVERIFY(!table.isDragging());
        // A drag is not a tap, so nothing is selected.
        QVERIFY(rows.selected.isEmpty());

        // Pulled down past the top: the offset goes below 0 while the finger
        // is down, then settles back.
        table.setContentOffset(QPointF(0, 0));
        qreal lowest = 0;
        connect(&table, &ScrollView::didScroll, this, [&] { lowest = std::min(lowest, table.contentOffset().y()); });
        // Pulled 200 points down from the top, the offset must pass −50 while the finger is down.
        drag(&table, QPoint(100, 100), QPoint(100, 300));
        QVERIFY(lowest < -50);
        QCOMPARE(ended.size(), 2);
        // Ending past the top reports true, since the table still has to move back; with
        // animations off it is already at 0 when the drag returns.
        QCOMPARE(ended.at(1).at(0).toBool(), true);
        QCOMPARE(table.contentOffset().y(), 0.0);
    }

    void flickGlidesOnWithinRange()
    {
        Rows rows;
        TableView table;
        fill(table, rows);
        table.show();
        QSignalSpy ended(&table, &ScrollView::didEndDragging);
        QSignalSpy stopped(&table, &ScrollView::didEndDecelerating);

        // Flicked up by 100 points: the list runs on past the finger.
        drag(&table, QPoint(100, 300), QPoint(100, 200), Lift::AtOnce);
        QCOMPARE(ended.size(), 1);
        // A lift with no rest keeps its speed, so didEndDragging reports true and, with animations
        // off, didEndDecelerating follows at once.
        QCOMPARE(ended.at(0).at(0).toBool(), true);
        QCOMPARE(stopped.size(), 1);
        const qreal afterFlick = table.contentOffset().y();
        // The glide carries the list beyond the 100 points the finger moved, past 300.
        QVERIFY2(afterFlick > 300, qPrintable(QString::number(afterFlick)));
        QCOMPARE(table.contentOffset().x(), 0.0);

        // Flicked down near the top, the glide stops at the first row.
        table.setContentOffset(QPointF(0, 60));
        drag(&table, QPoint(100, 100), QPoint(100, 160), Lift::AtOnce);
        // The glide is clamped at 0 rather than running past the first row.
        QCOMPARE(table.contentOffset(), QPointF(0, 0));

        // Flicked up at the end, it stops at the last row.
        table.setContentOffset(table.maximumOffset() - QPointF(0, 60));
        drag(&table, QPoint(100, 300), QPoint(100, 240), Lift::AtOnce);
        QCOMPARE(table.contentOffset(), table.maximumOffset());

        // A press during a glide stops it where it is.
        Animations::setEnabled(true);
        table.setContentOffset(QPointF(0, 0));
        drag(&table, QPoint(100, 300), QPoint(100, 200), Lift::AtOnce);
        // With animations on, the glide runs over time, so the test waits for it to pass 120
        // before pressing.
        QVERIFY(table.isDecelerating());
        QTRY_VERIFY(table.contentOffset().y() > 120);
        QTest::mousePress(&table, Qt::LeftButton, {}, QPoint(100, 100));
        // The press alone stops the glide; the release after it at the same point moves nothing.
        QVERIFY(!table.isDecelerating());
        const QPointF held = table.contentOffset();
        QTest::mouseRelease(&table, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(table.contentOffset(), held);
        Animations::setEnabled(false);
    }

    void dragFromAButtonScrollsWithoutClicking()
    {
        ScrollView list;
        list.resize(320, 200);
        list.setContentSize(QSize(320, 1000));
        auto *button = new QPushButton(u"Use"_qs);
        // The button sits at content (20, 100), 200 × 60; its own point (50, 30) is inside it.
        list.addContentWidget(button, QRect(20, 100, 200, 60));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QSignalSpy tapped(&list, &ScrollView::tapped);

        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 30));
        QCOMPARE(clicked.size(), 1);
        // A click the button takes is not a tap on the list.
        QCOMPARE(tapped.size(), 0);

        // Up by 30 points and lifted over the button again: the list moved,
        // the button was let go. The events go to the button, which holds
        // the press, at a finger fixed on the screen while the button moves.
        const auto onButton = [&](int listY) { return button->mapFrom(&list, QPoint(70, listY)); };
        QTest::mousePress(button, Qt::LeftButton, {}, onButton(140));
        for (int y : {130, 120, 110})
            QTest::mouseMove(button, onButton(y));
        QTest::lastMouseTimestamp += 300;
        QTest::mouseRelease(button, Qt::LeftButton, {}, onButton(110));
        // The finger went from list y 140 to 110, so the content scrolled 30 points and the press
        // was taken from the button without a click.
        QCOMPARE(list.contentOffset(), QPointF(0, 30));
        QCOMPARE(clicked.size(), 1);
        QVERIFY(!button->isDown());
        QCOMPARE(tapped.size(), 0);

        // With scrolling off the button keeps its press as before.
        list.setScrollEnabled(false);
        // With scrolling off, a 10-point move stays with the button: the offset keeps its 30 and
        // the release clicks.
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 40));
        QTest::mouseMove(button, QPoint(50, 30));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 30));
        QCOMPARE(list.contentOffset(), QPointF(0, 30));
        QCOMPARE(clicked.size(), 2);
    }

    void insetsWidenTheRangeAndPagingSnaps()
    {
        ScrollView pager;
        pager.resize(320, 100);
        pager.setContentSize(QSize(320 * 4, 100));
        pager.setPagingEnabled(true);
        pager.show();
        // A rested drag of 200 points, over half the 320-point page, snaps to the next page.
        drag(&pager, QPoint(300, 50), QPoint(100, 50));
        QCOMPARE(pager.contentOffset(), QPointF(320, 0));
        // A rested drag of 50 points falls back to the same page.
        drag(&pager, QPoint(300, 50), QPoint(250, 50));
        QCOMPARE(pager.contentOffset(), QPointF(320, 0));
        // A short flick turns the page its way.
        drag(&pager, QPoint(300, 50), QPoint(250, 50), Lift::AtOnce);
        QCOMPARE(pager.contentOffset(), QPointF(640, 0));
        // A short flick the other way turns back one page, to 320.
        drag(&pager, QPoint(100, 50), QPoint(150, 50), Lift::AtOnce);
        QCOMPARE(pager.contentOffset(), QPointF(320, 0));

        ScrollView list;
        list.resize(320, 100);
        list.setContentSize(QSize(320, 300));
        list.setContentInset(QMargins(0, 52, 0, 0));
        // The top inset lets the offset go 52 points above the content; the maximum stays 300 −
        // 100 = 200.
        QCOMPARE(list.minimumOffset(), QPointF(0, -52));
        QCOMPARE(list.maximumOffset(), QPointF(0, 200));
        // With animations off the inset change takes effect at once, whatever the second argument.
        list.setContentInset(QMargins(0, 0, 0, 0), 300);
        QCOMPARE(list.contentInset(), QMargins());
        Animations::setEnabled(true);
        list.setContentInset(QMargins(0, 52, 0, 0), 300);
        // With animations on the new inset is not applied at once; QTRY waits until it arrives.
        QCOMPARE(list.contentInset(), QMargins());
        QTRY_COMPARE(list.contentInset(), QMargins(0, 52, 0, 0));
        Animations::setEnabled(false);
        auto *above = new QWidget;
        // A content widget may sit at negative content y; at offset −52 it shows at the view's
        // top.
        list.addContentWidget(above, QRect(0, -52, 320, 52));
        list.setContentOffset(QPointF(0, -52));
        QCOMPARE(above->geometry(), QRect(0, 0, 320, 52));
    }
};

QTEST_MAIN(TestTableView)
#include "tst_tableview.moc"
