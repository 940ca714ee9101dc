// The map screen over a scripted tile server: its title, the region around
// the place, the purple pin with its bubble open, the member's position.
#include "AppTestSupport.h"
#include "BaiDuMapCtrl.h"
#include "LocationService.h"
#include "MapCalloutView.h"
#include "MapView.h"
#include "NavigationController.h"
#include "PhoneLabel.h"
#include "PhoneWindow.h"
#include "PinView.h"
#include "PngBytes.h"
#include "ScriptedHttpServer.h"
#include "ServiceFixture.h"
#include "StoreDetailCtrl.h"
#include "BuildConfig.h"
#include "TileSource.h"

#include <QAccessible>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

// Each test builds its own phone window with a navigation stack rooted at MainCtrl, and the
// scripted server answers every tile request with the same plain 256x256 PNG.
class TestBaiDuMapCtrl : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;
    // Shared by all tests and cleared in init, so its count and last request belong to the current
    // test only.
    ScriptedHttpServer server;
    // Reset in cleanup before env, so the window closes while the test environment still exists.
    std::unique_ptr<PhoneWindow> window;
    NavigationController *nav = nullptr;

    // Pushes the map screen without animation onto a fresh window's stack, with the fixed place
    // name and street the checks compare against.
    BaiDuMapCtrl *open(double lat, double lon)
    {
        window = std::make_unique<PhoneWindow>();
        nav = new NavigationController(new MainCtrl);
        window->setRootViewController(nav);
        window->show();
        auto *screen = new BaiDuMapCtrl;
        screen->setLat(lat);
        screen->setLon(lon);
        screen->setAnnTitle(u"Bund Noodle House"_qs);
        screen->setAnnSubTitle(u"186 Fuxing Middle Rd"_qs);
        nav->pushViewController(screen, false);
        return screen;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        server.clear();
        // The default answer covers every path, so whatever z/x/y the map asks for comes back as a
        // tile.
        server.setDefaultAnswer(ScriptedAnswer{200, pngBytes(QSize(256, 256), QColor(0xD0, 0xE8, 0xC0)), "image/png", false});
        // With {z}/{x}/{y} filled in, each tile path has the form /tiles/z/x/y.png, four slashes
        // in all, which the last check of the next test counts.
        EditionConfig::set(u"MAP_TILE_URL"_qs, server.baseUrl() + u"tiles/{z}/{x}/{y}.png"_qs);
    }
    void cleanup()
    {
        window.reset();
        env.reset();
    }

    void showsThePlaceWithItsBubbleOpen()
    {
        LocationService location;
        // A fixed point close to the place; the test waits for its fix before opening the map, so
        // a user location exists when the map appears.
        location.setSource(LocationService::fixedSource(QGeoCoordinate(31.2300, 121.5150)));
        LocationService::setShared(&location);
        location.startUpdating();
        QTRY_VERIFY(location.lastFix().isValid());

        BaiDuMapCtrl *screen = open(31.233393, 121.52224);
        QSignalSpy settled(screen, &BaiDuMapCtrl::mapSettled);
        QCOMPARE(screen->title(), u"Bund Noodle House"_qs);
        MapView *map = screen->mapView();
        QVERIFY(map && map->parentWidget() == screen->contentView());
        // The map fills the whole content area of the screen.
        QCOMPARE(map->geometry(), screen->contentView()->rect());

        // Centred on the place, 0.05 degrees across its width.
        QCOMPARE(map->centerCoordinate().lat, 31.233393);
        QVERIFY(std::abs(map->centerCoordinate().lon - 121.52224) < 1e-9);
        // Projects points 0.025 degrees east and west of the centre; their horizontal distance
        // must equal the map width within 0.01 pixel.
        const double across = map->pointForCoordinate({31.233393, 121.52224 + 0.025}).x()
            - map->pointForCoordinate({31.233393, 121.52224 - 0.025}).x();
        QVERIFY(std::abs(across - map->width()) < 0.01);

        // One purple pin, reusable as "myAnnotation", its bubble open.
        QCOMPARE(map->annotations().size(), 1);
        PinView *pin = map->viewForAnnotation(0);
        QCOMPARE(pin->reuseIdentifier(), u"myAnnotation"_qs);
        QCOMPARE(pin->pinColor(), PinView::Color::Purple);
        QVERIFY(pin->animatesDrop());
        QCOMPARE(map->selectedAnnotation(), 0);
        QVERIFY(map->callout()->isVisible());
        QCOMPARE(map->callout()->titleLabel()->text(), u"Bund Noodle House"_qs);
        QCOMPARE(map->callout()->subtitleLabel()->text(), u"186 Fuxing Middle Rd"_qs);
        // Accessibility gives the bubble's title as the pin's name and its subtitle as its
        // description.
        QAccessibleInterface *pinText = QAccessible::queryAccessibleInterface(pin);
        QCOMPARE(pinText->text(QAccessible::Name), u"Bund Noodle House"_qs);
        QCOMPARE(pinText->text(QAccessible::Description), u"186 Fuxing Middle Rd"_qs);
        // The pin's tip is its horizontal middle, one pixel below its last row (bottom() is y +
        // height - 1), and it must fall on the projected place.
        QCOMPARE(QPoint(pin->x() + PinView::Width / 2, pin->geometry().bottom() + 1),
                 map->pointForCoordinate({31.233393, 121.52224}).toPoint());

        // The member's position, and the tiles of the region.
        QVERIFY(map->showsUserLocation());
        QVERIFY(map->userLocation().has_value());
        QVERIFY(std::abs(map->userLocation()->lon - 121.515) < 1e-9);
        // A mapSettled that fired before the spy could catch it still counts; otherwise the test
        // waits for it.
        QVERIFY(settled.count() || settled.wait());
        QTRY_COMPARE(map->drawnTileCount(), int(map->visibleTiles().size()));
        QVERIFY(!map->isShowingNotice());
        // Four slashes in the last path show that the {z}/{x}/{y} template was filled.
        QCOMPARE(server.last().rawPath().count('/'), 4);
        // Cleared before location goes out of scope at the end of the function.
        LocationService::setShared(nullptr);
    }

    // The demo edition's way: the store page of the reference services opens
    // the map of the store, whose tiles those services draw.
    void storePageOpensTheMapOverTheReferenceServices()
    {
        // Drops the scripted tile URL set in init, so the edition's own MAP_TILE_URL is read
        // below.
        EditionConfig::reset();
        ServiceFixture services;
        QVERIFY2(services.start(), qPrintable(services.error()));
        const QString catalogue = u"http://127.0.0.1:%1/"_qs.arg(services.cataloguePort());
        BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:%1/"_qs.arg(services.loyaltyPort()));
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, catalogue);
        // The demo edition's address, on the port this run's services took.
        const QString demoTiles = EditionConfig::text(u"MAP_TILE_URL"_qs);
        QVERIFY(demoTiles.contains(u":18081/"_qs));
        // Only the port is swapped, so the edition's tile path is kept while requests go to this
        // run's catalogue service.
        EditionConfig::set(u"MAP_TILE_URL"_qs,
                           QString(demoTiles).replace(u":18081/"_qs, u":%1/"_qs.arg(services.cataloguePort())));

        window = std::make_unique<PhoneWindow>();
        nav = new NavigationController(new MainCtrl);
        window->setRootViewController(nav);
        window->show();
        auto *store = new StoreDetailCtrl;
        store->setStoreId(Field(1));
        QSignalSpy shown(store, &StoreDetailCtrl::storeShown);
        nav->pushViewController(store, false);
        // A storeShown that fired during the push counts; otherwise the test waits up to ten
        // seconds.
        QVERIFY(shown.count() || shown.wait(10000));
        QVERIFY(store->addressButton()->isVisible());
        QTest::mouseClick(store->addressButton(), Qt::LeftButton);
        // The address click must push a BaiDuMapCtrl; a null cast means another screen, or none,
        // was pushed.
        auto *map = qobject_cast<BaiDuMapCtrl *>(nav->topViewController());
        QVERIFY(map);
        QCOMPARE(map->title(), u"Bund Noodle House"_qs);
        QCOMPARE(map->mapView()->callout()->subtitleLabel()->text(), u"186 Fuxing Middle Rd, Shanghai"_qs);
        MapView *view = map->mapView();
        // These tiles come from a real service, so the test waits up to 20 seconds for none to be
        // pending before counting drawn tiles.
        QTRY_VERIFY_WITH_TIMEOUT(view->tileSource()->pendingCount() == 0, 20000);
        QCOMPARE(view->drawnTileCount(), int(view->visibleTiles().size()));
        QVERIFY(!view->isShowingNotice());
        window.reset();
        // cleanup does not clear the loyalty base URL, so this test resets it itself.
        BuildConfig::setLoyaltyBaseUrl(QString());
    }
};

QTEST_MAIN(TestBaiDuMapCtrl)
#include "tst_baidumapctrl.moc"
