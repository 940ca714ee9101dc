/*
 * Drives the wallet screen, with its point-card, favourite-store and coupon tabs, against a
 * scripted server and a local SQLite store. A tab first shows what the local store holds, then
 * replaces it with the service answer for that tab. Each service answers from the answers table,
 * or hangs until the test releases it, so tests decide when answers land. Records are built around
 * storeName, which every row shows under tag 2. Also covered: the no-data toast and empty hint,
 * the tab kept across screens, rows opening their detail, and the sync status line with its retry.
 */
#include "AppTestSupport.h"
#include "BuildConfig.h"
#include "CouponDetailCtrl.h"
#include "HttpClient.h"
#include "LocalChange.h"
#include "MainWalletCtrl.h"
#include "NavigationController.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "PhoneWindow.h"
#include "PointCardDetailCtrl.h"
#include "ProgressHUD.h"
#include "SQLiteHelper.h"
#include "ScriptedHttpServer.h"
#include "StoreDetailCtrl.h"
#include "Strings.h"
#include "SyncEngine.h"
#include "UserMgr.h"
#include "Views.h"
#include "WalletSyncLine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

// Waits until every transfer has been answered and its callbacks have run.
#define WAIT_IDLE() QTRY_COMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0)

namespace {

// Sent as memberId=7 by the point card and coupon requests.
constexpr qint64 kMemberId = 7;
// Sent as memberID=9001 by the favourites request.
const QString kOutMemberId = u"9001"_qs;

// Service methods are matched against path segments, with or without a ".json" suffix.
const QString kPointCards = u"getPointCardsByCompany"_qs;
const QString kFavorites = u"getMyFavorList"_qs;
const QString kCoupons = u"getMemberCouponsByCompany"_qs;
const QString kCardUpload = u"syncPointCards"_qs;

// Every record is told apart by its storeName, which all three rows show with tag 2.
PointCard card(const QString &storeName, qint64 updated = 0)
{
    // Key and name are derived from storeName, so records with different names never clash. The
    // updated time sets the order: the newer record is listed first.
    PointCard c;
    c.cardKey = u"key-"_qs + storeName;
    c.name = u"card of "_qs + storeName;
    c.storeName = storeName;
    c.memberId = kMemberId;
    c.point = 3;
    c.totalPoints = 10;
    c.isUsed = 0;
    c.isDeleted = 0;
    c.lastUpdatedTime = updated;
    return c;
}

MemberCoupons coupon(const QString &storeName, qint64 updated = 0)
{
    MemberCoupons c;
    c.couponKey = u"key-"_qs + storeName;
    c.name = u"coupon of "_qs + storeName;
    c.storeName = storeName;
    c.memberId = kMemberId;
    c.isDeleted = 0;
    c.lastUpdatedTime = updated;
    return c;
}

Store store(const QString &storeName, qint64 id)
{
    Store s;
    s.storeID = id;
    s.storeName = storeName;
    return s;
}

template <typename T>
QByteArray json(const QList<T> &records)
{
    // Each record goes through EntityRecords::toMap into one compact JSON array, the shape the
    // services answer in.
    QJsonArray array;
    for (const T &record : records)
        array.append(EntityRecords::toMap(record));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// One record of each kind in the local store.
void seedLocal()
{
    // One point card, one favourite store (id 11) and one coupon, all under storeName-based keys.
    SQLiteHelper &db = SQLiteHelper::getInstance();
    QVERIFY(db.insertWithEntity(card(u"local card"_qs)));
    QVERIFY(db.insertWithEntity(store(u"local store"_qs, 11)));
    QVERIFY(db.insertWithEntity(coupon(u"local coupon"_qs)));
}

ScriptedAnswer ok(const QByteArray &body)
{
    return ScriptedAnswer{200, body, {}, false};
}

// The final true makes the server hold the request until releaseOne answers it.
const ScriptedAnswer kHang{200, {}, {}, true};

// The wallet as the root of a stack in a window on screen.
struct WalletShell
{
    // Members are built in order: window, then wallet, then nav, which wraps the wallet. So the
    // stack exists before the constructor body sets it as root.
    PhoneWindow window;
    MainWalletCtrl *wallet = new MainWalletCtrl;
    NavigationController *nav = new NavigationController(wallet);

    WalletShell()
    {
        window.setRootViewController(nav);
        // Showing the window starts the selected tab's load.
        window.show();
    }
    TableView *table() const { return wallet->tView(); }

    // The storeName of every row in sight, top first.
    QStringList shownRows() const
    {
        QStringList names;
        for (const IndexPath &path : table()->indexPathsForVisibleRows()) {
            auto *label = Views::withTag<PhoneLabel>(table()->cellForRow(path), 2);
            // A cell without a tag-2 label is listed as "(no label)", so a comparison fails with a
            // readable entry instead of crashing.
            names << (label ? label->text() : u"(no label)"_qs);
        }
        return names;
    }
    QStringList toasts() const { return shownToasts(&window); }
    void press(int tag) const
    {
        PhoneButton *button = wallet->tabButton(tag);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void tapRow(int row) const
    {
        TableViewCell *cell = table()->cellForRow({0, row});
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton);
    }
};

QStringList namesOf(const QList<PointCard> &records)
{
    QStringList names;
    for (const PointCard &r : records)
        names << r.storeName.text();
    return names;
}

} // namespace

class TestMainWallet : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;
    ScriptedHttpServer server;
    // The answer of each service method; a method without one hangs until released.
    QHash<QString, ScriptedAnswer> answers;

