// The demo map tiles of loyalty-server: the stores' area at levels 12 to 17
// from the tiles drawn at build time, 404 outside it and for malformed
// addresses, and a tile file that is missing or holds an oversized tile.
#include "ServiceFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cmath>

namespace {

// A tile address in the usual web map grid: level z, column x counted from the west edge and row y
// counted from the north edge, with 2^z columns and 2^z rows at each level.
struct Tile
{
    int z;
    qint64 x;
    qint64 y;
};

// Converts a point to the tile that holds it, using the Web Mercator tile formula. The casts
// truncate, which for the positive values used here equals the floor. For store 1 at level 13, n
// is 8192, x is 301.52224 / 360 × 8192 ≈ 6861.3 → 6861, and y comes to about 3347.05 → 3347. That
// is the tile the hand-written addresses below use.
Tile tileAt(double lat, double lon, int z)
{
    const double n = std::exp2(z);
    const double rad = lat * M_PI / 180.0;
    return {z, qint64((lon + 180.0) / 360.0 * n), qint64((1.0 - std::asinh(std::tan(rad)) / M_PI) / 2.0 * n)};
}

// The relative address the fixture requests, for example tiles/13/6861/3347.png for store 1 at
// level 13.
QString path(const Tile &tile)
{
    return QStringLiteral("tiles/%1/%2/%3.png").arg(tile.z).arg(tile.x).arg(tile.y);
}

// A PNG picture of 256 x 256 pixels, read from its header.
bool isTilePng(const QByteArray &body)
{
    // Reads four bytes as one big-endian number. Each byte goes through quint8 first, so a byte of
    // 0x80 or more is not sign-extended into the high bits.
    const auto bigEndian = [&](int at) {
        return (quint32(quint8(body[at])) << 24) | (quint32(quint8(body[at + 1])) << 16)
            | (quint32(quint8(body[at + 2])) << 8) | quint32(quint8(body[at + 3]));
    };
    // The size test keeps the reads of bytes 16 to 23 inside the body. After the eight-byte
    // signature come the chunk length, then the IHDR name at offset 12, the width at 16 and the
    // height at 20.
    return body.size() > 24 && body.startsWith("\x89PNG\r\n\x1a\n") && body.mid(12, 4) == "IHDR"
        && bigEndian(16) == 256 && bigEndian(20) == 256;
}

} // namespace

class TestMapTiles : public QObject
{
    Q_OBJECT

