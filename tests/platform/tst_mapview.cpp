// The map view against a scripted tile server on 127.0.0.1: tiles served,
// cached for offline use, missing, not pictures or oversized; markers, their
// bubbles and accessible texts, the member's position, panning and zooming.
#include "Animations.h"
#include "AppPaths.h"
#include "LocationService.h"
#include "MapCalloutView.h"
#include "MapView.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "PinView.h"
#include "PngBytes.h"
#include "ScriptedHttpServer.h"
#include "Texts.h"
#include "TileSource.h"

#include <QAccessible>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using TileMath::LatLon;

namespace {

// Most tests centre the map on this point.
const LatLon kStore{31.2397, 121.4906};
// The colour of every served tile, so a grabbed pixel tells a drawn tile from the plain
// background.
const QColor kTileColour(0x30, 0x90, 0x40);

QByteArray tilePng()
{
    // One 256x256 tile of a single colour, encoded as PNG.
    return pngBytes(QSize(256, 256), kTileColour);
}

// Few bytes, but far more pixels than a tile may have.
QByteArray pixelBomb()
{
    // 64 million one-bit pixels of a single value compress to a tiny PNG, which a test below
    // checks is under MaxTileBytes, so only a check on the pixel count can refuse it.
    QImage image(8000, 8000, QImage::Format_Mono);
    image.fill(0);
    return pngBytes(image);
}

// A delegate as the map screen is: purple dropping pins, reused by identifier.
class PinDelegate : public MapViewDelegate
{
public:
    // Reuses a queued view with the identifier "store" when there is one and otherwise makes a new
    // view. Every view it returns is recorded in made, so the test can tell a reused view from a
    // new one.
    PinView *viewForAnnotation(MapView *map, const MapAnnotation &) override
    {
        PinView *view = map->dequeueReusablePinView(u"store"_qs);
        if (!view)
            view = new PinView(u"store"_qs);
        view->setPinColor(PinView::Color::Purple);
        view->setAnimatesDrop(true);
        made << view;
        return view;
    }
    // Every view that the map reports as added is collected here.
    void didAddAnnotationViews(MapView *, const QList<PinView *> &views) override { added << views; }

    // Views that viewForAnnotation returned, in order and counting reuses.
    QList<PinView *> made;
    // Views the map reported to didAddAnnotationViews.
    QList<PinView *> added;
};

} // namespace

// ScriptedAnswer has to be a registered metatype before it can be a QTest data column.
Q_DECLARE_METATYPE(ScriptedAnswer)

