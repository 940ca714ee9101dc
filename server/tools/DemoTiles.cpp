// Draws the services' map tiles of the demo area into an MBTiles file:
//   loyalty-demo-tiles OUT.mbtiles
// Levels 12 to 17 over the area of the demo stores, from the made-up map of
// server/demo/map.json. Identical tiles (plain land, open water) are stored
// once. The file is written beside OUT and renamed over it when complete.
#include "DemoMap.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

// Runs one or more SQL statements. On failure it prints SQLite's message, or a generic one when
// none came back, frees it and returns false, so callers can chain the result into their ok flag.
bool exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "loyalty-demo-tiles: %s\n", message ? message : "SQLite failure");
    sqlite3_free(message);
    return false;
}

// Builds the whole tile file in one transaction: the schema and metadata first, then each tile of
// map.tiles(level) rendered to PNG, level by level. A failed step turns ok false, and the &&
// chains skip the later steps and the commit. false goes back to main, which removes the file.
bool write(const QString &path)
{
    const DemoMap &map = DemoMap::builtIn();
    if (map.isEmpty()) {
        std::fprintf(stderr, "loyalty-demo-tiles: the built-in map does not read\n");
        return false;
    }
    // A leftover file would already hold these tables, and the CREATE TABLE statements below would
    // then fail.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "loyalty-demo-tiles: cannot create %s\n", qPrintable(path));
        // sqlite3_open can hand back a connection even when it fails, so the connection is closed
        // here too.
        sqlite3_close(db);
        return false;
    }
    // The tiles view gives readers a single table of level, column, row and picture, while each
    // distinct picture is stored only once in images.
    bool ok = exec(db, "PRAGMA journal_mode = OFF; BEGIN;"
                       "CREATE TABLE metadata (name TEXT PRIMARY KEY, value TEXT);"
                       "CREATE TABLE images (tile_id INTEGER PRIMARY KEY, tile_data BLOB NOT NULL);"
                       "CREATE TABLE map (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_id INTEGER,"
                       " PRIMARY KEY (zoom_level, tile_column, tile_row));"
                       "CREATE VIEW tiles AS SELECT map.zoom_level, map.tile_column, map.tile_row, images.tile_data"
                       " FROM map JOIN images ON images.tile_id = map.tile_id;"
                       "INSERT INTO metadata VALUES ('name', 'Demo area'), ('format', 'png'),"
                       " ('minzoom', '12'), ('maxzoom', '17'), ('type', 'baselayer'),"
                       " ('attribution', 'Map: demo data of the merchant group');");
    sqlite3_stmt *image = nullptr;
    sqlite3_stmt *place = nullptr;
    // Both statements are prepared once and reused for every tile through reset.
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO images (tile_id, tile_data) VALUES (?, ?)", -1, &image, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "INSERT INTO map VALUES (?, ?, ?, ?)", -1, &place, nullptr) == SQLITE_OK;
    QHash<QByteArray, qint64> stored; // digest of a picture -> its id
    int count = 0;
    qint64 bytes = 0;
    for (int level = DemoMap::MinLevel; ok && level <= DemoMap::MaxLevel; ++level) {
        for (const TileMath::TileId &tile : map.tiles(level)) {
            const QByteArray png = DemoMap::png(map.render(tile));
            const QByteArray digest = QCryptographicHash::hash(png, QCryptographicHash::Sha256);
            // Ids start at 1, so a 0 from value() means the picture is new.
            qint64 id = stored.value(digest, 0);
            if (id == 0) {
                // Ids follow first appearance: the first distinct picture gets 1 and the next gets
                // 2, because the hash grows by one with each new picture.
                id = stored.size() + 1;
                stored.insert(digest, id);
                bytes += png.size();
                sqlite3_bind_int64(image, 1, id);
                // SQLITE_TRANSIENT makes SQLite copy the bytes, because png is destroyed at the
                // end of this iteration.
                sqlite3_bind_blob(image, 2, png.constData(), int(png.size()), SQLITE_TRANSIENT);
                ok = ok && sqlite3_step(image) == SQLITE_DONE;
                sqlite3_reset(image);
            }
            // MBTiles count rows from the south.
            sqlite3_bind_int(place, 1, tile.z);
            sqlite3_bind_int(place, 2, tile.x);
            // Example: level 12 has 4096 rows, so the northmost row y = 0 is stored as 4095.
            sqlite3_bind_int(place, 3, (1 << tile.z) - 1 - tile.y);
            sqlite3_bind_int64(place, 4, id);
            ok = ok && sqlite3_step(place) == SQLITE_DONE;
            sqlite3_reset(place);
            // count includes repeated pictures; stored.size() gives the distinct ones for the
            // report.
            ++count;
        }
    }
    // The statements are finalized before the close, because an open statement keeps the
    // connection from closing.
    sqlite3_finalize(image);
    sqlite3_finalize(place);
    ok = ok && exec(db, "COMMIT;");
    sqlite3_close(db);
    if (ok)
        std::printf("loyalty-demo-tiles: %d tiles (%lld distinct, %lld KiB of pictures)\n", count,
                    static_cast<long long>(stored.size()), static_cast<long long>(bytes / 1024));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: loyalty-demo-tiles OUT.mbtiles\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString partial = out + u".partial"_qs;
    if (!write(partial)) {
        QFile::remove(partial);
        return 1;
    }
    // QFile::rename does not replace an existing file, so the old OUT is removed first.
    QFile::remove(out);
    return QFile::rename(partial, out) ? 0 : 1;
}
