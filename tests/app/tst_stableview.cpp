/*
 * Tests the paged table controller and the PageWindow arithmetic it relies on: request windows of
 * 16 rows, what an answer means for further paging and for the no-data toast, appending pages, the
 * load-more trigger near the end of the list, the footer, dropping pages of an earlier generation,
 * and pull to refresh. NumberList records each page request in place of sending it, and ListShell
 * shows it inside a navigation controller in a window. Tests then answer recorded requests through
 * answer(), which goes through endPageRequest and finishPage. The PageWindow tests call its
 * functions directly without any view.
 */
#include "AppTestSupport.h"
#include "NavigationController.h"
#include "PagedTableViewController.h"
#include "PageWindow.h"
#include "PhoneWindow.h"
#include "ProgressHUD.h"
#include "STableFooterView.h"
#include "STableHeaderView.h"

#include <QTest>

#include <memory>

namespace {

// With ListHeight 300, ten rows of 44 make 440 points of content and a largest scroll offset of
// 140.
constexpr int RowHeight = 44;
constexpr int ListHeight = 300;

// A paged list of numbered rows whose page fetch is recorded and answered
// by the test.
class NumberList : public PagedTableViewController
{
    Q_OBJECT
public:
    using PagedTableViewController::PagedTableViewController;

    // The list model: numberOfRows reports its size, and answer() and fill() append to it.
    QList<int> rows;
    // Every request that fetchNextPage produced, in order. answer() picks one by index.
    QList<PageWindow::Request> requests;
    // Counts willBeginLoadingMore calls, so a test can tell whether a load actually started.
    int hooks = 0;
    // Read only in viewDidLoad, so it has to be set before the view loads. ListShell sets it right
    // after construction.
    bool withFooter = false;

    int numberOfRows(TableView *, int) override { return int(rows.size()); }
    TableViewCell *cellForRow(TableView *, const IndexPath &) override { return nullptr; }
    void willBeginLoadingMore() override
    {
        // Counts the call, then defers to the base class so its load-more behaviour still runs.
        ++hooks;
        PagedTableViewController::willBeginLoadingMore();
    }
    // Answers request `which` (the last one by default).
    void answer(std::optional<int> count, qsizetype which = -1)
    {
        // endPageRequest decides whether the request is still current. If it is not, nothing is
        // appended. A which of -1 picks the last request.
        if (!endPageRequest(requests.at(which < 0 ? requests.size() - 1 : which)))
            return;
        QList<int> page;
        for (int i = 0; i < count.value_or(0); ++i)
            page.append(int(rows.size()) + i);
        // A nullopt count goes in as an empty page with has_value() false, the same way -1 means a
        // failed request in pageWindowOutcome. A count of 3 with 16 rows held appends 16, 17 and
        // 18.
        finishPage(rows, count.has_value(), std::optional<QList<int>>(page));
    }
    // Starts a fetch directly, without going through the scroll trigger.
    void firstPage() { fetchNextPage(); }

protected:
    void viewDidLoad() override
    {
        PagedTableViewController::viewDidLoad();
        // The table is 320 by 300 points with rows of 44; these are the sizes the scroll
        // arithmetic in the tests uses.
        auto *table = new TableView(view());
        table->setGeometry(0, 0, 320, ListHeight);
        table->setRowHeight(RowHeight);
        setTableView(table);
        if (withFooter)
            installLoadMoreFooter();
    }
    // Records each request instead of sending it. nextPageRequest moves the window on, from start
    // 0 to 16 as pageWindowRequests shows.
    void fetchNextPage() override { requests << nextPageRequest(); }
};

struct ListShell
{
    PhoneWindow window;
    NumberList *list;
    // Calling view() loads the controller's view at once, so the table and any footer exist when
    // the constructor returns.
    explicit ListShell(bool withFooter = false) : list(new NumberList)
    {
        list->withFooter = withFooter;
        window.setRootViewController(new NavigationController(list));
        window.show();
        list->view();
    }
    // Appends 0 to count - 1 after any rows already held, then reloads so the table's content size
    // follows.
    void fill(int count)
    {
        for (int i = 0; i < count; ++i)
            list->rows << i;
        list->tableView()->reloadData();
    }
    // Keeps only the text-mode HUDs that are showing, meaning toasts, and leaves out the loading
    // indicator.
    QList<ProgressHUD *> toasts() const
    {
        QList<ProgressHUD *> found;
        for (ProgressHUD *hud : window.findChildren<ProgressHUD *>()) {
            if (hud->mode() == ProgressHUD::Mode::Text && hud->isShowing())
                found << hud;
        }
        return found;
    }
};

} // namespace