    ServiceFixture m_server;

private Q_SLOTS:
    // Every slot except the last two uses this one server, which is started once for the whole
    // class.
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.error())); }

    // Around the first store (31.233393, 121.52224) and an outlying one
    // (store 24, 31.135069, 121.611634), at every level served.
    void storesAreaAtEveryLevel_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<int>("z");
        // Two rows per level, twelve in all, so both a central store and an outlying one are
        // checked at every level from 12 through 17.
        for (int z = 12; z <= 17; ++z) {
            QTest::addRow("store 1, level %d", z) << 31.233393 << 121.52224 << z;
            QTest::addRow("store 24, level %d", z) << 31.135069 << 121.611634 << z;
        }
    }
    void storesAreaAtEveryLevel()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(int, z);
        // The status and the body are checked separately, so a 200 whose body is not a 256 × 256
        // PNG still fails.
        const ServiceFixture::Reply reply = m_server.get(m_server.cataloguePort(), path(tileAt(lat, lon, z)));
        QCOMPARE(reply.status, 200);
        QVERIFY(isTilePng(reply.body));
    }

    void outsideTheAreaOrMalformed_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("Sydney") << path(tileAt(-33.8688, 151.2093, 13));
        // Levels 11 and 18 use store 1's own point, so only the level puts these tiles outside
        // what is served.
        QTest::newRow("level 11") << path(tileAt(31.233393, 121.52224, 11));
        QTest::newRow("level 18") << path(tileAt(31.233393, 121.52224, 18));
        // A point inside the region but away from every store is refused at level 17. At the
        // deepest level, the area covers the stores' surroundings rather than the whole region.
        QTest::newRow("level 17 in the area, far from any store") << path(tileAt(31.385, 121.41, 17));
        // Level 13 has 8192 columns, numbered 0 to 8191, so 8192 is one past the last.
        QTest::newRow("x past the level's last") << QStringLiteral("tiles/13/8192/3347.png");
        QTest::newRow("huge x") << QStringLiteral("tiles/13/99999999/3347.png");
        // Twelve digits whose value is 6861, store 1's column, so only the length of the number
        // makes this address malformed.
        QTest::newRow("too many digits") << QStringLiteral("tiles/13/000000006861/3347.png");
        QTest::newRow("negative") << QStringLiteral("tiles/13/-1/3347.png");
        QTest::newRow("level 99") << QStringLiteral("tiles/99/6861/3347.png");
        QTest::newRow("letters") << QStringLiteral("tiles/13/abc/3347.png");
        QTest::newRow("other picture type") << QStringLiteral("tiles/13/6861/3347.jpg");
        QTest::newRow("no level") << QStringLiteral("tiles/6861/3347.png");
    }
    void outsideTheAreaOrMalformed()
    {
        QFETCH(QString, address);
        QCOMPARE(m_server.get(m_server.cataloguePort(), address).status, 404);
    }

    // The same in-area address answers 200 on the catalogue port and 404 on the loyalty port.
    void onlyOnTheCataloguePort()
    {
        const QString inside = path(tileAt(31.233393, 121.52224, 13));
        QCOMPARE(m_server.get(m_server.cataloguePort(), inside).status, 200);
        QCOMPARE(m_server.get(m_server.loyaltyPort(), inside).status, 404);
    }

    // No tile file: tiles answer 404, the services run on.
    void missingTileFile()
    {
        // The temporary directory is empty, so none.mbtiles does not exist when --tiles points the
        // server at it.
        QTemporaryDir dir;
        ServiceFixture server;
        QVERIFY2(server.start({QStringLiteral("--tiles"), dir.filePath(QStringLiteral("none.mbtiles"))}),
                 qPrintable(server.error()));
        QCOMPARE(server.get(server.cataloguePort(), path(tileAt(31.233393, 121.52224, 13))).status, 404);
        // A store lookup on the same server still answers 200, so a missing tile file disables
        // tiles only.
        QCOMPARE(server.catalogue(QStringLiteral("getStoreInfo"), QUrlQuery(QStringLiteral("storeID=1"))).status, 200);
    }

    // A tile file holding a tile over the size limit: a server failure, not the tile.
    void oversizedTileInTheFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("big.mbtiles"));
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        // Uses the MBTiles layout, whose tile_row counts from the south. At level 13 the row is
        // 8191 − 3347 = 4844, so both rows sit where address row 3347 is looked up. Column 6861
        // holds a 600000-byte zero blob and column 6862 holds four bytes.
        QCOMPARE(sqlite3_exec(db,
                              "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER,"
                              " tile_data BLOB);"
                              "INSERT INTO tiles VALUES (13, 6861, 4844, zeroblob(600000));"
                              "INSERT INTO tiles VALUES (13, 6862, 4844, x'89504e47');",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        ServiceFixture server;
        QVERIFY2(server.start({QStringLiteral("--tiles"), file}), qPrintable(server.error()));
        // The oversized tile is answered with 500, neither its bytes nor a 404.
        QCOMPARE(server.get(server.cataloguePort(), QStringLiteral("tiles/13/6861/3347.png")).status, 500);
        const ServiceFixture::Reply small = server.get(server.cataloguePort(), QStringLiteral("tiles/13/6862/3347.png"));
        QCOMPARE(small.status, 200);
        // The small tile comes back byte for byte even though it is only a PNG's first four bytes,
        // so the picture read from the file is not checked before it is served.
        QCOMPARE(small.body, QByteArray("\x89PNG"));
    }
};

QTEST_MAIN(TestMapTiles)
#include "tst_maptiles.moc"