    // Counts every recorded request addressed to method, under either path form.
    qsizetype askedFor(const QString &method) const
    {
        qsizetype count = 0;
        for (const RecordedRequest &request : server.requests())
            count += request.segments().contains(method + u".json"_qs) || request.segments().contains(method) ? 1 : 0;
        return count;
    }
    // Searches newest first, so a method asked for twice yields its latest body. Returns null when
    // it was never asked for.
    const RecordedRequest *lastFor(const QString &method) const
    {
        const QList<RecordedRequest> &all = server.requests();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->segments().contains(method + u".json"_qs) || it->segments().contains(method))
                return &*it;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        // The catalogue address is read once per process.
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, server.baseUrl());
        // Transfers are given up after 5000 ms.
        HttpClient::setTransferTimeout(5000);
    }

    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, server.baseUrl());
        BuildConfig::setLoyaltyBaseUrl(server.baseUrl());
        // The database and sync engine are shared instances, reset so that each test starts with
        // empty records and no pending changes.
        SQLiteHelper::resetInstance();
        SyncEngine::resetShared();
        // Zero retry delays let the sync engine retry at once instead of stretching a test.
        SyncEngine::shared().setRetryDelays(0, 0);
        UserMgr::setMemberId(kMemberId);
        UserMgr::setOutMemberId(kOutMemberId);
        // The selected tab outlives the screen, so each test starts again from the point card tab.
        MainWalletCtrl::setBtnTag(MainWalletCtrl::PointCardTab);
        server.clear();
        answers.clear();
        // Installed per test because cleanup() removes it. A listed method without an entry in
        // answers hangs.
        server.setHandler([this](const RecordedRequest &request) {
            for (const QString &method : {kPointCards, kFavorites, kCoupons, kCardUpload}) {
                if (request.segments().contains(method) || request.segments().contains(method + u".json"_qs))
                    return answers.value(method, kHang);
            }
            // Row pictures.
            return ScriptedAnswer{404, {}, {}, false};
        });
    }

    // Point cards, 96 high, are taller than the other two rows, which are 80. Remote 1 carries the
    // newer time and must be listed above remote 2.
    void cleanup()
    {
        // A request may reach the server only after an earlier one was released.
        QTRY_VERIFY([this] {
            while (server.hangingCount() > 0)
                server.releaseOne(ScriptedAnswer{500, {}, {}, false});
            return HttpClient::inFlightCount() + HttpClient::queuedCount() == 0;
        }());
        server.setHandler({});
        SyncEngine::resetShared();
        SQLiteHelper::resetInstance();
        BuildConfig::setLoyaltyBaseUrl(QString());
        env.reset();
    }

    void localListFirstThenTheAnswer_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("sentParameter");
        QTest::addColumn<QString>("rowClass");
        QTest::addColumn<int>("rowHeight");
        QTest::newRow("point cards")
            << 1 << kPointCards << json<PointCard>({card(u"remote 1"_qs, 2), card(u"remote 2"_qs, 1)})
            << QByteArray("memberId=7") << u"CellPointCard"_qs << 96;
        QTest::newRow("favourite stores")
            << 2 << kFavorites << json<Store>({store(u"remote 1"_qs, 21), store(u"remote 2"_qs, 22)})
            << QByteArray("memberID=9001") << u"CellStore"_qs << 80;
        QTest::newRow("coupons")
            << 3 << kCoupons << json<MemberCoupons>({coupon(u"remote 1"_qs, 2), coupon(u"remote 2"_qs, 1)})
            << QByteArray("memberId=7") << u"CellCoupon"_qs << 80;
    }
    void localListFirstThenTheAnswer()
    {
        QFETCH(int, tag);
        QFETCH(QString, method);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, sentParameter);
        QFETCH(QString, rowClass);
        QFETCH(int, rowHeight);
        seedLocal();
        MainWalletCtrl::setBtnTag(tag);
        WalletShell shell;
        // The title is the same whichever tab is selected.
        QCOMPARE(shell.wallet->title(), u"<myFavor>"_qs);

        // Only the selected tab's method is asked for, and it hangs, so the local row stays on
        // screen.
        QTRY_COMPARE(server.hangingCount(), 1);
        QCOMPARE(askedFor(method), 1);
        QVERIFY(lastFor(method)->body.contains(sentParameter));
        const QString local = tag == 1 ? u"local card"_qs : tag == 2 ? u"local store"_qs : u"local coupon"_qs;
        QCOMPARE(shell.shownRows(), QStringList{local});
        TableViewCell *row = shell.table()->cellForRow({0, 0});
        QCOMPARE(QString::fromLatin1(row->metaObject()->className()), rowClass);
        QCOMPARE(row->reuseIdentifier(), rowClass);
        QCOMPARE(shell.table()->rectForRow({0, 0}).height(), rowHeight);

        // The answer replaces the local row. No toast or alert appears for a successful load.
        server.releaseOne(ok(answer));
        WAIT_IDLE();
        const QStringList remote{u"remote 1"_qs, u"remote 2"_qs};
        QCOMPARE(shell.shownRows(), remote);
        QVERIFY(shell.toasts().isEmpty());
        QVERIFY(!topAlert());
    }

    void answerForATabLeftMeanwhileIsKeptQuietly()
    {
        seedLocal();
        // Coupons answer at once. The point card request, from the starting tab, hangs.
        answers.insert(kCoupons, ok(json<MemberCoupons>({coupon(u"remote coupon"_qs)})));
        WalletShell shell;
        QTRY_COMPARE(server.hangingCount(), 1);
        QCOMPARE(shell.shownRows(), QStringList{u"local card"_qs});

        shell.press(3);
        QTRY_COMPARE(shell.shownRows(), QStringList{u"remote coupon"_qs});
        // A reload would drop the selection.
        shell.table()->selectRow({0, 0}, false);

        // The point cards answer an empty list: it would be reported if the tab were still selected.
        server.releaseOne(ok("[]"));
        WAIT_IDLE();
        // The point card answer is still taken in (the list is now empty) but not shown, and no
        // noData toast appears.
        QVERIFY(shell.wallet->pointCardData().isEmpty());
        QCOMPARE(shell.table()->indexPathForSelectedRow(), (IndexPath{0, 0}));
        QCOMPARE(shell.shownRows(), QStringList{u"remote coupon"_qs});
        QVERIFY(shell.toasts().isEmpty());
    }

    // noData is toasted only when the service answers 200 with an empty array. A failed request,
    // or an empty body, keeps whatever the local store had.
    void noDataOnlyAfterAnEmptyAnswer_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("seeded");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<bool>("toast");
        QTest::newRow("point cards: empty list answered") << 1 << true << 200 << QByteArray("[]") << 0 << true;
        QTest::newRow("stores: empty list answered") << 2 << true << 200 << QByteArray("[]") << 0 << true;
        QTest::newRow("coupons: nothing held, nothing answered") << 3 << false << 200 << QByteArray("[]") << 0 << true;
        QTest::newRow("point cards: nothing held, a card answered")
            << 1 << false << 200 << json<PointCard>({card(u"remote card"_qs)}) << 1 << false;
        QTest::newRow("coupons: failed request keeps the local list")
            << 3 << true << 500 << QByteArray() << 1 << false;
        QTest::newRow("stores: failed request, nothing held") << 2 << false << 503 << QByteArray() << 0 << false;
        QTest::newRow("point cards: empty body keeps the local store")
            << 1 << true << 200 << QByteArray() << 1 << false;
    }
    void noDataOnlyAfterAnEmptyAnswer()
    {
        QFETCH(int, tag);
        QFETCH(bool, seeded);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, rowsAfter);
        QFETCH(bool, toast);
        if (seeded)
            seedLocal();
        MainWalletCtrl::setBtnTag(tag);
        WalletShell shell;
        QTRY_COMPARE(server.hangingCount(), 1);
        // Before any answer, the table holds just the local rows: one if seeded, none otherwise.
        QCOMPARE(shell.table()->numberOfRows(0), seeded ? 1 : 0);
        // An empty local list shown before the answer is not reported.
        QVERIFY(shell.toasts().isEmpty());

        server.releaseOne(ScriptedAnswer{status, body, {}, false});
        WAIT_IDLE();
        QCOMPARE(shell.table()->numberOfRows(0), rowsAfter);
        QCOMPARE(shell.shownRows().size(), rowsAfter);
        QCOMPARE(shell.toasts(), toast ? QStringList{u"<noData>"_qs} : QStringList());
        // An empty list says how it fills; a list with rows says nothing over them.
        const char16_t *hints[] = {u"<walletEmptyPointCards>", u"<walletEmptyStores>", u"<walletEmptyCoupons>"};
        QCOMPARE(shell.wallet->emptyHintLabel()->isVisible(), rowsAfter == 0);
        if (rowsAfter == 0)
            QCOMPARE(shell.wallet->emptyHintLabel()->text(), QString::fromUtf16(hints[tag - 1]));
    }

    void tabButtonsSelectTheirList()
    {
        seedLocal();
        // Each answer repeats the local record, so a tab shows the same row before and after its
        // answer.
        answers.insert(kPointCards, ok(json<PointCard>({card(u"local card"_qs)})));
        answers.insert(kFavorites, ok(json<Store>({store(u"local store"_qs, 11)})));
        answers.insert(kCoupons, ok(json<MemberCoupons>({coupon(u"local coupon"_qs)})));
        WalletShell shell;
        const QStringList titles{u"<pointCard>"_qs, u"<store>"_qs, u"<coupons>"_qs};
        for (int tag = 1; tag <= 3; ++tag)
            QCOMPARE(shell.wallet->tabButton(tag)->title(PhoneButton::Normal), titles.at(tag - 1));

        const QStringList shown{u"local card"_qs, u"local store"_qs, u"local coupon"_qs};
        const QStringList methods{kPointCards, kFavorites, kCoupons};
        WAIT_IDLE();
        // The order 3, 2, 1, 3 covers each tab and a return to one already visited.
        for (int tag : {3, 2, 1, 3}) {
            const qsizetype asked = askedFor(methods.at(tag - 1));
            shell.press(tag);
            QCOMPARE(MainWalletCtrl::btnTag(), tag);
            // Only the selected tab's button is disabled, and its title turns white.
            for (int other = 1; other <= 3; ++other)
                QCOMPARE(shell.wallet->tabButton(other)->isEnabled(), other != tag);
            QCOMPARE(shell.wallet->tabButton(tag)->currentTitleColor(), QColor(Qt::white));
            QCOMPARE(shell.shownRows(), QStringList{shown.at(tag - 1)});
            WAIT_IDLE();
            // Each press sends exactly one new request for its tab.
            QCOMPARE(askedFor(methods.at(tag - 1)), asked + 1);
        }
        // The selected button takes no touches: nothing more is asked.
        shell.press(3);
        QCOMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0);
        QVERIFY(shell.toasts().isEmpty());
    }

    void unknownTabLoadsNothing()
    {
        seedLocal();
        // Tag 9 matches no tab, so nothing is loaded, no button is disabled, and no request is
        // made.
        MainWalletCtrl::setBtnTag(9);
        WalletShell shell;
        QCOMPARE(shell.table()->numberOfRows(0), 0);
        for (int tag = 1; tag <= 3; ++tag)
            QVERIFY(shell.wallet->tabButton(tag)->isEnabled());
        // Requests are handed to the transfer queue at once.
        QCOMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0);
    }

    void selectedTabOutlivesTheScreen()
    {
        // The first screen chooses the stores tab and is destroyed at the end of its block.
        seedLocal();
        {
            WalletShell shell;
            shell.press(2);
        }
        WalletShell again;
        // The choice is a static value, so the second screen opens on stores and loads only that
        // list.
        QCOMPARE(MainWalletCtrl::btnTag(), 2);
        QVERIFY(!again.wallet->tabButton(2)->isEnabled());
        QVERIFY(again.wallet->tabButton(1)->isEnabled());
        QCOMPARE(again.shownRows(), QStringList{u"local store"_qs});
        QVERIFY(again.wallet->pointCardData().isEmpty());
    }

    void answerAfterTheScreenIsGoneIsHarmless()
    {
        // The first screen's point card request hangs, and the screen is destroyed while it is
        // out.
        auto shell = std::make_unique<WalletShell>();
        QTRY_COMPARE(server.hangingCount(), 1);
        shell.reset();
        // A new wallet likely takes the memory of the old one: a late answer
        // reaching the gone screen would show up in the new one.
        WalletShell again;
        // The new screen asks again, so two requests are now held.
        QTRY_COMPARE(server.hangingCount(), 2);
        server.releaseOne(ok(json<PointCard>({card(u"late card"_qs)})));
        // One transfer stays out, so exactly one of the two held requests has been answered.
        QTRY_COMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 1);
        QVERIFY(again.wallet->pointCardData().isEmpty());
        QVERIFY(again.shownRows().isEmpty());
        QVERIFY(again.toasts().isEmpty());
        // The request layer still refreshed the local store.
        QCOMPARE(namesOf(SQLiteHelper::getInstance().getAllPointCard(kMemberId)), QStringList{u"late card"_qs});
    }

    void choosingARowOpensItsRecord_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("point card") << 1;
        QTest::newRow("store") << 2;
        QTest::newRow("coupon") << 3;
    }
    void choosingARowOpensItsRecord()
    {
        QFETCH(int, tag);
        SQLiteHelper &db = SQLiteHelper::getInstance();
        // Two records of each kind. The newer card and coupon (time 2) are listed above the older
        // ones (time 1).
        QVERIFY(db.insertWithEntity(card(u"newer card"_qs, 2)));
        QVERIFY(db.insertWithEntity(card(u"older card"_qs, 1)));
        QVERIFY(db.insertWithEntity(store(u"first store"_qs, 31)));
        QVERIFY(db.insertWithEntity(store(u"second store"_qs, 32)));
        QVERIFY(db.insertWithEntity(coupon(u"newer coupon"_qs, 2)));
        QVERIFY(db.insertWithEntity(coupon(u"older coupon"_qs, 1)));
        MainWalletCtrl::setBtnTag(tag);
        WalletShell shell;
        QTRY_COMPARE(server.hangingCount(), 1);
        QCOMPARE(shell.shownRows().size(), 2);

        shell.tapRow(1);
        // No row stays selected after the tap: (-1, -1) is the empty selection.
        QCOMPARE(shell.table()->indexPathForSelectedRow(), (IndexPath{-1, -1}));
        // The detail is pushed on top of the wallet, making two controllers.
        QCOMPARE(shell.nav->viewControllers().size(), 2);
        ViewController *top = shell.nav->topViewController();
        if (tag == 1) {
            auto *detail = qobject_cast<PointCardDetailCtrl *>(top);
            QVERIFY(detail);
            QCOMPARE(detail->pointCard().cardKey.text(), u"key-older card"_qs);
        } else if (tag == 2) {
            auto *detail = qobject_cast<StoreDetailCtrl *>(top);
            QVERIFY(detail);
            QCOMPARE(detail->storeId().toId(), 32);
            QCOMPARE(detail->store()->storeName.text(), u"second store"_qs);
        } else {
            auto *detail = qobject_cast<CouponDetailCtrl *>(top);
            QVERIFY(detail);
            QCOMPARE(detail->mCoupon().couponKey.text(), u"key-older coupon"_qs);
        }
    }

    // The line under the tabs, worked out from the state of the member's synchronisation.
    void syncLine_data()
    {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("refused");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<bool>("running");
        QTest::addColumn<qint64>("lastSuccess");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("problem");
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 minuteAgo = now - 60000;
        const qint64 daysAgo = now - 3 * 86400000LL;
        QTest::newRow("never") << 0 << 0 << false << false << qint64(0) << u"Not synced yet"_qs << false;
        QTest::newRow("one waiting") << 1 << 0 << false << false << minuteAgo << u"1 change waiting to upload"_qs << false;
        QTest::newRow("two waiting, syncing") << 2 << 0 << false << true << minuteAgo
                                              << u"2 changes waiting to upload"_qs << false;
        QTest::newRow("waiting, unreachable") << 3 << 0 << true << false << minuteAgo
                                              << u"3 waiting · service unreachable"_qs << true;
        QTest::newRow("a refusal first") << 2 << 1 << true << false << minuteAgo
                                         << u"1 change refused by the service"_qs << true;
        QTest::newRow("refusals") << 0 << 4 << false << false << minuteAgo << u"4 changes refused by the service"_qs
                                  << true;
        QTest::newRow("syncing") << 0 << 0 << false << true << qint64(0) << u"Syncing…"_qs << false;
        // Within the same day the time is shown as HH:mm. Three days back, the date is shown
        // instead.
        QTest::newRow("synced today")
            << 0 << 0 << false << false << minuteAgo
            << u"Synced at "_qs + QDateTime::fromMSecsSinceEpoch(minuteAgo).toString(u"HH:mm"_qs) << false;
        QTest::newRow("synced days ago")
            << 0 << 0 << false << false << daysAgo
            << u"Synced on "_qs + QDateTime::fromMSecsSinceEpoch(daysAgo).toString(u"yyyy-MM-dd"_qs) << false;
    }

    void syncLine()
    {
        QFETCH(int, waiting);
        QFETCH(int, refused);
        QFETCH(bool, failing);
        QFETCH(bool, running);
        QFETCH(qint64, lastSuccess);
        QFETCH(QString, text);
        QFETCH(bool, problem);
        // The English table: the numbers go into its texts.
        const QHash<QString, QString> english = Strings::table(u"en"_qs);
        Texts::setLookup([english](const QString &key) { return english.value(key); });
        SyncEngine::Status status;
        status.waiting = waiting;
        status.refused = refused;
        status.failing = failing;
        status.running = running;
        status.lastSuccess = lastSuccess;
        const WalletSyncLine line = WalletSyncLine::of(status, QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(line.text, text);
        QCOMPARE(line.problem, problem);
        QCOMPARE(line.canRetry, problem);
        // Restores the bracketed-key lookup that the other tests compare against.
        Texts::setLookup([](const QString &key) { return u"<"_qs + key + u'>'; });
    }

    // A change the services refuse is told once and kept; "Try again" sends it.
    void refusedChangeIsShownAndSentAgain()
    {
        {
            // A point card change made offline and committed, so the sync engine has it waiting to
            // upload.
            LocalChange change(kMemberId, SyncLedger::Kind::PointCards);
            QVERIFY(change.insert(card(u"scanned offline"_qs, 1000)));
            QVERIFY(change.commit());
        }
        // The upload is refused with 400, and the point card list answers empty.
        answers.insert(kCardUpload, ScriptedAnswer{400, "record 0: lastUpdatedTime is ahead", {}, false});
        answers.insert(kPointCards, ok("[]"));
        WalletShell shell;
        PhoneLabel *line = shell.wallet->syncStatusLabel();
        QVERIFY(line);
        QTRY_COMPARE(line->text(), u"<syncRefusedOne>"_qs);
        // The accessible name follows the visible text.
        QCOMPARE(line->accessibleName(), line->text());
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<syncRefusedAlert>"_qs);
        // Pressing the alert's first button dismisses it.
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        QTRY_VERIFY(!topAlert());
        QVERIFY(shell.wallet->syncRetryButton()->isVisible());

        // The second upload is accepted, and its answered record lands in the local store.
        answers.insert(kCardUpload, ok(json<PointCard>({card(u"scanned offline"_qs, 2000)})));
        QTest::mouseClick(shell.wallet->syncRetryButton(), Qt::LeftButton);
        QTRY_COMPARE(line->text(), u"<syncDoneToday>"_qs);
        QVERIFY(!shell.wallet->syncRetryButton()->isVisible());
        QCOMPARE(namesOf(SQLiteHelper::getInstance().getAllPointCard(kMemberId)), QStringList{u"scanned offline"_qs});
        QVERIFY(!topAlert()); // told once
    }

    void returningFromADetailLoadsTheListAgain()
    {
        seedLocal();
        MainWalletCtrl::setBtnTag(3);
        WalletShell shell;
        QTRY_COMPARE(server.hangingCount(), 1);
        // Opens the coupon's detail while the first coupon request still hangs.
        shell.tapRow(0);
        QTRY_VERIFY(!shell.nav->isTransitioning());
        // A coupon used on the detail screen.
        QVERIFY(SQLiteHelper::getInstance().deleteWithEntity<MemberCoupons>());
        QVERIFY(SQLiteHelper::getInstance().insertWithEntity(coupon(u"changed coupon"_qs)));
        shell.nav->popViewControllerAnimated(false);
        // The rows are reread from the local store at once, as the pop without animation finishes.
        QCOMPARE(shell.shownRows(), QStringList{u"changed coupon"_qs});
        // Returning also asks the coupon service a second time.
        QTRY_COMPARE(askedFor(kCoupons), 2);
    }
};

QTEST_MAIN(TestMainWallet)
#include "tst_mainwallet.moc"
