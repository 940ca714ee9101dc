/*
 * Drives the home screen controller against a local scripted HTTP server and checks what it asks
 * for, shows and opens. Each test builds an IndexShell (window, navigation stack, home controller)
 * and fills the answers hash with one scripted answer per service method; the handler installed in
 * init routes every request by its method segment, and a method left without an answer hangs until
 * the test releases it, which lets a test choose the order in which answers arrive. Tests then
 * read the recorded requests, the controller's data lists, the visible rows, the indicator, the
 * toasts and the controller on top of the stack. cleanup releases every hanging request with a 500
 * answer and waits until the HTTP client is idle before the environment is destroyed, so no
 * request runs into the next test.
 */
#include "AppTestSupport.h"
#include "BuildConfig.h"
#include "CellCoupon.h"
#include "CellNews.h"
#include "CellStore.h"
#include "CouponDetailCtrl.h"
#include "HttpClient.h"
#include "MainIndexCtrl.h"
#include "NavigationController.h"
#include "PageControl.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "PhoneWindow.h"
#include "PickerView.h"
#include "PngBytes.h"
#include "ProgressHUD.h"
#include "STableFooterView.h"
#include "ScriptedHttpServer.h"
#include "SearchKeywordCtrl.h"
#include "ShakeDetector.h"
#include "StoreDetailCtrl.h"
#include "TextField.h"
#include "UserMgr.h"
#include "Views.h"
#include "WebViewCtrl.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

#include <memory>

// Polls with event processing until the HTTP client has nothing in flight or queued; with a
// hanging request outstanding it cannot pass and times out instead, so it is only used once every
// pending request has been given an answer.
#define WAIT_IDLE() QTRY_COMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0)

namespace {

// Service method names: isFor looks for them among the request's path segments, and they are the
// keys of the answers hash.
const QString kNews = u"getEventList"_qs;
const QString kCategories = u"getStoreMainCategoryList"_qs;
const QString kBrandStores = u"getBrandStoreList"_qs;
const QString kBanners = u"getBannerList"_qs;
const QString kShake = u"shakeStoreEvents"_qs;

// A 200 answer with the given body, no content type and no hanging.
ScriptedAnswer ok(const QByteArray &body)
{
    return ScriptedAnswer{200, body, {}, false};
}

// kHang is the handler's default for a scripted method without an answer: it is held until
// releaseOne; kFailed is a 500 with an empty body, used both as a scripted failure and to release
// hangs.
const ScriptedAnswer kHang{200, {}, {}, true};
const ScriptedAnswer kFailed{500, {}, {}, false};

QByteArray json(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Builds a news page of count items titled "<prefix> <i>"; bImgUrl is the link a news row opens,
// as aShakeRowOpensItsCouponAndAStoreRowItsStore checks for row 0.
QByteArray newsPage(int count, const QString &prefix = u"news"_qs)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(QJsonObject{{u"title"_qs, u"%1 %2"_qs.arg(prefix).arg(i)},
                                 {u"content"_qs, u"text %1"_qs.arg(i)},
                                 {u"bImgUrl"_qs, u"http://127.0.0.1:1/news/%1.html"_qs.arg(i)}});
    return json(array);
}

// Stores share one longitude, 121.47, so their distance from the member's saved position depends
// on the latitude given for each id.
QByteArray storesPage(const QList<std::pair<int, double>> &idAndLat)
{
    QJsonArray array;
    for (const auto &[id, lat] : idAndLat)
        array.append(QJsonObject{{u"storeID"_qs, id},
                                 {u"storeName"_qs, u"store %1"_qs.arg(id)},
                                 {u"lat"_qs, lat},
                                 {u"lon"_qs, 121.47}});
    return json(array);
}

// Two main categories: Dining (101 Chinese, 102 Western) and Cafes (201 Coffee); with the picker's
// "all" row prepended the main column has three rows and Dining's sub column three as well.
QByteArray categories()
{
    const auto sub = [](int id, const QString &name) {
        return QJsonObject{{u"subCategoryID"_qs, id}, {u"subCategoryName"_qs, name}};
    };
    return json(QJsonArray{
        QJsonObject{{u"mainCategoryID"_qs, 1},
                    {u"mainCategoryName"_qs, u"Dining"_qs},
                    {u"subCategories"_qs, QJsonArray{sub(101, u"Chinese"_qs), sub(102, u"Western"_qs)}}},
        QJsonObject{{u"mainCategoryID"_qs, 2},
                    {u"mainCategoryName"_qs, u"Cafes"_qs},
                    {u"subCategories"_qs, QJsonArray{sub(201, u"Coffee"_qs)}}}});
}

// Coupon events with ids from 100 upwards, all of type 3 and store 7; so row 1 of a shake answer
// carries event id 101.
QByteArray events(int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(QJsonObject{{u"eventId"_qs, 100 + i},
                                 {u"eventType"_qs, 3},
                                 {u"name"_qs, u"coupon %1"_qs.arg(i)},
                                 {u"storeName"_qs, u"shake store %1"_qs.arg(i)},
                                 {u"storeId"_qs, 7}});
    return json(array);
}

// Reads one key from a form-encoded request body; an absent key yields an empty string, so a
// comparison against a number fails rather than crashes.
QString formValue(const RecordedRequest &request, const QString &key)
{
    return QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(key);
}

// The home screen as the root of a stack in a window.
struct IndexShell
{
    PhoneWindow window;
    MainIndexCtrl *index = new MainIndexCtrl;
    NavigationController *nav = new NavigationController(index);

