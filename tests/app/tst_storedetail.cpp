// The store screen against a scripted pair of services on one local port:
// the page built from the answers, the event rows and their places, dialling,
// favourites and the screens the rows open.
#include "AppTestSupport.h"
#include "BaiDuMapCtrl.h"
#include "BuildConfig.h"
#include "CouponDetailCtrl.h"
#include "HttpClient.h"
#include "LoginCtrl.h"
#include "NavigationController.h"
#include "PartialPointCardRow.h"
#include "PhoneWindow.h"
#include "PointCardDetailCtrl.h"
#include "ProgressHUD.h"
#include "SQLiteHelper.h"
#include "SchemeHandlerSandbox.h"
#include "ScriptedHttpServer.h"
#include "StoreDetailCtrl.h"
#include "UrlOpener.h"
#include "UserMgr.h"
#include "Views.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Answer for store 7 with the given telephone text and latitude. The introduction carries HTML
// tags, which the screen shows stripped.
QJsonObject storeJson(const QString &tel, double lat = 31.24)
{
    return QJsonObject{{u"storeID"_qs, 7},
                       {u"storeName"_qs, u"Jade Dumpling Hall"_qs},
                       {u"address"_qs, u"88 Nanjing Road"_qs},
                       {u"tel"_qs, tel},
                       {u"intro"_qs, u"<p>Hand-made <b>dumplings</b>.</p>"_qs},
                       {u"lat"_qs, lat},
                       {u"lon"_qs, 121.48},
                       {u"rate"_qs, 4}};
}

// count events of one type. eventId is type * 100 + i, so type 1 gives 100 and 101 and type 3
// gives 300, the IDs that eventRowsOpenTheirScreens checks. storeId is 0 and enableStoreIds lists
// two stores.
QByteArray events(int type, int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        QJsonObject event{{u"eventId"_qs, type * 100 + i},
                          {u"eventType"_qs, type},
                          {u"name"_qs, u"Event %1"_qs.arg(i)},
                          {u"brief"_qs, u"Brief %1"_qs.arg(i)},
                          {u"merchantId"_qs, 1001},
                          {u"totalPoints"_qs, 10},
                          {u"storeId"_qs, 0},
                          {u"enableStoreIds"_qs, u"7,8"_qs},
                          {u"startTime"_qs, 1704038400000LL},
                          {u"endTime"_qs, 2082729600000LL}};
        list.append(event);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

} // namespace

class TestStoreDetail : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;
    // Its handler, set in initTestCase, looks up answers by methodOf of each request.
    ScriptedHttpServer server;
    // What each method answers; a missing method answers 404.
    QMap<QString, ScriptedAnswer> answers;
    std::unique_ptr<PhoneWindow> window;
    NavigationController *nav = nullptr;
    StoreDetailCtrl *screen = nullptr;
    // URLs handed to UrlOpener. The handler set in init records them and reports success without
    // opening anything.
    QList<QUrl> opened;

    // Turns a request path into an answers key. A salesEventsByOuterStore segment keeps the
    // segment after it, which gives one key per event type, such as salesEventsByOuterStore/3.
    // Otherwise the key is the last segment starting with one of the five store or favourite
    // names, cut at its first dot, or else the path's last segment.
    static QString methodOf(const RecordedRequest &request)
    {
        const QStringList segments = request.segments();
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (segments.at(i) == u"salesEventsByOuterStore"_qs && i + 1 < segments.size())
                return segments.at(i) + u'/' + segments.at(i + 1);
        }
        QString last = segments.value(segments.size() - 1);
        for (const QString &segment : segments) {
            if (segment.startsWith(u"getStoreInfo"_qs) || segment.startsWith(u"enableReserved"_qs)
                || segment.startsWith(u"getMyFavorList"_qs) || segment.startsWith(u"addToMyFavor"_qs)
                || segment.startsWith(u"removeMyFavor"_qs))
                last = segment.section(u'.', 0, 0);
        }
        return last;
    }

    // A given store is set before the push. The spies are made before the push, so signals emitted
    // during it are counted, and count() || wait() covers both cases. Events are awaited only when
    // a store was loaded.
    void open(const std::optional<Store> &given = std::nullopt)
    {
        window = std::make_unique<PhoneWindow>();
        nav = new NavigationController(new MainCtrl);
        window->setRootViewController(nav);
        window->show();
        screen = new StoreDetailCtrl;
        screen->setStoreId(Field(7));
        if (given)
            screen->setStore(*given);
        QSignalSpy shown(screen, &StoreDetailCtrl::storeShown);
        QSignalSpy events(screen, &StoreDetailCtrl::eventsShown);
        QSignalSpy foot(screen, &StoreDetailCtrl::footShown);
        nav->pushViewController(screen, false);
        QVERIFY(shown.count() || shown.wait(10000));
        QTRY_VERIFY(foot.count() > 0);
        if (screen->store())
            QVERIFY(events.count() || events.wait(10000));
    }
    QStringList toasts() const { return shownToasts(window.get()); }

