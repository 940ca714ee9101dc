#pragma once

#include <QHashFunctions>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

// Web Mercator arithmetic of square 256-pixel map tiles. A "world pixel" is
// a point of the whole map drawn at a zoom: (0, 0) is 180° W at the top
// latitude, the map is 256 * 2^zoom pixels wide and high. Zooms may be
// fractional (between two tile levels); tile levels are whole.
namespace TileMath {

constexpr int TileSize = 256;
// The top and bottom of the square map: latitudes beyond are drawn there.
constexpr double MaxLatitude = 85.05112877980659;
constexpr int MinLevel = 0;
constexpr int MaxLevel = 19;

struct LatLon
{
    double lat = 0;
    double lon = 0;
};

struct TileId
{
    int z = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const TileId &, const TileId &) = default;
};

inline size_t qHash(const TileId &tile, size_t seed = 0)
{
    return ::qHashMulti(seed, tile.z, tile.x, tile.y);
}

double worldSize(double zoom);
// Latitudes are clamped to the map's edge; longitudes are taken modulo 360°.
QPointF worldPixel(const LatLon &place, double zoom);
// x is taken modulo the world's width (the antimeridian wraps), y clamped
// to the map.
LatLon coordinate(const QPointF &pixel, double zoom);

// The tile holding a place at a level.
TileId tileAt(const LatLon &place, int level);
// The same tile with x brought into 0 .. 2^z - 1 (a map panned across the
// antimeridian asks for tile -1 = the last one); nothing for y off the map
// or a level out of range.
std::optional<TileId> wrapped(const TileId &tile);
// The tiles (x not wrapped) covering a rectangle of world pixels at a level.
QList<TileId> tilesCovering(const QRectF &worldRect, int level);

// The largest zoom at which a span of degrees around a centre fits a view
// of that many pixels, within [MinLevel, MaxLevel].
double zoomForSpan(const LatLon &centre, double spanLat, double spanLon, const QSizeF &view);

// A tile address template such as "https://host/tiles/{z}/{x}/{y}.png".
// Valid only when it is an http or https address with a host and holds each
// of {z}, {x} and {y} exactly once; nothing else is ever requested.
class UrlTemplate
{
public:
    UrlTemplate() = default;
    explicit UrlTemplate(const QString &text);
    bool isValid() const { return m_valid; }
    QUrl url(const TileId &tile) const;

private:
    QString m_text;
    bool m_valid = false;
};

} // namespace TileMath