    // Passing false keeps the window hidden, so a test can check that nothing is fetched before
    // the first paint.
    explicit IndexShell(bool show = true)
    {
        window.setRootViewController(nav);
        if (show)
            window.show();
    }
    TableView *table() const { return index->tView(); }
    // QVERIFY returns only from press itself: on a missing button the test is marked failed, but
    // the calling test goes on running.
    void press(int tag) const
    {
        PhoneButton *button = index->tabButton(tag);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Collects the label with the given tag from each visible row, in the order the table gives
    // them; a row without that label adds "(no label)" so the list length still equals the visible
    // row count.
    QStringList shownRows(int labelTag) const
    {
        QStringList texts;
        for (const IndexPath &path : table()->indexPathsForVisibleRows()) {
            auto *label = Views::withTag<PhoneLabel>(table()->cellForRow(path), labelTag);
            texts << (label ? label->text() : u"(no label)"_qs);
        }
        return texts;
    }
    QStringList toasts() const { return shownToasts(&window); }
    ViewController *top() const { return nav->topViewController(); }
};

// Drags the banner strip by dy points from a point of its band; the finger
// is given in the strip's coordinates of the moment, as a touch would be.
void dragStrip(MainIndexCtrl *index, int dy)
{
    QWidget *strip = index->adView();
    QWidget *content = index->contentView();
    // The finger starts 10 points above the strip's bottom, fixed in content coordinates; at()
    // maps each offset back through the strip's current position, so the finger holds still on
    // screen while the strip moves under it.
    const QPoint start = strip->mapTo(content, QPoint(10, strip->height() - 10));
    const auto at = [&](int offset) { return strip->mapFrom(content, start + QPoint(0, offset)); };
    QTest::mousePress(strip, Qt::LeftButton, {}, at(0));
    // The slop step goes the same way as the drag, so for dy = -20 the finger moves to -5 and then
    // to -25, a drag of 20 past the slop.
    const int sign = dy < 0 ? -1 : 1;
    // Past the recogniser's slop first: the drag begins there.
    QTest::mouseMove(strip, at(5 * sign));
    QTest::mouseMove(strip, at(5 * sign + dy));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, at(5 * sign + dy));
}

} // namespace

