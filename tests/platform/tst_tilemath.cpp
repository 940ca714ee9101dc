// The map's arithmetic without pixels: places <-> world pixels and tiles,
// the span a zoom shows, tile address templates, and the glide after a drag.
#include "KineticPan.h"
#include "TileMath.h"

#include <QTest>

#include <cmath>

using namespace TileMath;

class TestTileMath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void worldPixels_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("pixel");
        QTest::newRow("centre of the map") << 0.0 << 0.0 << 0.0 << QPointF(128, 128);
        QTest::newRow("north-west corner") << MaxLatitude << -180.0 << 1.0 << QPointF(0, 0);
        // tan(lat) + sec(lat) = e^(pi/2): a quarter of the way down.
        QTest::newRow("quarter down") << 66.51326044311186 << -90.0 << 0.0 << QPointF(64, 64);
        QTest::newRow("south-east at zoom 2") << -66.51326044311186 << 90.0 << 2.0 << QPointF(768, 768);
        QTest::newRow("north pole clamps") << 90.0 << 0.0 << 3.0 << QPointF(1024, 0);
        QTest::newRow("south pole clamps") << -90.0 << 0.0 << 3.0 << QPointF(1024, 2048);
        QTest::newRow("beyond the edge clamps") << 89.0 << 0.0 << 1.0 << QPointF(256, 0);
        QTest::newRow("180 east is 180 west") << 0.0 << 180.0 << 1.0 << QPointF(0, 256);
        QTest::newRow("190 east is 170 west") << 0.0 << 190.0 << 0.0 << QPointF(256.0 * 10 / 360, 128);
        QTest::newRow("540 west wraps") << 0.0 << -540.0 << 0.0 << QPointF(0, 128);
        QTest::newRow("fractional zoom") << 0.0 << 90.0 << 0.5 << QPointF(0.75 * 256 * std::sqrt(2.0), 128 * std::sqrt(2.0));
    }
    void worldPixels()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(double, zoom);
        QFETCH(QPointF, pixel);
        const QPointF got = worldPixel({lat, lon}, zoom);
        QVERIFY2(std::abs(got.x() - pixel.x()) < 1e-6 && std::abs(got.y() - pixel.y()) < 1e-6,
                 qPrintable(u"(%1, %2)"_qs.arg(got.x(), 0, 'f', 9).arg(got.y(), 0, 'f', 9)));
    }

    // Back and forth at several zooms, down to a few centimetres.
    void roundTrips_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("zoom");
        QTest::newRow("Shanghai z3") << 31.2304 << 121.4737 << 3.0;
        QTest::newRow("Shanghai z13.4") << 31.2304 << 121.4737 << 13.4;
        QTest::newRow("Shanghai z19") << 31.2304 << 121.4737 << 19.0;
        QTest::newRow("Sydney z17") << -33.8688 << 151.2093 << 17.0;
        QTest::newRow("near the antimeridian z12") << -17.7134 << 179.9999 << 12.0;
        QTest::newRow("near the antimeridian west z12") << 64.8378 << -179.9999 << 12.0;
        QTest::newRow("near the top z8") << 85.0 << -3.5 << 8.0;
    }
    void roundTrips()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(double, zoom);
        const LatLon back = coordinate(worldPixel({lat, lon}, zoom), zoom);
        QVERIFY(std::abs(back.lat - lat) < 1e-9);
        QVERIFY(std::abs(back.lon - lon) < 1e-9);
    }

    void pixelsBeyondTheMap()
    {
        // Left of the map is the far east; above it is the top edge.
        const LatLon west = coordinate(QPointF(-64, 128), 0);
        QVERIFY(std::abs(west.lon - 90.0) < 1e-9);
        QVERIFY(std::abs(west.lat) < 1e-9);
        QVERIFY(std::abs(coordinate(QPointF(300, -500), 0).lat - MaxLatitude) < 1e-9);
        QVERIFY(std::abs(coordinate(QPointF(300, 5000), 0).lat + MaxLatitude) < 1e-9);
    }

    void tiles()
    {
        QCOMPARE(tileAt({0, 0}, 1), (TileId{1, 1, 1}));
        QCOMPARE(tileAt({MaxLatitude, -180}, 5), (TileId{5, 0, 0}));
        // The south-east corner belongs to the last tile, not to one past it.
        QCOMPARE(tileAt({-90, 179.9999999}, 4), (TileId{4, 15, 15}));
        // Shanghai's People's Square at 12 and 17 (the level-17 tile lies inside the level-12 one).
        const TileId twelve = tileAt({31.2304, 121.4737}, 12);
        const TileId seventeen = tileAt({31.2304, 121.4737}, 17);
        QCOMPARE(twelve, (TileId{12, 3430, 1673}));
        QCOMPARE((TileId{12, seventeen.x >> 5, seventeen.y >> 5}), twelve);

        QCOMPARE(wrapped({2, -1, 0}), (TileId{2, 3, 0}));
        QCOMPARE(wrapped({2, 4, 3}), (TileId{2, 0, 3}));
        QCOMPARE(wrapped({2, -9, 1}), (TileId{2, 3, 1}));
        QVERIFY(!wrapped({2, 0, -1}));
        QVERIFY(!wrapped({2, 0, 4}));
        QVERIFY(!wrapped({MaxLevel + 1, 0, 0}));
        QVERIFY(!wrapped({-1, 0, 0}));
    }

    void tilesAcrossTheAntimeridianAndPoles()
    {
        // A view centred on 180° at level 2, reaching above the map's top.
        const QList<TileId> covering = tilesCovering(QRectF(-200, -100, 400, 300), 2);
        QCOMPARE(covering.size(), 2);
        QList<TileId> fetched;
        for (const TileId &tile : covering)
            fetched << *wrapped(tile);
        QVERIFY(fetched.contains((TileId{2, 3, 0})));
        QVERIFY(fetched.contains((TileId{2, 0, 0})));
        QVERIFY(tilesCovering(QRectF(0, 0, 0, 10), 3).isEmpty());
    }

    // The zoom for a span makes that span fit the view, tight on one side.
    void zoomForASpan_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("span");
        QTest::addColumn<QSizeF>("view");
        QTest::newRow("a store's map") << 31.2304 << 0.05 << QSizeF(320, 460);
        QTest::newRow("wide view") << 31.2304 << 0.05 << QSizeF(800, 200);
        QTest::newRow("near the top") << 80.0 << 0.05 << QSizeF(320, 460);
        QTest::newRow("the equator, 10 degrees") << 0.0 << 10.0 << QSizeF(300, 300);
    }
    void zoomForASpan()
    {
        QFETCH(double, lat);
        QFETCH(double, span);
        QFETCH(QSizeF, view);
        const double zoom = zoomForSpan({lat, 121.0}, span, span, view);
        const QPointF a = worldPixel({lat + span / 2, 121.0 - span / 2}, zoom);
        const QPointF b = worldPixel({lat - span / 2, 121.0 + span / 2}, zoom);
        const double width = b.x() - a.x();
        const double height = b.y() - a.y();
        QVERIFY(width <= view.width() + 1e-6 && height <= view.height() + 1e-6);
        QVERIFY(std::abs(width - view.width()) < 1e-6 || std::abs(height - view.height()) < 1e-6);
        QCOMPARE(zoomForSpan({0, 0}, 1e-9, 1e-9, QSizeF(320, 460)), double(MaxLevel));
        QCOMPARE(zoomForSpan({0, 0}, 170, 360, QSizeF(10, 10)), double(MinLevel));
    }

    void urlTemplates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url"); // of tile (3, 5, 2); empty when refused
        QTest::newRow("plain") << u"http://127.0.0.1:18081/tiles/{z}/{x}/{y}.png"_qs
                               << u"http://127.0.0.1:18081/tiles/3/5/2.png"_qs;
        QTest::newRow("https, other order, spaces around") << u"  https://t.example/{x}-{y}@{z}  "_qs
                                                           << u"https://t.example/5-2@3"_qs;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("no y") << u"http://h/{z}/{x}.png"_qs << QString();
        QTest::newRow("z twice") << u"http://h/{z}/{z}/{x}/{y}.png"_qs << QString();
        QTest::newRow("unknown placeholder") << u"http://h/{s}/{z}/{x}/{y}.png"_qs << QString();
        QTest::newRow("unbalanced brace") << u"http://h/{z}/{x}/{y}}.png"_qs << QString();
        QTest::newRow("not an address") << u"tiles {z} {x} {y}"_qs << QString();
        QTest::newRow("local file") << u"file:///tmp/{z}/{x}/{y}.png"_qs << QString();
        QTest::newRow("other scheme") << u"ftp://h/{z}/{x}/{y}.png"_qs << QString();
        QTest::newRow("no host") << u"http:///{z}/{x}/{y}.png"_qs << QString();
        QTest::newRow("space in host") << u"http://a b/{z}/{x}/{y}.png"_qs << QString();
    }
    void urlTemplates()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        const UrlTemplate tiles(text);
        QCOMPARE(tiles.isValid(), !url.isEmpty());
        QCOMPARE(tiles.url({3, 5, 2}).toString(), url);
    }

    void glideAfterAFling()
    {
        KineticPan pan;
        pan.press(QPointF(0, 0), 1000);
        for (int i = 1; i <= 5; ++i)
            pan.move(QPointF(20.0 * i, 0), 1000 + 10 * i);
        pan.release(1055);
        QVERIFY(pan.isGliding());
        QCOMPARE(pan.velocity(), QPointF(2000, 0));
        double travelled = 0;
        double lastStep = 1e9;
        int frames = 0;
        while (pan.isGliding() && frames < 10000) {
            const QPointF step = pan.step(16);
            QVERIFY(step.x() > 0 && step.y() == 0);
            QVERIFY(step.x() <= lastStep);
            lastStep = step.x();
            travelled += step.x();
            ++frames;
        }
        // It slows to a stop within seconds, just short of v / ln(1 / (1 - friction)).
        QVERIFY(!pan.isGliding());
        QVERIFY(frames < 300);
        const double limit = 2000 / std::log(1 / (1 - KineticPan::FrictionPerSecond));
        QVERIFY(travelled > 0.9 * limit && travelled < limit);
        QCOMPARE(pan.step(16), QPointF());
    }

    void noGlide_data()
    {
        QTest::addColumn<qint64>("releaseMs");
        QTest::addColumn<int>("moves");
        QTest::newRow("finger rested before lifting") << qint64(1300) << 5;
        QTest::newRow("a press without a move") << qint64(1010) << 0;
    }
    void noGlide()
    {
        QFETCH(qint64, releaseMs);
        QFETCH(int, moves);
        KineticPan pan;
        pan.press(QPointF(0, 0), 1000);
        for (int i = 1; i <= moves; ++i)
            pan.move(QPointF(0, 20.0 * i), 1000 + 10 * i);
        pan.release(releaseMs);
        QVERIFY(!pan.isGliding());
        QCOMPARE(pan.step(16), QPointF());
    }

    void flingSpeedIsCapped()
    {
        KineticPan pan;
        pan.press(QPointF(0, 0), 0);
        pan.move(QPointF(0, 5000), 1);
        pan.release(1);
        QVERIFY(std::abs(std::hypot(pan.velocity().x(), pan.velocity().y()) - KineticPan::MaxSpeed) < 1e-6);
    }
};

QTEST_APPLESS_MAIN(TestTileMath)
#include "tst_tilemath.moc"