class TestMapView : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // A new server is started in init for each test; tests reset it to take the service away.
    std::unique_ptr<ScriptedHttpServer> server;

    // The URL template for the current server, with the three placeholders.
    QString tileTemplate() const { return server->baseUrl() + u"tiles/{z}/{x}/{y}.png"_qs; }

    // A shown 320x460 map at zoom 13 on kStore; showing it starts the tile requests.
    std::unique_ptr<MapView> openMap(const QString &tiles)
    {
        auto map = std::make_unique<MapView>();
        map->resize(320, 460);
        map->setTileUrlTemplate(tiles);
        map->setCenter(kStore, 13);
        map->show();
        return map;
    }

    // Renders the whole map, so pins, the dot and tiles can be told apart by colour.
    static QColor colourAt(MapView &map, const QPoint &point) { return map.grab().toImage().pixelColor(point); }

    // Gives an empty string when the widget has no accessible interface.
    static QString accessibleText(QWidget *widget, QAccessible::Text kind)
    {
        QAccessibleInterface *item = QAccessible::queryAccessibleInterface(widget);
        return item ? item->text(kind) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // A single data folder serves the whole test case; the tile cache stored under it is what
        // lets a later map draw with the server gone.
        AppPaths::setDataDir(dir.path());
        // The angle brackets show which text key a label used.
        Texts::setLookup([](const QString &key) { return u"<"_qs + key + u'>'; });
        Animations::setEnabled(false);
    }
    void cleanupTestCase()
    {
        Texts::setLookup(nullptr);
        AppPaths::setDataDir(QString());
    }
    void init()
    {
        server = std::make_unique<ScriptedHttpServer>();
        QVERIFY(server->isListening());
        // Each path of the form /tiles/z/x/y.png gets the green tile; anything else gets a 404.
        server->setHandler([](const RecordedRequest &request) {
            // Static, so the expression is compiled once and not for each request.
            static const QRegularExpression tile(u"^/tiles/\\d+/\\d+/\\d+\\.png$"_qs);
            if (tile.match(QString::fromLatin1(request.rawPath())).hasMatch())
                return ScriptedAnswer{200, tilePng(), "image/png", false};
            return ScriptedAnswer{404, "no tile", "text/plain", false};
        });
    }

    // Every visible tile is asked for once, at the drawing level, and drawn;
    // a new map over the same data folder shows them with the server gone.
    void tilesServedThenSeenOffline()
    {
        {
            // The map lives in this block so that it is destroyed before the server is.
            auto map = openMap(tileTemplate());
            const QList<TileMath::TileId> visible = map->visibleTiles();
            QVERIFY(visible.size() >= 4);
            // Tiles arrive from the network, so the count is polled until all of them are drawn.
            QTRY_COMPARE(map->drawnTileCount(), int(visible.size()));
            QVERIFY(!map->isShowingNotice());
            map->setAttribution(u"Demo tiles"_qs);
            QVERIFY(map->attributionLabel()->isVisible());
            QCOMPARE(map->attributionLabel()->text(), u"Demo tiles"_qs);
            // One request for each visible tile shows that none was asked for twice.
            QCOMPARE(server->count(), visible.size());
            for (const RecordedRequest &request : server->requests())
                QVERIFY(request.rawPath().startsWith("/tiles/13/"));
            // The point (40, 200) lies on a tile, so it shows the tile colour and not the
            // background.
            QCOMPARE(colourAt(*map, QPoint(40, 200)), kTileColour);
        }
        // tileTemplate reads the server's URL, so the address is taken before the server is
        // destroyed.
        const QString address = tileTemplate();
        server.reset();
        // Nothing listens on this port any more; whatever this map draws comes from what the first
        // map stored.
        auto offline = openMap(address);
        QTRY_COMPARE(offline->drawnTileCount(), int(offline->visibleTiles().size()));
        QVERIFY(!offline->isShowingNotice());
        QCOMPARE(colourAt(*offline, QPoint(40, 200)), kTileColour);
        offline.reset();
        // Elsewhere nothing was seen: the plain background and the notice.
        auto elsewhere = openMap(address);
        // This centre was never fetched, so nothing is cached for it.
        elsewhere->setCenter({-33.8688, 151.2093}, 13);
        QTRY_VERIFY(elsewhere->isShowingNotice());
        QCOMPARE(elsewhere->drawnTileCount(), 0);
    }

    // Offline and zoomed in past the tiles seen: the coarser tiles held are
    // drawn in their place, and that is a map shown, without the notice.
    void coarserTilesShownOfflineAreNoMissingMap()
    {
        auto map = openMap(tileTemplate());
        QTRY_COMPARE(map->drawnTileCount(), int(map->visibleTiles().size()));
        server.reset();
        map->setCenter(kStore, 14);
        // A pending count of zero means every zoom-14 request has finished, and each one has
        // failed.
        QTRY_COMPARE(map->tileSource()->pendingCount(), 0);
        QCOMPARE(map->drawnTileCount(), 0);
        QVERIFY(map->tileSource()->hasFailed(map->visibleTiles().first()));
        // drawnTileCount counts only tiles at the current level; shownTileCount also counts places
        // covered by a stored tile of another level, and that covers every visible place here.
        QCOMPARE(map->shownTileCount(), int(map->visibleTiles().size()));
        QCOMPARE(colourAt(*map, QPoint(40, 200)), kTileColour);
        QVERIFY(!map->isShowingNotice());
        // Far from anything held: the plain background and the notice.
        map->setCenter({-33.8688, 151.2093}, 14);
        QTRY_VERIFY(map->isShowingNotice());
        QCOMPARE(map->shownTileCount(), 0);
    }

    // No service: the marker, its bubble and the member's position still
    // show, on a plain background, under the one-line notice.
    void serviceDownShowsMarkersPositionAndNotice()
    {
        // The port is kept after its server is gone, so the map points at an address where nobody
        // listens.
        const quint16 closedPort = server->port();
        server.reset();
        LocationService location;
        // A fixed position source; polling until the fix is valid ensures the map has a position
        // before it is opened.
        location.setSource(LocationService::fixedSource(QGeoCoordinate(31.2405, 121.4880)));
        location.startUpdating();
        QTRY_VERIFY(location.lastFix().isValid());

        auto map = openMap(u"http://127.0.0.1:%1/tiles/{z}/{x}/{y}.png"_qs.arg(closedPort));
        map->setLocationService(&location);
        map->setShowsUserLocation(true);
        // addAnnotation returns the new annotation's index, which the selection and pin lookup
        // use.
        const int index = map->addAnnotation({kStore, u"Bund Noodle House"_qs, u"18 Zhongshan East 1st Road"_qs});
        map->selectAnnotation(index, false);
        QTRY_VERIFY(map->isShowingNotice());
        // The notice text comes from the key mapNoTiles, shown wrapped by the test's lookup.
        QCOMPARE(map->noticeLabel()->text(), u"<mapNoTiles>"_qs);
        QCOMPARE(map->drawnTileCount(), 0);
        // The attribution is not shown while no tiles are drawn.
        QVERIFY(!map->attributionLabel()->isVisible());

        PinView *pin = map->viewForAnnotation(index);
        QVERIFY(pin && pin->isVisible());
        // The pin is centred horizontally on the point of its coordinate.
        QCOMPARE(pin->x() + PinView::Width / 2, map->pointForCoordinate(kStore).toPoint().x());
        QVERIFY(map->callout()->isVisible());
        const QImage shown = map->grab().toImage();
        const QPoint dot = map->pointForCoordinate(*map->userLocation()).toPoint();
        // The position is drawn as a blue dot, and (20, 300) shows the plain background colour.
        QCOMPARE(shown.pixelColor(dot), QColor(0x2A, 0x7F, 0xFF));
        QCOMPARE(shown.pixelColor(QPoint(20, 300)), QColor(0xEE, 0xEA, 0xE2));
        // The head of the pin is drawn in its colour.
        const QPoint head = pin->mapTo(map.get(), QPoint(PinView::Width / 2, PinView::Width / 2 - 2));
        QVERIFY(shown.pixelColor(head) != QColor(0xEE, 0xEA, 0xE2));

        // A fix that moves the member moves the dot.
        location.setSource(LocationService::fixedSource(QGeoCoordinate(31.2300, 121.5000)));
        location.startUpdating();
        // The dot's coordinate is polled because the new fix arrives through the location service
        // and not at once.
        QTRY_VERIFY(std::abs(map->userLocation()->lat - 31.23) < 1e-9);
    }

    // Tiles that cannot be drawn count as missing; the others are drawn.
    void tilesThatAreNoPictures_data()
    {
        QTest::addColumn<ScriptedAnswer>("bad");
        QTest::newRow("a web page") << ScriptedAnswer{200, "<html><body>Not here</body></html>", "text/html", false};
        QTest::newRow("a broken PNG") << ScriptedAnswer{200, tilePng().left(200), "image/png", false};
        QTest::newRow("an oversized answer")
            << ScriptedAnswer{200, QByteArray(TileSource::MaxTileBytes + 1024, 'x'), "image/png", false};
        QTest::newRow("a picture far too large") << ScriptedAnswer{200, pixelBomb(), "image/png", false};
        QTest::newRow("a server error") << ScriptedAnswer{500, "oops", "text/plain", false};
    }
    void tilesThatAreNoPictures()
    {
        QFETCH(ScriptedAnswer, bad);
        // The pixel bomb is under the byte limit, so in its row it is refused for its pixel count
        // and not for its size.
        QVERIFY(pixelBomb().size() < TileSource::MaxTileBytes);
        // Only the tile at the centre is bad at first, then all of them.
        std::optional<QByteArray> badPath;
        server->setHandler([&](const RecordedRequest &request) {
            if (!badPath)
                badPath = request.rawPath();
            return request.rawPath() == *badPath ? bad : ScriptedAnswer{200, tilePng(), "image/png", false};
        });
        auto map = openMap(tileTemplate());
        const int visible = int(map->visibleTiles().size());
        QTRY_COMPARE(map->tileSource()->pendingCount(), 0);
        // Exactly one tile is missing, and the notice stays hidden while the others are drawn.
        QCOMPARE(map->drawnTileCount(), visible - 1);
        QVERIFY(!map->isShowingNotice());

        server->setHandler([&](const RecordedRequest &) { return bad; });
        // A new path makes the map ask again instead of reusing stored tiles, and every answer is
        // now bad.
        map->setTileUrlTemplate(server->baseUrl() + u"other/{z}/{x}/{y}.png"_qs);
        QTRY_VERIFY(map->isShowingNotice());
        QCOMPARE(map->drawnTileCount(), 0);
    }

    // A template that is no tile address: the notice at once, no request.
    void malformedTemplates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("no placeholders") << u"http://127.0.0.1:%1/tiles/a.png"_qs;
        QTest::newRow("placeholder missing") << u"http://127.0.0.1:%1/tiles/{z}/{x}.png"_qs;
        QTest::newRow("unknown placeholder") << u"http://127.0.0.1:%1/{s}/{z}/{x}/{y}.png"_qs;
        QTest::newRow("local file") << u"file:///etc/{z}/{x}/{y}"_qs;
    }
    void malformedTemplates()
    {
        QFETCH(QString, text);
        // The server's port is put in only for templates with %1; the others are used as written.
        auto map = openMap(text.contains(u"%1"_qs) ? text.arg(server->port()) : text);
        map->addAnnotation({kStore, u"Store"_qs, QString()});
        // Checked without polling: the notice is shown as soon as the template is set.
        QVERIFY(map->isShowingNotice());
        QVERIFY(!map->tileSource()->isValid());
        QCOMPARE(map->tileSource()->pendingCount(), 0);
        // Panning and zooming with an invalid source queue no requests.
        map->panBy(QPointF(300, 0));
        map->zoomBy(2, QPointF(10, 10));
        QCOMPARE(map->tileSource()->pendingCount(), 0);
        // Lets any network work that was queued run before the server's count is read.
        QCoreApplication::processEvents();
        QCOMPARE(server->count(), 0);
        QVERIFY(map->viewForAnnotation(0)->isVisible());
    }

    // Markers: the delegate's pin for each, named for screen readers; a tap
    // opens the bubble, a tap on the map closes it; views are reused.
    void markersAndTheirBubbles()
    {
        PinDelegate delegate;
        auto map = openMap(tileTemplate());
        map->setDelegate(&delegate);
        const int first = map->addAnnotation({kStore, u"Bund Noodle House"_qs, u"18 Zhongshan Road"_qs});
        const int second = map->addAnnotation({{31.2300, 121.4800}, u"Jade Dumpling Hall"_qs, u"730 Xizang Road"_qs});
        // Each addAnnotation reports its one view, so two adds give two views in added.
        QCOMPARE(delegate.added.size(), 2);
        PinView *pin = map->viewForAnnotation(first);
        QCOMPARE(pin, delegate.made.first());
        QCOMPARE(pin->pinColor(), PinView::Color::Purple);
        QCOMPARE(pin->dropOffset(), 0); // animations are off: in place at once
        QCOMPARE(accessibleText(pin, QAccessible::Name), u"Bund Noodle House"_qs);
        QCOMPARE(accessibleText(pin, QAccessible::Description), u"18 Zhongshan Road"_qs);
        const QPoint place = map->pointForCoordinate(kStore).toPoint();
        // The pin's bottom centre stands on the coordinate's point; bottom() + 1 is the row just
        // below the pin.
        QCOMPARE(QPoint(pin->x() + PinView::Width / 2, pin->geometry().bottom() + 1), place);

        QSignalSpy selected(map.get(), &MapView::annotationSelected);
        QTest::mouseClick(map->viewForAnnotation(second), Qt::LeftButton);
        QCOMPARE(map->selectedAnnotation(), second);
        QCOMPARE(selected.size(), 1);
        QVERIFY(map->callout()->isVisible());
        QCOMPARE(map->callout()->titleLabel()->text(), u"Jade Dumpling Hall"_qs);
        QCOMPARE(map->callout()->subtitleLabel()->text(), u"730 Xizang Road"_qs);
        QCOMPARE(accessibleText(map->callout(), QAccessible::Name), u"Jade Dumpling Hall"_qs);
        // The bubble stands above its pin and goes with the map.
        const QRect bubble = map->callout()->geometry();
        // The bubble ends above the pin's top, with up to 4 px of overlap allowed.
        QVERIFY(bubble.bottom() < map->viewForAnnotation(second)->geometry().top() + 4);
        map->panBy(QPointF(30, 40));
        QCOMPARE(map->callout()->geometry(), bubble.translated(30, 40));
        // Near the edge it stays inside the map; with its pin gone it goes too.
        map->panBy(QPointF(-map->pointForCoordinate({31.2300, 121.4800}).x() + 5, 0));
        QCOMPARE(map->callout()->x(), 4);
        map->panBy(QPointF(-200, 0));
        // Once the pin is panned out of view, the bubble moves out with it.
        QVERIFY(map->callout()->geometry().right() < 0);
        map->panBy(QPointF(195 - 30, -40));

        // A tap on an empty place of the map deselects and closes the bubble.
        QTest::mouseClick(map.get(), Qt::LeftButton, {}, QPoint(20, 420));
        QCOMPARE(map->selectedAnnotation(), -1);
        QVERIFY(!map->callout()->isVisible());

        // Removing the annotations queues their views for reuse, so the next add gets one of the
        // two earlier pins back. made therefore grows to 3 while its last entry is an earlier
        // view.
        map->removeAnnotations();
        QVERIFY(map->annotations().isEmpty());
        map->addAnnotation({kStore, u"Again"_qs, QString()});
        QVERIFY(delegate.made.last() == pin || delegate.made.last() == delegate.made.at(1));
        QCOMPARE(delegate.made.size(), 3);
        // A reused view takes the name of its new annotation.
        QCOMPARE(accessibleText(map->viewForAnnotation(0), QAccessible::Name), u"Again"_qs);
    }

    // Drag pans by the finger's path (no glide with animations off); the
    // wheel, a double tap and the buttons zoom about their point.
    void panAndZoom()
    {
        auto map = openMap(tileTemplate());
        const QPointF before = map->pointForCoordinate(kStore);
        QTest::mousePress(map.get(), Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(map.get(), QPoint(130, 120));
        QTest::mouseMove(map.get(), QPoint(160, 150));
        // Pressing at (100, 100) and releasing at (160, 150) moves the map by (60, 50).
        QTest::mouseRelease(map.get(), Qt::LeftButton, {}, QPoint(160, 150));
        const QPointF after = map->pointForCoordinate(kStore);
        QVERIFY(std::abs(after.x() - before.x() - 60) < 0.01);
        QVERIFY(std::abs(after.y() - before.y() - 50) < 0.01);

        // The wheel keeps the place under the pointer where it is.
        const QPointF pointer(80, 300);
        const LatLon under = map->coordinateForPoint(pointer);
        // An angle delta of 120, one wheel notch, zooms in one level, from 13 to 14.
        QWheelEvent wheel(pointer, map->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(map.get(), &wheel);
        QCOMPARE(map->zoomLevel(), 14.0);
        const QPointF same = map->pointForCoordinate(under);
        QVERIFY(std::abs(same.x() - pointer.x()) < 0.01 && std::abs(same.y() - pointer.y()) < 0.01);

        // A double tap zooms in one more level, to 15.
        QTest::mouseDClick(map.get(), Qt::LeftButton, {}, QPoint(200, 200));
        QCOMPARE(map->zoomLevel(), 15.0);
        QCOMPARE(map->zoomOutButton()->accessibleName(), u"<mapZoomOut>"_qs);
        QCOMPARE(map->zoomInButton()->accessibleName(), u"<mapZoomIn>"_qs);
        // Two zoom-outs from 15 give 13; ten zoom-ins are then held at MaxZoom.
        QTest::mouseClick(map->zoomOutButton(), Qt::LeftButton);
        QTest::mouseClick(map->zoomOutButton(), Qt::LeftButton);
        QCOMPARE(map->zoomLevel(), 13.0);
        for (int i = 0; i < 10; ++i)
            QTest::mouseClick(map->zoomInButton(), Qt::LeftButton);
        QCOMPARE(map->zoomLevel(), MapView::MaxZoom);
        // Tiles follow the drawing level.
        QTRY_COMPARE(map->drawnTileCount(), int(map->visibleTiles().size()));
        // The last request is at level 19, so the tiles fetched follow the zoom level.
        QVERIFY(server->last().rawPath().startsWith("/tiles/19/"));
    }

    // A drag that starts on a pin pans the map and selects nothing.
    void dragFromAPinPans()
    {
        auto map = openMap(tileTemplate());
        const int index = map->addAnnotation({kStore, u"Bund Noodle House"_qs, QString()});
        PinView *pin = map->viewForAnnotation(index);
        const QPointF before = map->pointForCoordinate(kStore);
        const QPoint head(PinView::Width / 2, PinView::Width / 2);
        const QPoint start = pin->mapTo(map.get(), head);
        // The press lands on the pin but the moves go to the map; the pan covers (70, 40) and
        // nothing is selected.
        QTest::mousePress(pin, Qt::LeftButton, {}, head);
        QTest::mouseMove(map.get(), start + QPoint(30, 20));
        QTest::mouseMove(map.get(), start + QPoint(70, 40));
        QTest::mouseRelease(map.get(), Qt::LeftButton, {}, start + QPoint(70, 40));
        const QPointF after = map->pointForCoordinate(kStore);
        QVERIFY(std::abs(after.x() - before.x() - 70) < 0.01 && std::abs(after.y() - before.y() - 40) < 0.01);
        QCOMPARE(map->selectedAnnotation(), -1);
        // The pin follows the pan, with its bottom on the moved point.
        QCOMPARE(pin->geometry().bottom() + 1, after.toPoint().y());
    }

    // With the focus, the arrows pan by a quarter of the view, + and - zoom
    // about its centre, Return opens the bubbles in turn, Escape closes it.
    void keyboard()
    {
        auto map = openMap(tileTemplate());
        QCOMPARE(map->focusPolicy(), Qt::StrongFocus);
        const int index = map->addAnnotation({kStore, u"Bund Noodle House"_qs, QString()});
        const QPointF before = map->pointForCoordinate(kStore);
        // Left moves the content right by a quarter of the width, and Down moves it up by a
        // quarter of the height, which is why the y change is negative.
        QTest::keyClick(map.get(), Qt::Key_Left);
        QTest::keyClick(map.get(), Qt::Key_Down);
        const QPointF after = map->pointForCoordinate(kStore);
        QVERIFY(std::abs(after.x() - before.x() - map->width() / 4.0) < 0.01);
        QVERIFY(std::abs(after.y() - before.y() + map->height() / 4.0) < 0.01);

        const LatLon centre = map->centerCoordinate();
        const double zoom = map->zoomLevel();
        // Plus zooms in one level, and two presses of Minus end one level below the start; the
        // centre coordinate does not change.
        QTest::keyClick(map.get(), Qt::Key_Plus);
        QCOMPARE(map->zoomLevel(), zoom + 1);
        QTest::keyClick(map.get(), Qt::Key_Minus);
        QTest::keyClick(map.get(), Qt::Key_Minus);
        QCOMPARE(map->zoomLevel(), zoom - 1);
        QVERIFY(std::abs(map->centerCoordinate().lat - centre.lat) < 1e-9);
        QVERIFY(std::abs(map->centerCoordinate().lon - centre.lon) < 1e-9);

        const int other = map->addAnnotation({{31.2300, 121.4800}, u"Jade Dumpling Hall"_qs, QString()});
        // Return selects the annotations in index order and wraps, so the third press selects the
        // first one again.
        QTest::keyClick(map.get(), Qt::Key_Return);
        QCOMPARE(map->selectedAnnotation(), index);
        QTest::keyClick(map.get(), Qt::Key_Return);
        QCOMPARE(map->selectedAnnotation(), other);
        QCOMPARE(map->callout()->titleLabel()->text(), u"Jade Dumpling Hall"_qs);
        QTest::keyClick(map.get(), Qt::Key_Return);
        QCOMPARE(map->selectedAnnotation(), index);
        // Escape deselects and hides the bubble.
        QTest::keyClick(map.get(), Qt::Key_Escape);
        QCOMPARE(map->selectedAnnotation(), -1);
        QVERIFY(!map->callout()->isVisible());
    }

    // With animations on, the buttons and the wheel zoom by gliding; a
    // second step during the glide adds to it, about the same point.
    void zoomGlides()
    {
        auto map = openMap(tileTemplate());
        Animations::setEnabled(true);
        // The guard turns animations off again even when a check fails and leaves the test early.
        const auto animationsOff = qScopeGuard([] { Animations::setEnabled(false); });
        const double zoom = map->zoomLevel();
        const LatLon centre = map->centerCoordinate();
        QSignalSpy moved(map.get(), &MapView::regionChanged);
        QTest::mouseClick(map->zoomInButton(), Qt::LeftButton);
        // Right after the click the glide has only begun, so the zoom is still below the target.
        QVERIFY(map->zoomLevel() < zoom + 1);
        // A second click during the glide raises the target to two levels above the start.
        QTest::mouseClick(map->zoomInButton(), Qt::LeftButton);
        QTRY_COMPARE(map->zoomLevel(), zoom + 2);
        // More than two regionChanged signals show that the zoom passed through steps between the
        // start and the end.
        QVERIFY(moved.size() > 2);
        QVERIFY(std::abs(map->centerCoordinate().lat - centre.lat) < 1e-9);
        QVERIFY(std::abs(map->centerCoordinate().lon - centre.lon) < 1e-9);

        const QPointF pointer(80, 300);
        const LatLon under = map->coordinateForPoint(pointer);
        // An angle delta of -120, one notch out, makes the target one level below the current zoom
        // + 2.
        QWheelEvent wheel(pointer, map->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(map.get(), &wheel);
        QTRY_COMPARE(map->zoomLevel(), zoom + 1);
        const QPointF same = map->pointForCoordinate(under);
        QVERIFY(std::abs(same.x() - pointer.x()) < 0.01 && std::abs(same.y() - pointer.y()) < 0.01);
    }

    // Across the antimeridian the map goes on, and asks for wrapped tiles.
    void panAcrossTheAntimeridian()
    {
        auto map = openMap(tileTemplate());
        // Centred just west of the antimeridian at zoom 10; the pin at -179.99 is just east of it,
        // so it is drawn right of the centre, past x = 160 on the 320-wide map.
        map->setCenter({-17.7, 179.999}, 10);
        const LatLon fiji{-17.7, -179.99};
        const int index = map->addAnnotation({fiji, u"East of the line"_qs, QString()});
        QVERIFY(map->pointForCoordinate(fiji).x() > 160);
        // Moving the content 200 px left carries the centre east across the line, to a longitude
        // below -179.
        map->panBy(QPointF(-200, 0));
        QVERIFY(map->centerCoordinate().lon < -179.0);
        QVERIFY(std::abs(map->viewForAnnotation(index)->x() + PinView::Width / 2 - map->pointForCoordinate(fiji).x()) < 1);
        for (const TileMath::TileId &tile : map->visibleTiles())
            QVERIFY(tile.x >= 0 && tile.x < 1024);
        QTRY_COMPARE(map->tileSource()->pendingCount(), 0);
        for (const RecordedRequest &request : server->requests())
            QVERIFY2(!request.rawPath().contains('-'), request.rawPath().constData());
    }

    void regionFitsTheSpan()
    {
        auto map = openMap(tileTemplate());
        // A 0.05 degree span centred on the store.
        map->setRegion(kStore, 0.05, 0.05, true);
        QCOMPARE(map->centerCoordinate().lat, kStore.lat);
        QVERIFY(std::abs(map->centerCoordinate().lon - kStore.lon) < 1e-9);
        // The 0.05 degrees of longitude around the centre span the whole 320 px width of the map.
        const double width = map->pointForCoordinate({kStore.lat, kStore.lon + 0.025}).x()
            - map->pointForCoordinate({kStore.lat, kStore.lon - 0.025}).x();
        QVERIFY(std::abs(width - 320) < 0.01);
    }
};

// The map is a widget, so this uses the GUI application main.
QTEST_MAIN(TestMapView)
#include "tst_mapview.moc"