class TestMainIndex : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;
    // Records every request it receives and answers through the handler set in init.
    ScriptedHttpServer server;
    // The answer of each method; a method without one hangs until released.
    QHash<QString, ScriptedAnswer> answers;

    // Matches the method name either bare or with a ".json" suffix as a whole path segment.
    static bool isFor(const RecordedRequest &request, const QString &method)
    {
        return request.segments().contains(method) || request.segments().contains(method + u".json"_qs);
    }
    QList<RecordedRequest> requestsFor(const QString &method) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requests()) {
            if (isFor(request, method))
                found << request;
        }
        return found;
    }

    // The hot events tab with categories, a first store page and banners answered.
    void openHotEvents(IndexShell &shell, const QByteArray &bannerList)
    {
        answers.insert(kNews, ok(newsPage(3)));
        answers.insert(kCategories, ok(categories()));
        answers.insert(kBrandStores, ok(storesPage({{1, 31.3}, {2, 31.2304}})));
        answers.insert(kBanners, ok(bannerList));
        QTRY_COMPARE(shell.index->newsData().size(), 3);
        shell.press(MainIndexCtrl::HotEventTab);
        WAIT_IDLE();
        QTRY_COMPARE(shell.index->brandStoreData().size(), 2);
    }

    // Two banners: the first points to store 5 with the given picture, the second has store id 0
    // and a click URL; a test can pass another first picture path to change how the strip is
    // fitted.
    QByteArray banners(const QString &firstPicture = u"img/banner-1.png"_qs) const
    {
        return json(QJsonArray{
            QJsonObject{{u"storeID"_qs, 5}, {u"imgUrl"_qs, server.baseUrl() + firstPicture}},
            QJsonObject{{u"storeID"_qs, 0},
                        {u"imgUrl"_qs, server.baseUrl() + u"img/banner-2.png"_qs},
                        {u"clickUrl"_qs, u"http://127.0.0.1:1/news/2.html"_qs}}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        // Bounds each transfer so that a request never answered by the server cannot hold up a
        // test for longer than this.
        HttpClient::setTransferTimeout(5000);
    }

    void init()
    {
        // A fresh environment for each test, so settings and saved state of one test do not reach
        // the next.
        env = std::make_unique<AppTestEnvironment>();
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, server.baseUrl());
        BuildConfig::setLoyaltyBaseUrl(server.baseUrl());
        // Puts the member at latitude 31.2304, the latitude store 2 has in openHotEvents, which
        // makes store 2 the nearest.
        UserMgr::saveCurLocation(121.4737, 31.2304);
        server.clear();
        answers.clear();
        server.setHandler([this](const RecordedRequest &request) {
            // Scripted methods get their answer from the hash, or hang when none is set; the
            // lookup happens when the request arrives, so answers inserted after the shell exists
            // still apply to requests sent later.
            for (const QString &method : {kNews, kCategories, kBrandStores, kBanners, kShake}) {
                if (isFor(request, method))
                    return answers.value(method, kHang);
            }
            // Banner pictures: banner-1 is 640x240 and banner-2 300x200, the same sizes as two
            // bannerFit rows; not-a-picture answers HTML under a PNG path; any other path gets
            // 404.
            if (request.rawPath().endsWith("banner-1.png"))
                return ScriptedAnswer{200, pngBytes(QSize(640, 240), Qt::darkCyan), "image/png", false};
            if (request.rawPath().endsWith("banner-2.png"))
                return ScriptedAnswer{200, pngBytes(QSize(300, 200), Qt::darkCyan), "image/png", false};
            if (request.rawPath().endsWith("not-a-picture.png"))
                return ScriptedAnswer{200, "<html>not a picture</html>", "text/html", false};
            return ScriptedAnswer{404, {}, {}, false};
        });
    }

    void cleanup()
    {
        // The lambda runs on every retry: releasing a hang with 500 may make the controller send
        // further requests that hang in turn, so it keeps releasing until the client reports idle.
        QTRY_VERIFY([this] {
            while (server.hangingCount() > 0)
                server.releaseOne(kFailed);
            return HttpClient::inFlightCount() + HttpClient::queuedCount() == 0;
        }());
        // Clears the handler before the environment goes, since the handler captures this test
        // object and reads its answers.
        server.setHandler({});
        BuildConfig::setLoyaltyBaseUrl(QString());
        env.reset();
    }

    void newsFirstThenFetchedOnlyAfterTheFirstPaint()
    {
        IndexShell shell(false);
        // Before it is shown the controller starts on the news tab, whose own button is disabled
        // as the current tab.
        QCOMPARE(shell.index->title(), u"<home>"_qs);
        QCOMPARE(shell.index->btnTag(), int(MainIndexCtrl::NewsTab));
        QVERIFY(!shell.index->tabButton(MainIndexCtrl::NewsTab)->isEnabled());
        // Lets queued events run so that a fetch started at construction would already have
        // reached the server.
        QCoreApplication::processEvents();
        QCOMPARE(server.count(), 0);

        shell.window.show();
        QTRY_COMPARE(requestsFor(kNews).size(), 1);
        QCOMPARE(formValue(requestsFor(kNews).first(), u"startIndex"_qs), u"0"_qs);
        // The first news page asks for positions 0 to 15.
        QCOMPARE(formValue(requestsFor(kNews).first(), u"endIndex"_qs), u"15"_qs);
    }

    // The answer size decides paging: 14 items end it, 15 or 16 count as a full page and leave
    // more to load.
    void newsPagesOf14StopPaging_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("more");
        QTest::newRow("14: the last page") << 14 << false;
        QTest::newRow("15: a full page") << 15 << true;
        QTest::newRow("16: a full page") << 16 << true;
    }
    void newsPagesOf14StopPaging()
    {
        QFETCH(int, count);
        QFETCH(bool, more);
        answers.insert(kNews, ok(newsPage(count)));
        IndexShell shell;
        QTRY_COMPARE(shell.index->newsData().size(), count);
        WAIT_IDLE();
        QCOMPARE(shell.index->newsMoreData(), more);
        QCOMPARE(shell.index->canLoadMore(), more);
        QCOMPARE(shell.table()->numberOfRows(0), count);
        auto *row = qobject_cast<CellNews *>(shell.table()->cellForRow({0, 0}));
        QVERIFY(row);
        QCOMPARE(row->reuseIdentifier(), u"CellNews"_qs);
        QVERIFY(!shell.index->HUD()->isShowing());

        // When the page is the last one the load-more footer stays hidden and no further page is
        // asked for.
        if (!more) {
            QVERIFY(!shell.index->loadMoreFooter()->isVisible());
            return;
        }
        // The next page asks for the following sixteen positions and appends.
        answers.insert(kNews, ok(newsPage(3, u"second"_qs)));
        QVERIFY(shell.index->loadMore());
        QTRY_COMPARE(requestsFor(kNews).size(), 2);
        // The second page starts at 16, right after the first page's 0 to 15.
        QCOMPARE(formValue(requestsFor(kNews).last(), u"startIndex"_qs), u"16"_qs);
        QCOMPARE(formValue(requestsFor(kNews).last(), u"endIndex"_qs), u"31"_qs);
        QTRY_COMPARE(shell.index->newsData().size(), count + 3);
        QCOMPARE(shell.index->newsData().last().title.text(), u"second 2"_qs);
        QVERIFY(!shell.index->newsMoreData());
    }

    // "[]" reads as on the nearby and search lists: nothing to show, said so.
    void anEmptyFirstPageSaysNoData()
    {
        answers.insert(kNews, ok("[]"));
        IndexShell shell;
        QTRY_COMPARE(requestsFor(kNews).size(), 1);
        WAIT_IDLE();
        QVERIFY(shell.index->newsData().isEmpty());
        QVERIFY(!shell.index->newsMoreData());
        QVERIFY(!shell.index->HUD()->isShowing());
        QTRY_COMPARE(shell.toasts(), QStringList{u"<noData>"_qs});
    }

    void newsTextsAreShownWithoutMarkup()
    {
        // 5000 repetitions give a title and content far longer than a row can show.
        const QString longText = u"word "_qs.repeated(5000);
        // Markup in the first item: the title keeps its tags as literal plain text, while the
        // content loses its tags and the entity, leaving the text between them joined as
        // "Hellox()world".
        QJsonArray hostile{QJsonObject{{u"title"_qs, u"<b>Bold</b> <img src=\"file:///etc/passwd\">"_qs},
                                       {u"content"_qs, u"<p>Hello&nbsp;<script>x()</script>world</p>"_qs}},
                           QJsonObject{{u"title"_qs, longText}, {u"content"_qs, longText}}};
        answers.insert(kNews, ok(json(hostile)));
        IndexShell shell;
        QTRY_COMPARE(shell.index->newsData().size(), 2);
        WAIT_IDLE();
        auto *title = Views::withTag<PhoneLabel>(shell.table()->cellForRow({0, 0}), 1);
        auto *content = Views::withTag<PhoneLabel>(shell.table()->cellForRow({0, 0}), 2);
        QVERIFY(title && content);
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QVERIFY(title->text().startsWith(u"<b>Bold</b> <img"_qs));
        QCOMPARE(content->text(), u"Hellox()world"_qs);

        // Long texts are cut at a word to the lines the row has.
        for (int tag : {1, 2}) {
            auto *label = Views::withTag<PhoneLabel>(shell.table()->cellForRow({0, 1}), tag);
            // U+2026 is the ellipsis character that marks the cut.
            QVERIFY(label->text().endsWith(QChar(0x2026)));
            QVERIFY(label->text().startsWith(u"word word"_qs));
            // Measures the shown text word-wrapped at the label's width in a 1000-point-high box;
            // the height it needs must fit the label's own height.
            const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1000),
                                                                   Qt::TextWordWrap, label->text());
            QVERIFY(needed.height() <= label->height());
        }
    }

    // A failed first news page shows the no-data notice only when the news tab is still current
    // when the failure arrives.
    void aFailedFirstPageSaysNoDataOnlyOnItsOwnTab_data()
    {
        QTest::addColumn<bool>("switchAway");
        QTest::newRow("still on the news tab") << false;
        QTest::newRow("switched to shake meanwhile") << true;
    }
    void aFailedFirstPageSaysNoDataOnlyOnItsOwnTab()
    {
        QFETCH(bool, switchAway);
        IndexShell shell;
        // No news answer is scripted, so the first page hangs and the indicator shows while it is
        // out.
        QTRY_COMPARE(server.hangingCount(), 1);
        QVERIFY(shell.index->HUD()->isShowing());
        if (switchAway)
            shell.press(MainIndexCtrl::ShakeTab);
        server.releaseOne(kFailed);
        WAIT_IDLE();
        QVERIFY(!shell.index->HUD()->isShowing());
        QCOMPARE(shell.toasts(), switchAway ? QStringList() : QStringList{u"<noData>"_qs});
        QVERIFY(!shell.index->newsMoreData());
    }

    void aPageArrivingAfterATabSwitchFillsItsOwnList()
    {
        IndexShell shell;
        // The news page stays hanging while the test moves to hot events.
        QTRY_COMPARE(requestsFor(kNews).size(), 1);
        answers.insert(kCategories, ok(categories()));
        answers.insert(kBanners, ok("[]"));
        answers.insert(kBrandStores, ok(storesPage({{1, 31.3}})));
        shell.press(MainIndexCtrl::HotEventTab);
        QTRY_COMPARE(shell.index->brandStoreData().size(), 1);
        QCOMPARE(shell.shownRows(2), QStringList{u"store 1"_qs});

        // The 16 news items arrive while hot events is current: they fill the news list and, being
        // a full page, leave more to load.
        server.releaseOne(ok(newsPage(16)));
        WAIT_IDLE();
        QCOMPARE(shell.index->newsData().size(), 16);
        QVERIFY(shell.index->newsMoreData());
        // The list still shows the brand stores.
        QCOMPARE(shell.shownRows(2), QStringList{u"store 1"_qs});
        QVERIFY(shell.toasts().isEmpty());
        // Back on news, the rows are there without asking again.
        shell.press(MainIndexCtrl::NewsTab);
        QCOMPARE(shell.table()->numberOfRows(0), 16);
        QCOMPARE(requestsFor(kNews).size(), 1);
        QVERIFY(shell.index->canLoadMore());
    }

    void brandStoresNearestFirstAndThePickerTexts()
    {
        IndexShell shell;
        openHotEvents(shell, "[]");
        // Store 2 lies at the member's position, store 1 some 7 km north.
        QCOMPARE(shell.shownRows(2), (QStringList{u"store 2"_qs, u"store 1"_qs}));
        QCOMPARE(qobject_cast<CellStore *>(shell.table()->cellForRow({0, 0}))->reuseIdentifier(), u"CellStore"_qs);
        const RecordedRequest first = requestsFor(kBrandStores).first();
        // The first store page asks with 0 for both category ids, meaning all categories.
        QCOMPARE(formValue(first, u"mainCategoryID"_qs), u"0"_qs);
        QCOMPARE(formValue(first, u"subCategoryID"_qs), u"0"_qs);
        // Categories are asked for with isVIP set to 1.
        QCOMPARE(formValue(requestsFor(kCategories).first(), u"isVIP"_qs), u"1"_qs);

        PickerView *picker = shell.index->selectorPicker();
        TextField *field = shell.index->selectorText();
        QCOMPARE(picker->numberOfRows(0), 3);
        QCOMPARE(picker->titleForRow(0, 0), u"<allCategory>"_qs);
        QCOMPARE(picker->titleForRow(1, 0), u"Dining"_qs);
        QCOMPARE(field->text(), u"<allCategory>"_qs);

        // A main category alone fetches nothing; its sub categories show.
        picker->chooseRow(1, 0);
        QCOMPARE(picker->numberOfRows(1), 3);
        QCOMPARE(picker->titleForRow(0, 1), u"<allCategory>"_qs);
        QCOMPARE(picker->titleForRow(2, 1), u"Western"_qs);
        // Choosing a main category resets the sub column to its "all" row.
        QCOMPARE(picker->selectedRow(1), 0);
        // Lets queued events run so that a store request, if one had been sent, would already be
        // recorded.
        QCoreApplication::processEvents();
        QCOMPARE(requestsFor(kBrandStores).size(), 1);

        answers.insert(kBrandStores, ok(storesPage({{9, 31.2}})));
        // Choosing a sub category sends a new first page for main 1 and sub 102, starting again at
        // 0.
        picker->chooseRow(2, 1);
        QCOMPARE(field->text(), u"Dining / Western"_qs);
        QTRY_COMPARE(requestsFor(kBrandStores).size(), 2);
        const RecordedRequest chosen = requestsFor(kBrandStores).last();
        QCOMPARE(formValue(chosen, u"mainCategoryID"_qs), u"1"_qs);
        QCOMPARE(formValue(chosen, u"subCategoryID"_qs), u"102"_qs);
        QCOMPARE(formValue(chosen, u"startIndex"_qs), u"0"_qs);
        QTRY_COMPARE(shell.shownRows(2), QStringList{u"store 9"_qs});

        // "done" with the sub category on "all": both names still show.
        picker->selectRow(0, 1, false);
        // reLoadSubCategoryData is called directly here to rebuild the field text from the
        // picker's current rows.
        shell.index->reLoadSubCategoryData();
        QCOMPARE(field->text(), u"Dining / <allCategory>"_qs);
        picker->selectRow(0, 0, false);
        shell.index->reLoadSubCategoryData();
        QCOMPARE(field->text(), u"<allCategory>"_qs);
    }

    void aCategoryTreeWithEmptyNames()
    {
        IndexShell shell;
        // A main category with an empty name and a sub category without any name.
        const QByteArray blank = json(QJsonArray{QJsonObject{
            {u"mainCategoryID"_qs, 4}, {u"mainCategoryName"_qs, u""_qs},
            {u"subCategories"_qs, QJsonArray{QJsonObject{{u"subCategoryID"_qs, 41}}}}}});
        openHotEvents(shell, "[]");
        answers.insert(kCategories, ok(blank));
        // setDefault makes the controller ask for categories again, now answered with the blank
        // tree.
        shell.index->setDefault();
        WAIT_IDLE();
        PickerView *picker = shell.index->selectorPicker();
        // The "all" row plus the one blank main category.
        QCOMPARE(picker->numberOfRows(0), 2);
        picker->chooseRow(1, 0);
        picker->chooseRow(1, 1);
        // Two empty names joined by the separator leave " / ".
        QCOMPARE(shell.index->selectorText()->text(), u" / "_qs);
        QTRY_COMPARE(formValue(requestsFor(kBrandStores).last(), u"subCategoryID"_qs), u"41"_qs);
    }

    void aFailedCategoryAnswerSaysNoDataAndFetchesNoStores()
    {
        IndexShell shell;
        answers.insert(kNews, ok(newsPage(2)));
        // Categories and banners fail; brand stores get no answer and none is needed, since no
        // store request may go out.
        answers.insert(kCategories, kFailed);
        answers.insert(kBanners, kFailed);
        QTRY_COMPARE(shell.index->newsData().size(), 2);
        shell.press(MainIndexCtrl::HotEventTab);
        WAIT_IDLE();
        QCOMPARE(shell.toasts(), QStringList{u"<noData>"_qs});
        QCOMPARE(shell.index->selectorPicker()->numberOfRows(0), 0);
        QVERIFY(!shell.index->canLoadMore());
        QVERIFY(requestsFor(kBrandStores).isEmpty());
        // No banners: the search bar stays at the top, no strip.
        QVERIFY(!shell.index->adView()->isVisible());
        // Without banners the search bar sits at the top of the content.
        QCOMPARE(shell.index->searchView()->y(), 0);
    }

    // A refresh while the first brand page is out, then a failed category
    // request: no page of the new list goes out, and the indicator ends
    // when the outdated page comes in.
    void theIndicatorEndsWhenARefreshOutdatesTheFirstPage()
    {
        answers.insert(kNews, ok(newsPage(1)));
        IndexShell shell;
        QTRY_COMPARE(shell.index->newsData().size(), 1);
        answers.insert(kCategories, ok(categories()));
        answers.insert(kBanners, ok("[]"));
        shell.press(MainIndexCtrl::HotEventTab);
        // Brand stores have no scripted answer yet, so the first store page hangs and is the one
        // request left out.
        QTRY_COMPARE(server.hangingCount(), 1);
        QVERIFY(shell.index->HUD()->isShowing());
        // The refresh now gets a failing category answer, so no store page for the new list may be
        // sent.
        answers.insert(kCategories, kFailed);
        QTest::mouseClick(shell.index->refreshButton(), Qt::LeftButton);
        QTRY_COMPARE(requestsFor(kCategories).size(), 2);
        // Only the outdated store page is still in flight once the refreshed category request has
        // failed.
        QTRY_COMPARE(HttpClient::inFlightCount(), 1);
        server.releaseOne(ok(storesPage({{1, 31.3}})));
        WAIT_IDLE();
        QTRY_VERIFY(!shell.index->HUD()->isShowing());
        // The outdated page is dropped rather than shown, and the indicator still ends.
        QVERIFY(shell.index->brandStoreData().isEmpty());
        QCOMPARE(requestsFor(kBrandStores).size(), 1);
    }

    void refreshingHotEventsFetchesCategoriesFirstPageAndBanners()
    {
        IndexShell shell;
        openHotEvents(shell, banners());
        QTRY_VERIFY(shell.index->adView()->isVisible());
        QCOMPARE(requestsFor(kCategories).size(), 1);
        QCOMPARE(requestsFor(kBanners).size(), 1);

        QTest::mouseClick(shell.index->refreshButton(), Qt::LeftButton);
        WAIT_IDLE();
        QCOMPARE(requestsFor(kCategories).size(), 2);
        QCOMPARE(requestsFor(kBanners).size(), 2);
        QCOMPARE(requestsFor(kBrandStores).size(), 2);
        // A refresh asks for the store list again from position 0, but not for news.
        QCOMPARE(formValue(requestsFor(kBrandStores).last(), u"startIndex"_qs), u"0"_qs);
        QCOMPARE(shell.index->brandStoreData().size(), 2);
        QCOMPARE(requestsFor(kNews).size(), 1);
        // The strip is rebuilt from the second banner answer with one button per banner.
        QTRY_COMPARE(shell.index->adSView()->findChildren<PhoneButton *>().size(), 2);
    }

    // fitBanner scales the picture by the smallest of 320/width, 120/height and 1, then truncates;
    // for 700x333 the height ratio 120/333 is smallest, giving 700*0.36 = 252.25, truncated to
    // 252, and 120.
    void bannerFit_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("wide: narrowed to the strip") << QSize(640, 240) << QSize(320, 120);
        QTest::newRow("wider and flatter") << QSize(800, 250) << QSize(320, 100);
        QTest::newRow("tall: held to the room") << QSize(300, 200) << QSize(180, 120);
        QTest::newRow("small: never enlarged") << QSize(200, 50) << QSize(200, 50);
        QTest::newRow("truncated") << QSize(700, 333) << QSize(252, 120);
        QTest::newRow("no picture") << QSize(0, 0) << QSize(0, 0);
    }
    void bannerFit()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, fitted);
        QCOMPARE(MainIndexCtrl::fitBanner(picture, 320, 120), fitted);
    }

    void theStripTakesTheFirstBannersFitAndOpensWhatABannerPointsTo()
    {
        IndexShell shell;
        openHotEvents(shell, banners());
        QTRY_VERIFY(shell.index->adView()->isVisible());
        // The strip is 150 high: 120 for the pictures above a 30-point band, where the page
        // control starts at 120.
        QCOMPARE(shell.index->adView()->geometry(), QRect(0, 0, 320, 150));
        QCOMPARE(shell.index->pageControl()->numberOfPages(), 2);
        QCOMPARE(shell.index->pageControl()->geometry().top(), 120);
        QCOMPARE(shell.index->searchView()->y(), 150);
        QCOMPARE(shell.index->tView()->y(), 150 + shell.index->searchView()->height());
        // Every page uses the first banner's fit, centred in its page.
        auto *second = shell.index->adSView()->findChild<PhoneButton *>(u"bannerButton1"_qs);
        QVERIFY(second);
        // The first banner's 640x240 picture fits to 320x120, so each page, the second at x = 320,
        // holds a 320x120 button.
        QCOMPARE(shell.index->adSView()->contentGeometry(second), QRect(320, 0, 320, 120));

        // The second banner has a click URL, so it opens a web page with that URL and an empty
        // title.
        second->click();
        auto *page = qobject_cast<WebViewCtrl *>(shell.top());
        QVERIFY(page);
        QCOMPARE(page->url(), u"http://127.0.0.1:1/news/2.html"_qs);
        QVERIFY(page->title().isEmpty());
        shell.nav->popViewControllerAnimated(false);

        // A tap on the first page presses its target.
        ScrollView *pager = shell.index->adSView();
        // The middle of the first page, where the first banner's button lies, opens store 5.
        QTest::mouseClick(pager, Qt::LeftButton, {}, QPoint(160, 60));
        auto *store = qobject_cast<StoreDetailCtrl *>(shell.top());
        QVERIFY(store);
        QCOMPARE(store->storeId().toId(), 5);
    }

    // When the first banner's picture does not decode the strip keeps only its 30-point band.
    void aFirstBannerThatIsNoPictureLeavesTheBand()
    {
        IndexShell shell;
        openHotEvents(shell, banners(u"img/not-a-picture.png"_qs));
        QTRY_VERIFY(shell.index->adView()->isVisible());
        QCOMPARE(shell.index->adView()->height(), 30);
        QCOMPARE(shell.index->searchView()->y(), 30);
    }

    void aLongBannerListIsCut()
    {
        QJsonArray many;
        // Ten banners more than the limit, all with the same picture.
        for (int i = 0; i < MainIndexCtrl::MaxBanners + 10; ++i)
            many.append(QJsonObject{{u"storeID"_qs, i + 1}, {u"imgUrl"_qs, server.baseUrl() + u"img/banner-1.png"_qs}});
        IndexShell shell;
        openHotEvents(shell, json(many));
        QTRY_VERIFY(shell.index->adView()->isVisible());
        QCOMPARE(shell.index->adData().size(), MainIndexCtrl::MaxBanners);
        QCOMPARE(shell.index->pageControl()->numberOfPages(), MainIndexCtrl::MaxBanners);
        // Each kept banner gets a 320-point page.
        QCOMPARE(shell.index->adSView()->contentSize().width(), 320 * MainIndexCtrl::MaxBanners);
    }

    void theStripOpensAndClosesByDragAndButton_data()
    {
        QTest::addColumn<bool>("startOpen");
        QTest::addColumn<int>("drag");
        QTest::addColumn<bool>("endOpen");
        // The strip is 150 high: a tenth is 15 points.
        QTest::newRow("open, dragged up 20: closes") << true << -20 << false;
        QTest::newRow("open, dragged up 10: snaps back") << true << -10 << true;
        QTest::newRow("closed, dragged down 20: opens") << false << 20 << true;
        QTest::newRow("closed, dragged down 10: snaps back") << false << 10 << false;
        // A downward drag of an open strip has nowhere further to open, so it stays.
        QTest::newRow("open, dragged down: stays") << true << 30 << true;
    }
    void theStripOpensAndClosesByDragAndButton()
    {
        QFETCH(bool, startOpen);
        QFETCH(int, drag);
        QFETCH(bool, endOpen);
        IndexShell shell;
        openHotEvents(shell, banners());
        QTRY_VERIFY(shell.index->adView()->isVisible());
        QWidget *strip = shell.index->adView();
        PhoneButton *button = shell.index->adBtn();
        QCOMPARE(button->imageName(), u"btn003_open.png"_qs);
        if (!startOpen) {
            // The button closes the strip to y = -120, leaving the 30-point band visible and the
            // search bar at 30.
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(strip->y(), -120);
            QCOMPARE(button->imageName(), u"btn003_close.png"_qs);
            QCOMPARE(shell.index->searchView()->y(), 30);
        }
        dragStrip(shell.index, drag);
        QCOMPARE(strip->y(), endOpen ? 0 : -120);
        const int searchTop = endOpen ? 150 : 30;
        QCOMPARE(shell.index->searchView()->y(), searchTop);
        const int listTop = searchTop + shell.index->searchView()->height();
        // The table fills the content below the search bar at the full width of 320.
        QCOMPARE(shell.index->tView()->geometry(),
                 QRect(0, listTop, 320, shell.index->contentView()->height() - listTop));
        QCOMPARE(button->imageName(), endOpen ? u"btn003_open.png"_qs : u"btn003_close.png"_qs);

        // The strip keeps its place across tab switches.
        shell.press(MainIndexCtrl::NewsTab);
        shell.press(MainIndexCtrl::HotEventTab);
        QCOMPARE(strip->y(), endOpen ? 0 : -120);
        QCOMPARE(shell.index->searchView()->y(), searchTop);
    }

    // A shake asked for before the tab was entered again answers after a
    // newer shake went out: its rows are dropped and the newer shake's
    // indicator stays until that one answers.
    void aStaleShakeLeavesTheNewerShakesIndicator()
    {
        IndexShell shell;
        answers.insert(kNews, ok(newsPage(1)));
        QTRY_COMPARE(shell.index->newsData().size(), 1);
        shell.press(MainIndexCtrl::ShakeTab);
        ShakeDetector::instance().simulateShake();
        // No shake answer is scripted, so the first shake hangs.
        QTRY_COMPARE(server.hangingCount(), 1);
        // Leaving the tab and entering it again comes before the second shake, which makes the
        // first one outdated.
        shell.press(MainIndexCtrl::NewsTab);
        shell.press(MainIndexCtrl::ShakeTab);
        ShakeDetector::instance().simulateShake();
        QTRY_COMPARE(server.hangingCount(), 2);
        // The first release answers the outdated shake: its three rows are dropped and the
        // indicator stays for the newer shake.
        server.releaseOne(ok(events(3)));
        QTRY_COMPARE(HttpClient::inFlightCount(), 1);
        QVERIFY(shell.index->shakeStoreData().isEmpty());
        QVERIFY(shell.index->HUD()->isShowing());
        // The newer shake's single event is shown and the indicator ends.
        server.releaseOne(ok(events(1)));
        WAIT_IDLE();
        QTRY_COMPARE(shell.index->shakeStoreData().size(), 1);
        QVERIFY(!shell.index->HUD()->isShowing());
    }

    void shakeCountsRestartOnEachEntry()
    {
        IndexShell shell;
        answers.insert(kNews, ok(newsPage(1)));
        QTRY_COMPARE(shell.index->newsData().size(), 1);
        // Not on the shake tab: a shake does nothing.
        ShakeDetector::instance().simulateShake();
        QVERIFY(requestsFor(kShake).isEmpty());

        shell.press(MainIndexCtrl::ShakeTab);
        // The shake picture shows before a shake and is hidden while the shake is being fetched.
        QVERIFY(shell.index->shakeImageView()->isVisible());
        ShakeDetector::instance().simulateShake();
        QTRY_COMPARE(server.hangingCount(), 1);
        QVERIFY(!shell.index->shakeImageView()->isVisible());
        QVERIFY(shell.index->HUD()->isShowing());
        // A shake while one is under way is ignored.
        ShakeDetector::instance().simulateShake();
        QCoreApplication::processEvents();
        QCOMPARE(requestsFor(kShake).size(), 1);
        // The first shake after entering the tab sends count 1 and event type 3.
        QCOMPARE(formValue(requestsFor(kShake).at(0), u"shakeCount"_qs), u"1"_qs);
        QCOMPARE(formValue(requestsFor(kShake).at(0), u"eventType"_qs), u"3"_qs);
        server.releaseOne(ok(events(3)));
        WAIT_IDLE();
        QCOMPARE(shell.shownRows(2), (QStringList{u"shake store 0"_qs, u"shake store 1"_qs, u"shake store 2"_qs}));
        QVERIFY(qobject_cast<CellCoupon *>(shell.table()->cellForRow({0, 0})));
        QVERIFY(!shell.index->HUD()->isShowing());

        // The next shake replaces the rows; a failed one keeps them.
        answers.insert(kShake, ok(events(1)));
        ShakeDetector::instance().simulateShake();
        WAIT_IDLE();
        QTRY_COMPARE(shell.index->shakeStoreData().size(), 1);
        // The count rises by one with each shake sent on this entry.
        QCOMPARE(formValue(requestsFor(kShake).last(), u"shakeCount"_qs), u"2"_qs);
        answers.insert(kShake, kFailed);
        ShakeDetector::instance().simulateShake();
        WAIT_IDLE();
        // Waits until the controller accepts shakes again after the failed answer.
        QTRY_VERIFY(shell.index->shakeAction());
        QCOMPARE(shell.index->shakeStoreData().size(), 1);
        QVERIFY(shell.toasts().isEmpty());
        // An empty answer clears them.
        answers.insert(kShake, ok("[]"));
        ShakeDetector::instance().simulateShake();
        WAIT_IDLE();
        QTRY_VERIFY(shell.index->shakeStoreData().isEmpty());
        QCOMPARE(shell.table()->numberOfRows(0), 0);
        QTRY_COMPARE(shell.toasts(), QStringList{u"<noData>"_qs});

        // Leaving and entering again starts over (once that notice has gone,
        // so the next one is told apart).
        QTRY_VERIFY(shell.toasts().isEmpty());
        shell.press(MainIndexCtrl::NewsTab);
        shell.press(MainIndexCtrl::ShakeTab);
        QVERIFY(shell.index->shakeStoreData().isEmpty());
        // Entering the tab again resets the count and clears the shake rows.
        QCOMPARE(shell.index->shakeCount(), 0);
        answers.insert(kShake, ok("[]"));
        ShakeDetector::instance().simulateShake();
        WAIT_IDLE();
        // The first shake after re-entering sends count 1 again.
        QTRY_COMPARE(formValue(requestsFor(kShake).last(), u"shakeCount"_qs), u"1"_qs);
        QTRY_COMPARE(shell.toasts(), QStringList{u"<noData>"_qs});
    }

    void aShakeRowOpensItsCouponAndAStoreRowItsStore()
    {
        IndexShell shell;
        answers.insert(kNews, ok(newsPage(1)));
        QTRY_COMPARE(shell.index->newsData().size(), 1);
        shell.press(MainIndexCtrl::ShakeTab);
        answers.insert(kShake, ok(events(2)));
        ShakeDetector::instance().simulateShake();
        QTRY_COMPARE(shell.index->shakeStoreData().size(), 2);
        // Row 1 holds event 101, since events number from 100.
        QTest::mouseClick(shell.table()->cellForRow({0, 1}), Qt::LeftButton);
        auto *coupon = qobject_cast<CouponDetailCtrl *>(shell.top());
        QVERIFY(coupon);
        QCOMPARE(coupon->mCoupon().eventId.toId(), 101);
        // The tapped row is no longer selected once the coupon page has opened.
        QVERIFY(!shell.table()->indexPathForSelectedRow().isValid());
        shell.nav->popViewControllerAnimated(false);

        shell.press(MainIndexCtrl::NewsTab);
        // A news row opens its bImgUrl link in a web page titled with the news title.
        QTest::mouseClick(shell.table()->cellForRow({0, 0}), Qt::LeftButton);
        auto *page = qobject_cast<WebViewCtrl *>(shell.top());
        QVERIFY(page);
        QCOMPARE(page->title(), u"news 0"_qs);
        QCOMPARE(page->url(), u"http://127.0.0.1:1/news/0.html"_qs);
    }

    void searchOpensTheBrandStoreSearch()
    {
        IndexShell shell;
        openHotEvents(shell, banners());
        // The search button is found by object name among the controller's view's children.
        auto *button = shell.index->view()->findChild<PhoneButton *>(u"searchButton"_qs);
        QVERIFY(button && button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        auto *search = qobject_cast<SearchKeywordCtrl *>(shell.top());
        QVERIFY(search);
        // The search opens with isVip 1, the same value the categories request sends.
        QCOMPARE(search->isVip(), 1);
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test, with init before and
// cleanup after every one; the moc include is needed because a Q_OBJECT class is defined in this
// .cpp.
QTEST_MAIN(TestMainIndex)
#include "tst_mainindex.moc"
