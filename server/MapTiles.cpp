// Map tiles of the demo area: GET tiles/{z}/{x}/{y}.png from an MBTiles
// file (SQLite), read-only. Tiles the file does not hold answer 404.
#include "Http.h"

#include <sqlite3.h>

#include <charconv>
#include <iostream>
#include <mutex>

namespace {

// A tile bigger than this is not one of ours: the file was tampered with.
constexpr std::size_t kMaxTileBytes = 512 * 1024;
constexpr int kMaxLevel = 22;

class TileFile
{
public:
    explicit TileFile(const std::string &path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(m_db,
                                  "SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ?"
                                  " AND tile_row = ?",
                                  -1, &m_select, nullptr)
                != SQLITE_OK) {
            std::cerr << "no map tiles: cannot read " << path << ": " << sqlite3_errmsg(m_db) << '\n';
            close();
        }
    }
    ~TileFile() { close(); }
    TileFile(const TileFile &) = delete;
    TileFile &operator=(const TileFile &) = delete;

    // The picture of a tile (rows counted from the north), or nothing.
    std::optional<std::string> tile(int z, std::int64_t x, std::int64_t y)
    {
        std::lock_guard lock(m_mutex);
        if (!m_select)
            return std::nullopt;
        sqlite3_reset(m_select);
        sqlite3_bind_int(m_select, 1, z);
        sqlite3_bind_int64(m_select, 2, x);
        sqlite3_bind_int64(m_select, 3, (std::int64_t(1) << z) - 1 - y);
        const int step = sqlite3_step(m_select);
        if (step == SQLITE_DONE)
            return std::nullopt;
        if (step != SQLITE_ROW)
            throw HttpError{500, std::string("map tiles: ") + sqlite3_errmsg(m_db)};
        const int size = sqlite3_column_bytes(m_select, 0);
        if (size < 0 || std::size_t(size) > kMaxTileBytes)
            throw HttpError{500, "map tile over the size limit"};
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_select, 0));
        return std::string(data ? data : "", std::size_t(size));
    }

private:
    void close()
    {
        sqlite3_finalize(m_select);
        m_select = nullptr;
        sqlite3_close(m_db);
        m_db = nullptr;
    }

    std::mutex m_mutex;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_select = nullptr;
};

// A path number: decimal digits only, within [0, limit).
std::optional<std::int64_t> tileNumber(const std::string &text, std::int64_t limit)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value >= limit)
        return std::nullopt;
    return value;
}

} // namespace

void installMapTiles(Http::Router &router, const std::string &tilesFile)
{
    auto tiles = std::make_shared<TileFile>(tilesFile);
    router.get(R"(/tiles/(\d{1,2})/(\d{1,8})/(\d{1,8})\.png)", [tiles](const Http::Request &req, Http::Response &res) {
        Http::answer(res, [&] {
            const auto z = tileNumber(req.matches[1], kMaxLevel + 1);
            const std::int64_t count = z ? std::int64_t(1) << *z : 0;
            const auto x = tileNumber(req.matches[2], count);
            const auto y = tileNumber(req.matches[3], count);
            const auto picture = z && x && y ? tiles->tile(int(*z), *x, *y) : std::nullopt;
            if (!picture)
                throw HttpError{404, "no map tile here"};
            // Tiles do not change while the services run: the phone may keep them.
            res.setHeader("Cache-Control", "public, max-age=86400");
            res.setContent(*picture, "image/png");
        });
    });
}