private Q_SLOTS:
    void initTestCase()
    {
        server.setHandler([this](const RecordedRequest &request) {
            // Any method without an entry in answers gets 404.
            return answers.value(methodOf(request), ScriptedAnswer{404, {}, {}, false});
        });
        // Both base URLs point at the one local server, so the store, event and favourite requests
        // all reach it.
        BuildConfig::setLoyaltyBaseUrl(server.baseUrl());
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, server.baseUrl());
    }
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        BuildConfig::setLoyaltyBaseUrl(server.baseUrl());
        // Resetting the database keeps favourites saved by an earlier test from showing.
        SQLiteHelper::resetInstance();
        server.clear();
        answers.clear();
        // Default answers: a store with two telephone numbers, two type 1 (point card) events and
        // one type 3 (coupon) event.
        answers.insert(u"getStoreInfo"_qs,
                       ScriptedAnswer{200, QJsonDocument(storeJson(u"021-6321 8888"_qs)).toJson(), {}, false});
        answers.insert(u"salesEventsByOuterStore/1"_qs, ScriptedAnswer{200, events(1, 2), {}, false});
        answers.insert(u"salesEventsByOuterStore/3"_qs, ScriptedAnswer{200, events(3, 1), {}, false});
        opened.clear();
        UrlOpener::setHandler([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    void cleanup()
    {
        // The window goes first, then the wait for requests, and only after that are the opener
        // handler, the environment and the database dropped.
        window.reset();
        QTRY_COMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0);
        UrlOpener::setHandler(nullptr);
        env.reset();
        SQLiteHelper::resetInstance();
    }

    // 2 point card events and 1 coupon: 144 points of rows, the coupon's
    // button tag 0, the introduction from y 101 down to 245.
    void pageFromTheAnswers()
    {
        open();
        QCOMPARE(screen->title(), u"Jade Dumpling Hall"_qs);
        QCOMPARE(screen->addressText()->text(), u"88 Nanjing Road"_qs);
        QCOMPARE(screen->telText()->text(), u"021-6321 8888"_qs);
        QVERIFY(screen->storeRow());
        // The label tagged 2 in the store row carries the store's name.
        QCOMPARE(Views::withTag<PhoneLabel>(screen->storeRow(), 2)->text(), u"Jade Dumpling Hall"_qs);
        ScrollView *page = screen->sView();
        // Three rows of 48 make 144 points. The event view starts at 101, so the introduction
        // starts at 101 + 144 = 245.
        QCOMPARE(page->contentGeometry(screen->eventView()), QRect(0, 101, 320, 144));
        QCOMPARE(page->contentGeometry(screen->contentView()).top(), 245);
        // The content ends at the introduction's last row; the +1 is there because QRect's
        // bottom() is top + height - 1.
        QCOMPARE(page->contentSize().height(), page->contentGeometry(screen->contentView()).bottom() + 1);
        const QList<PhoneButton *> rows = screen->eventView()->findChildren<PhoneButton *>();
        QCOMPARE(rows.size(), 3);
        QList<int> tags;
        for (PhoneButton *row : rows)
            tags << Views::tag(row);
        // The two point card rows carry tags 0 and 1, and the coupon row carries 0.
        QCOMPARE(tags, (QList<int>{0, 1, 0}));
        // The third row starts at 2 × 48 = 96 inside the event view.
        QCOMPARE(rows.at(2)->geometry().top(), 96);
        // A point card event without detail: its name and brief on two lines.
        auto *first = screen->eventView()->findChildren<PartialPointCardRow *>().first();
        QVERIFY(first->findChildren<QLabel *>().size() > 0);
        bool twoLines = false;
        for (QLabel *label : first->findChildren<QLabel *>())
            twoLines = twoLines || label->text() == u"Event 0\nBrief 0"_qs;
        QVERIFY(twoLines);
        // Tags strip: the introduction reads as text.
        const QList<QLabel *> introTexts = screen->contentView()->findChildren<QLabel *>();
        bool stripped = false;
        for (QLabel *label : introTexts)
            stripped = stripped || label->text().contains(u"Hand-made dumplings."_qs);
        QVERIFY(stripped);
        // No reservation record: the reservation button stays off.
        QVERIFY(!screen->footButton(StoreDetailCtrl::ReservationTag)->isEnabled());
        QVERIFY(screen->footView()->isVisible());
    }

    // A failed type 1 answer and an empty type 3 answer leave no rows, and the introduction moves
    // up to 101, where the event view would have started.
    void noEventsLeaveTheIntroductionInPlace()
    {
        answers.insert(u"salesEventsByOuterStore/1"_qs, ScriptedAnswer{500, {}, {}, false});
        answers.insert(u"salesEventsByOuterStore/3"_qs, ScriptedAnswer{200, "[]", {}, false});
        open();
        QVERIFY(screen->eventView()->findChildren<PhoneButton *>().isEmpty());
        QCOMPARE(screen->sView()->contentGeometry(screen->contentView()).top(), 101);
    }

    // The caller's store stands when the store request fails, its name as
    // the title.
    void failedStoreRequestKeepsTheGivenStore()
    {
        // With the store request failing, only the store passed to open() can fill the screen.
        answers.insert(u"getStoreInfo"_qs, ScriptedAnswer{500, {}, {}, false});
        Store given;
        given.storeID = Field(7);
        given.storeName = Field(u"Given"_qs);
        given.address = Field(u"1 Given Road"_qs);
        open(given);
        QCOMPARE(screen->title(), u"Given"_qs);
        QCOMPARE(screen->addressText()->text(), u"1 Given Road"_qs);
        QCOMPARE(Views::withTag<PhoneLabel>(screen->storeRow(), 2)->text(), u"Given"_qs);
    }

    // A visit leaves no widget behind, also when the introduction and event
    // views are never placed (no events, or no store at all).
    void visitsLeaveNoWidgets_data()
    {
        QTest::addColumn<int>("storeStatus");
        QTest::newRow("store without events") << 200;
        QTest::newRow("store request failed") << 500;
    }
    void visitsLeaveNoWidgets()
    {
        // Both rows run without event answers, so the event view is never placed. With 500, the
        // introduction is not placed either.
        QFETCH(int, storeStatus);
        if (storeStatus != 200)
            answers.insert(u"getStoreInfo"_qs, ScriptedAnswer{storeStatus, {}, {}, false});
        answers.remove(u"salesEventsByOuterStore/1"_qs);
        answers.remove(u"salesEventsByOuterStore/3"_qs);
        // Opens and pops the screen, waits out its requests, then destroys the window and flushes
        // deferred deletes, so widgets released with deleteLater are gone before counting.
        const auto visit = [&] {
            open();
            nav->popViewControllerAnimated(false);
            QTRY_COMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0);
            window.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        visit(); // the first one fills caches that live on
        const qsizetype before = QApplication::allWidgets().size();
        for (int i = 0; i < 3; ++i)
            visit();
        // Three more visits must leave the widget count exactly where it was after the first.
        QCOMPARE(QApplication::allWidgets().size(), before);
    }

    // Spaces, single or repeated, separate numbers, and hyphens are dropped inside a number. Blank
    // or empty text gives no numbers at all.
    void dialNumbers_data()
    {
        QTest::addColumn<QString>("tel");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("two numbers, a hyphen") << u"021-6321 8888"_qs << QStringList{u"0216321"_qs, u"8888"_qs};
        QTest::newRow("two spaces in a row") << u"111  222"_qs << QStringList{u"111"_qs, u"222"_qs};
        QTest::newRow("spaces only") << u"   "_qs << QStringList();
        QTest::newRow("empty") << QString() << QStringList();
    }
    void dialNumbers()
    {
        QFETCH(QString, tel);
        QFETCH(QStringList, numbers);
        QCOMPARE(StoreDetailCtrl::dialNumbers(tel), numbers);
    }

    void dialAlertOpensTheNumber()
    {
        // Registering a tel handler lets the opener accept the number.
        SchemeHandlerSandbox schemes;
        schemes.registerHandler(u"tel"_qs);
        open();
        QTest::mouseClick(screen->telButton(), Qt::LeftButton);
        AlertView *alert = topAlert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), u"<dialNo>"_qs);
        // Cancel plus one button per number gives 3 buttons; button 2 is the second number.
        QCOMPARE(alert->numberOfButtons(), 3);
        QCOMPARE(alert->buttonTitle(0), u"<cancel>"_qs);
        QCOMPARE(alert->buttonTitle(1), u"0216321"_qs);
        QTest::mouseClick(alert->button(0), Qt::LeftButton);
        // Cancel opens nothing.
        QVERIFY(opened.isEmpty());
        QTest::mouseClick(screen->telButton(), Qt::LeftButton);
        QTest::mouseClick(topAlert()->button(2), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(u"tel://8888"_qs)});
    }

    // Where nothing takes "tel:" addresses the member hears so, and the
    // number stays on screen to be copied.
    void noTelephoneApplicationSaysSo()
    {
        // No tel handler is registered here, so the number cannot be opened.
        SchemeHandlerSandbox schemes;
        open();
        QTest::mouseClick(screen->telButton(), Qt::LeftButton);
        QTest::mouseClick(topAlert()->button(2), Qt::LeftButton);
        QVERIFY(opened.isEmpty());
        AlertView *alert = topAlert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), u"<warningTitle>"_qs);
        // The warning's message ends with the number on its own line, and the checks below require
        // it to be selectable.
        QCOMPARE(alert->message(), u"<deviceNoCall>\n8888"_qs);
        QVERIFY(alert->messageLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QVERIFY(alert->messageLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
        QCOMPARE(alert->numberOfButtons(), 1);
        QCOMPARE(alert->buttonTitle(0), u"<ok>"_qs);
        QTest::mouseClick(alert->button(0), Qt::LeftButton);
        QVERIFY(AlertView::visibleAlerts().isEmpty());
    }

    void blankTelephoneOffersNothing()
    {
        answers.insert(u"getStoreInfo"_qs, ScriptedAnswer{200, QJsonDocument(storeJson(u"  "_qs)).toJson(), {}, false});
        open();
        // A blank number leaves the telephone button disabled.
        QVERIFY(!screen->telButton()->isEnabled());
        screen->telBtnClick();
        // Calling the handler directly must still show an alert, and it has a single button.
        QCOMPARE(topAlert() ? topAlert()->numberOfButtons() : 0, 1);
    }

    void favouriteWithoutMemberOpensTheLogin()
    {
        // Without a member ID, the favourite button pushes the login screen and saves nothing
        // locally.
        UserMgr::setOutMemberId(QString());
        open();
        QTest::mouseClick(screen->footButton(StoreDetailCtrl::FavorTag), Qt::LeftButton);
        QVERIFY(qobject_cast<LoginCtrl *>(nav->topViewController()));
        QVERIFY(!SQLiteHelper::getInstance().getMyStoreByStoreId(Field(7)));
    }

    void favouriteLocalFirstThenTheService()
    {
        // The favourite list request is answered with 500, while adding and removing are answered
        // with "1".
        UserMgr::setOutMemberId(u"501"_qs);
        answers.insert(u"addToMyFavor"_qs, ScriptedAnswer{200, "1", {}, false});
        answers.insert(u"removeMyFavor"_qs, ScriptedAnswer{200, "1", {}, false});
        answers.insert(u"getMyFavorList"_qs, ScriptedAnswer{500, {}, {}, false});
        open();
        PhoneButton *favour = screen->footButton(StoreDetailCtrl::FavorTag);
        QCOMPARE(favour->title(PhoneButton::Normal), u"<addFavor>"_qs);
        QTest::mouseClick(favour, Qt::LeftButton);
        // The local record, the toast and the button title all change at once. The service request
        // is only awaited afterwards with QTRY.
        QVERIFY(SQLiteHelper::getInstance().getMyStoreByStoreId(Field(7)));
        QCOMPARE(toasts(), QStringList{u"<addToMyFavoriteDone>"_qs});
        QCOMPARE(favour->title(PhoneButton::Normal), u"<delFavor>"_qs);
        const auto sent = [&](const QString &method) {
            int n = 0;
            for (const RecordedRequest &request : server.requests())
                n += methodOf(request) == method ? 1 : 0;
            return n;
        };
        QTRY_COMPARE(sent(u"addToMyFavor"_qs), 1);
        QTest::mouseClick(favour, Qt::LeftButton);
        // The second click removes the local record at once and flips the title back before the
        // remove request is sent.
        QVERIFY(!SQLiteHelper::getInstance().getMyStoreByStoreId(Field(7)));
        QCOMPARE(favour->title(PhoneButton::Normal), u"<addFavor>"_qs);
        QTRY_COMPARE(sent(u"removeMyFavor"_qs), 1);
    }

    void eventRowsOpenTheirScreens()
    {
        open();
        const QList<PhoneButton *> rows = screen->eventView()->findChildren<PhoneButton *>();
        // Row 1 is the second point card event, ID 101. The detail screen gets its store ID and
        // name from this screen's store.
        QTest::mouseClick(rows.at(1), Qt::LeftButton);
        auto *card = qobject_cast<PointCardDetailCtrl *>(nav->topViewController());
        QVERIFY(card);
        QCOMPARE(card->pointCard().eventId.toId(), 101);
        QCOMPARE(card->pointCard().storeId.toId(), 7);
        QCOMPARE(card->pointCard().storeName.text(), u"Jade Dumpling Hall"_qs);
        nav->popViewControllerAnimated(false);
        // Row 2 is the coupon, event 300, which opens with store 7 and an empty coupon key.
        QTest::mouseClick(rows.at(2), Qt::LeftButton);
        auto *coupon = qobject_cast<CouponDetailCtrl *>(nav->topViewController());
        QVERIFY(coupon);
        QCOMPARE(coupon->mCoupon().eventId.toId(), 300);
        QCOMPARE(coupon->mCoupon().storeId.toId(), 7);
        QVERIFY(coupon->mCoupon().couponKey.text().isEmpty());
    }

    // The address opens the map with the store's place, name and address
    // only when lat and lon are both above 0; otherwise it stays plain text.
    void addressOpensTheMap_data()
    {
        QTest::addColumn<QJsonValue>("lat");
        QTest::addColumn<QJsonValue>("lon");
        QTest::addColumn<bool>("onMap");
        QTest::newRow("a place") << QJsonValue(31.24) << QJsonValue(121.48) << true;
        QTest::newRow("a place in texts") << QJsonValue(u"31.24"_qs) << QJsonValue(u"121.48"_qs) << true;
        QTest::newRow("lat 0") << QJsonValue(0) << QJsonValue(121.48) << false;
        QTest::newRow("lon 0") << QJsonValue(31.24) << QJsonValue(0) << false;
        QTest::newRow("no coordinates") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined)
                                        << false;
        QTest::newRow("south of the equator") << QJsonValue(-33.87) << QJsonValue(151.21) << false;
        QTest::newRow("off the globe") << QJsonValue(131.24) << QJsonValue(121.48) << false;
        QTest::newRow("not numbers") << QJsonValue(u"north"_qs) << QJsonValue(u"east"_qs) << false;
    }
    void addressOpensTheMap()
    {
        QFETCH(QJsonValue, lat);
        QFETCH(QJsonValue, lon);
        QFETCH(bool, onMap);
        // Setting an empty tile URL keeps the map screen from fetching tiles.
        EditionConfig::set(u"MAP_TILE_URL"_qs, QString()); // no tiles wanted here
        // lat and lon are removed from the store answer and put back only when the row gives a
        // value, so the no-coordinates row sends neither.
        QJsonObject store = storeJson(u"021-6321 8888"_qs);
        store.remove(u"lat"_qs);
        store.remove(u"lon"_qs);
        if (!lat.isUndefined())
            store.insert(u"lat"_qs, lat);
        if (!lon.isUndefined())
            store.insert(u"lon"_qs, lon);
        answers.insert(u"getStoreInfo"_qs, ScriptedAnswer{200, QJsonDocument(store).toJson(), {}, false});
        open();
        QCOMPARE(screen->addressText()->text(), u"88 Nanjing Road"_qs);
        PhoneButton *address = screen->addressButton();
        QCOMPARE(address->isVisible(), onMap);
        if (!onMap) {
            // With the button hidden, calling its handler directly must still leave the store
            // screen on top.
            screen->addressBtnClick();
            QCOMPARE(nav->topViewController(), screen);
            return;
        }
        // The accessible name joins the show-on-map label and the address.
        QCOMPARE(address->accessibleName(), u"<showOnMap> 88 Nanjing Road"_qs);
        QTest::mouseClick(address, Qt::LeftButton);
        auto *map = qobject_cast<BaiDuMapCtrl *>(nav->topViewController());
        QVERIFY(map);
        // The string row's "31.24" and "121.48" must also arrive here as these numbers.
        QCOMPARE(map->lat(), 31.24);
        QCOMPARE(map->lon(), 121.48);
        QCOMPARE(map->annTitle(), u"Jade Dumpling Hall"_qs);
        QCOMPARE(map->annSubTitle(), u"88 Nanjing Road"_qs);
    }
};

QTEST_MAIN(TestStoreDetail)
#include "tst_storedetail.moc"