class TestSTableView : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;

private Q_SLOTS:
    // Each test gets its own environment, dropped in cleanup.
    void init() { env = std::make_unique<AppTestEnvironment>(); }
    void cleanup() { env.reset(); }

    // The first request covers 0 to 15 and shows the loading indicator, and start moves on to 16.
    // The second covers 16 to 31 without the indicator. reset brings the indicator back for the
    // next request.
    void pageWindowRequests()
    {
        PageWindow window;
        const PageWindow::Request first = window.next();
        QCOMPARE(first.startIndex, 0);
        QCOMPARE(first.endIndex, 15);
        QVERIFY(first.showLoading);
        QCOMPARE(window.start(), 16);
        const PageWindow::Request second = window.next();
        QCOMPARE(second.startIndex, 16);
        QCOMPARE(second.endIndex, 31);
        QVERIFY(!second.showLoading);
        window.reset();
        QVERIFY(window.next().showLoading);
    }

    // received is the page size, with -1 for a failure, and held is the row count before the
    // answer. A page of 15 still counts as full; 14 ends paging. 999983 + 16 = 999999 still allows
    // more, while 999984 + 16 = 1000000 ends it. showNoData holds only when no rows are held and
    // the answer brought none.
    void pageWindowOutcome_data()
    {
        QTest::addColumn<int>("received"); // -1: the request failed
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("canLoadMore");
        QTest::addColumn<bool>("noData");
        QTest::newRow("16") << 16 << 0 << true << false;
        QTest::newRow("15 is a full page") << 15 << 0 << true << false;
        QTest::newRow("14 ends paging") << 14 << 32 << false << false;
        QTest::newRow("empty page, nothing shown") << 0 << 0 << false << true;
        QTest::newRow("empty page, rows shown") << 0 << 16 << false << false;
        QTest::newRow("reaching 999999") << 16 << 999983 << true << false;
        QTest::newRow("past 999999") << 16 << 999984 << false << false;
        QTest::newRow("failure, empty list") << -1 << 0 << false << true;
        QTest::newRow("failure, rows shown") << -1 << 16 << false << false;
    }
    void pageWindowOutcome()
    {
        QFETCH(int, received);
        QFETCH(int, held);
        QFETCH(bool, canLoadMore);
        QFETCH(bool, noData);
        const PageWindow::Outcome outcome =
            PageWindow::outcome(received < 0 ? std::nullopt : std::optional<qsizetype>(received), held);
        QCOMPARE(outcome.canLoadMore, canLoadMore);
        QCOMPARE(outcome.showNoData, noData);
    }

    // apply appends a page after the rows already held and leaves them as they are for nullopt.
    void pageWindowAppends()
    {
        QList<int> rows{1, 2};
        PageWindow::apply(rows, std::optional<QList<int>>(QList<int>{3, 4}));
        QCOMPARE(rows, (QList<int>{1, 2, 3, 4}));
        PageWindow::apply(rows, std::optional<QList<int>>());
        QCOMPARE(rows.size(), 4);
    }

    // A default-built list can load more and clears its selection on appearing, with pull to
    // refresh off. Built with FromLayout, it does neither.
    void defaults()
    {
        NumberList made;
        QVERIFY(made.canLoadMore());
        QVERIFY(made.clearsSelectionOnViewWillAppear());
        QVERIFY(!made.pullToRefreshEnabled());
        QVERIFY(!made.isDragging() && !made.isRefreshing() && !made.isLoadingMore());
        NumberList fromLayout{STableViewController::FromLayout{}};
        QVERIFY(!fromLayout.canLoadMore());
        QVERIFY(!fromLayout.clearsSelectionOnViewWillAppear());
    }

    // 440 points of content in a 300-point view. Offset 88 leaves 440 - 300 - 88 = 52 points to
    // the end, which is not enough to start a load. Offset 89 leaves 51, under
    // footerLoadMoreHeight, and the load starts: the trigger needs strictly less than 52.
    void loadMoreTriggersWithin52Points()
    {
        ListShell shell;
        shell.fill(10); // 440 points of rows in a 300 point list
        TableView *table = shell.list->tableView();
        QCOMPARE(table->contentSize().height(), 440);
        QCOMPARE(shell.list->footerLoadMoreHeight(), 52.0);
        table->setContentOffset(QPointF(0, 88)); // 52 points to the end
        QVERIFY(!shell.list->isLoadingMore());
        QCOMPARE(shell.list->hooks, 0);
        table->setContentOffset(QPointF(0, 89)); // 51
        QVERIFY(shell.list->isLoadingMore());
        QCOMPARE(shell.list->hooks, 1);
        // A second request while one runs is refused without its hook.
        QVERIFY(!shell.list->loadMore());
        QCOMPARE(shell.list->hooks, 1);

        // The page goes out on the next turn of the main loop, and the load ends at once.
        QTRY_COMPARE(shell.list->requests.size(), 1);
        QVERIFY(!shell.list->isLoadingMore());
        // canLoadMore stays false until an answer arrives, so scrolling to the bottom (offset 140)
        // starts nothing.
        QVERIFY(!shell.list->canLoadMore());
        QCOMPARE(shell.list->requests.first().startIndex, 0);
        // Until the answer, scrolling asks for nothing.
        table->setContentOffset(QPointF(0, 140));
        QVERIFY(!shell.list->isLoadingMore());
    }

    // The trigger height equals the footer's height. The first page shows the HUD. 15 rows count
    // as a full page and keep the footer. The second page, 16 to 31, comes without HUD. Its 14
    // rows end paging and remove the footer: 15 + 14 = 29 rows, and no toast.
    void answersFollowThePageWindow()
    {
        ListShell shell(true);
        auto *footer = qobject_cast<STableFooterView *>(shell.list->footerView());
        QVERIFY(footer);
        QVERIFY(footer->activityIndicator());
        QVERIFY(footer->infoLabel());
        QCOMPARE(shell.list->footerLoadMoreHeight(), double(footer->height()));

        shell.list->firstPage();
        QVERIFY(shell.list->HUD()->isShowing());
        shell.list->answer(15);
        QVERIFY(!shell.list->HUD()->isShowing());
        QVERIFY(shell.list->canLoadMore());
        QCOMPARE(shell.list->tableView()->tableFooterView(), footer);
        QCOMPARE(shell.list->tableView()->numberOfRows(0), 15);

        // Scrolling to the end: footer spinning, then the second page (no loading indicator).
        TableView *table = shell.list->tableView();
        // Scrolling to the largest offset brings the end within the trigger distance, so the
        // footer starts spinning.
        table->setContentOffset(table->maximumOffset());
        QVERIFY(footer->activityIndicator()->isAnimating());
        QTRY_COMPARE(shell.list->requests.size(), 2);
        // The spinner stops as soon as the request is recorded, before any answer, and the info
        // label stays hidden.
        QVERIFY(!footer->activityIndicator()->isAnimating());
        QVERIFY(footer->infoLabel()->isHidden());
        QCOMPARE(shell.list->requests.last().startIndex, 16);
        QVERIFY(!shell.list->HUD()->isShowing());
        shell.list->answer(14);
        QVERIFY(!shell.list->canLoadMore());
        QCOMPARE(shell.list->tableView()->tableFooterView(), nullptr);
        QCOMPARE(shell.list->tableView()->numberOfRows(0), 29);
        QVERIFY(shell.toasts().isEmpty());
    }

    // A failed first page with no rows gives exactly one no-data toast. After 16 rows are held, a
    // failure gives no toast, keeps the rows and ends paging.
    void noDataOnlyWithoutRows()
    {
        ListShell shell;
        shell.list->firstPage();
        shell.list->answer(std::nullopt);
        QCOMPARE(shell.toasts().size(), 1);
        QCOMPARE(shell.toasts().first()->labelText(), u"<noData>"_qs);
        QVERIFY(!shell.list->HUD()->isShowing());
        for (ProgressHUD *toast : shell.toasts())
            toast->hide(false);

        shell.list->answer(16);
        shell.list->answer(std::nullopt);
        QVERIFY(shell.toasts().isEmpty());
        QCOMPARE(shell.list->rows.size(), 16);
        QVERIFY(!shell.list->canLoadMore());
    }

    // However the answers of two generations interleave, the loading
    // indicator ends with the last first page under way and only current
    // pages land.
    void staleFirstPagesEndTheIndicatorAndAreDropped()
    {
        ListShell shell;
        // Request 0 goes out, and reset makes it stale. Its answer is dropped yet still hides the
        // HUD, since no newer first page is under way.
        shell.list->firstPage();
        shell.list->pageWindow().reset();
        shell.list->answer(16, 0);
        QVERIFY(shell.list->rows.isEmpty());
        QVERIFY(!shell.list->HUD()->isShowing());

        // Requests 1 and 2 go out with a reset between them. The stale answer to request 1 lands
        // nothing and keeps the HUD, because request 2 is still running. Request 2's 3 rows land
        // and end the HUD.
        shell.list->firstPage();
        shell.list->pageWindow().reset();
        shell.list->firstPage();
        shell.list->answer(16, 1);
        QVERIFY(shell.list->rows.isEmpty());
        QVERIFY(shell.list->HUD()->isShowing());
        shell.list->answer(3, 2);
        QCOMPARE(shell.list->rows.size(), 3);
        QVERIFY(!shell.list->HUD()->isShowing());
    }

    void pullToRefresh_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("off, as the screens use it") << false;
        QTest::newRow("on") << true;
    }
    // The header sits above the content at y -52 with a height of 52. Dragging from a top inset of
    // 7 to offset -60 pulls past that height. When pull to refresh is on, release starts a refresh
    // and sets the top inset to 52, and refreshCompleted then sets it to 0. When it is off, the
    // inset stays at 7.
    void pullToRefresh()
    {
        QFETCH(bool, enabled);
        ListShell shell;
        shell.fill(10);
        NumberList *list = shell.list;
        list->setPullToRefreshEnabled(enabled);
        auto *header = new STableHeaderView;
        QVERIFY(header->title() && header->activityIndicator());
        list->setHeaderView(header);
        QCOMPARE(list->headerViewFrame(), QRect(0, -52, 320, 52));
        QCOMPARE(list->headerRefreshHeight(), 52.0);

        TableView *table = list->tableView();
        table->setContentInset(QMargins(0, 7, 0, 0));
        list->scrollViewWillBeginDragging(table);
        QVERIFY(list->isDragging());
        table->setContentOffset(QPointF(0, -60));
        // Pulling down past the top does not start a load-more.
        QVERIFY(!list->isLoadingMore());
        list->scrollViewDidEndDragging(table, false);
        QVERIFY(!list->isDragging());
        QCOMPARE(list->isRefreshing(), enabled);
        QCOMPARE(table->contentInset().top(), enabled ? 52 : 7);
        list->refreshCompleted();
        QVERIFY(!list->isRefreshing());
        QCOMPARE(table->contentInset().top(), enabled ? 0 : 7);

        // Without a header the trigger height is 52 all the same.
        list->setHeaderView(nullptr);
        // Without a header the frame is empty, yet the trigger height is still 52.
        QVERIFY(list->headerViewFrame().isEmpty());
        QCOMPARE(list->headerRefreshHeight(), 52.0);
    }
};

QTEST_MAIN(TestSTableView)
#include "tst_stableview.moc"
