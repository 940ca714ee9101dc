/*
 * Converts between latitude/longitude and world pixels of the Web Mercator map, picks the tiles
 * that hold a place or cover a rectangle, finds the zoom that fits a span into a view, and builds
 * tile addresses from a template. worldSize sets the scale that every other function uses, and
 * coordinate inverts worldPixel. tilesCovering returns raw column numbers, so wrapped() normalises
 * each tile before it is requested. A UrlTemplate is checked once, when it is built, and its url()
 * returns an empty address whenever that check failed.
 */
#include "TileMath.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TileMath {

double worldSize(double zoom)
{
    // Each whole zoom step doubles the side: 256 pixels at zoom 0, 512 at zoom 1, and 256 * 2^1.5
    // ≈ 724 at zoom 1.5.
    return TileSize * std::exp2(zoom);
}

QPointF worldPixel(const LatLon &place, double zoom)
{
    const double size = worldSize(zoom);
    const double lat = std::clamp(place.lat, -MaxLatitude, MaxLatitude) * std::numbers::pi / 180.0;
    // Adding 180° puts 180° W at x 0. fmod keeps the sign of its operand, so a negative remainder
    // is lifted by 360: −190° gives fmod(−10, 360) = −10, then 350, which lands at the right edge
    // like 170° E.
    double lon = std::fmod(place.lon + 180.0, 360.0);
    if (lon < 0)
        lon += 360.0;
    const double x = lon / 360.0 * size;
    // Mercator y is measured from the top. Latitude 0 gives log(0 + 1) = 0, so y = size / 2, and
    // the clamp to MaxLatitude keeps the log finite.
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * size;
    return {x, y};
}

LatLon coordinate(const QPointF &pixel, double zoom)
{
    const double size = worldSize(zoom);
    double x = std::fmod(pixel.x(), size);
    if (x < 0)
        x += size;
    const double y = std::clamp(pixel.y(), 0.0, size);
    const double lon = x / size * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * y / size);
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {lat, lon};
}

TileId tileAt(const LatLon &place, int level)
{
    const QPointF pixel = worldPixel(place, level);
    const int last = (1 << level) - 1;
    // A place on the bottom edge gives y = size, which would divide to row 2^level; min keeps both
    // indices on the last column or row.
    return {level, std::min(last, int(pixel.x() / TileSize)), std::min(last, int(pixel.y() / TileSize))};
}

std::optional<TileId> wrapped(const TileId &tile)
{
    if (tile.z < MinLevel || tile.z > MaxLevel)
        return std::nullopt;
    const int count = 1 << tile.z;
    if (tile.y < 0 || tile.y >= count)
        return std::nullopt;
    // C++ % keeps the dividend's sign, so count is added before the second %. At z 2, x −1 gives
    // (−1 + 4) % 4 = 3 and x 5 gives 1.
    return TileId{tile.z, ((tile.x % count) + count) % count, tile.y};
}

QList<TileId> tilesCovering(const QRectF &worldRect, int level)
{
    QList<TileId> tiles;
    if (worldRect.isEmpty())
        return tiles;
    const int count = 1 << level;
    // Right and bottom edges are exclusive. At level 1 a rectangle from x 300 to 700 gives x0 = 1
    // and x1 = ceil(2.73) − 1 = 2, while a right edge of exactly 512 stops at column 1. Rows are
    // clamped to the map but columns are not.
    const int x0 = int(std::floor(worldRect.left() / TileSize));
    const int x1 = int(std::ceil(worldRect.right() / TileSize)) - 1;
    const int y0 = std::max(0, int(std::floor(worldRect.top() / TileSize)));
    const int y1 = std::min(count - 1, int(std::ceil(worldRect.bottom() / TileSize)) - 1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x)
            tiles.append({level, x, y});
    }
    return tiles;
}

double zoomForSpan(const LatLon &centre, double spanLat, double spanLon, const QSizeF &view)
{
    // Measured at level 0 and scaled: the span's extent doubles per level.
    const QPointF top = worldPixel({centre.lat + spanLat / 2, centre.lon}, 0);
    const QPointF bottom = worldPixel({centre.lat - spanLat / 2, centre.lon}, 0);
    const double height = std::abs(bottom.y() - top.y());
    const double width = std::abs(spanLon) / 360.0 * TileSize;
    // Starting at MaxLevel keeps that zoom when a span is zero or the view has no size. Otherwise
    // each axis gives log2(view pixels / span pixels at level 0). For example, 0.05° of longitude
    // is about 0.0356 px, so a 356 px wide view fits it at log2(10000) ≈ 13.3, and the smaller
    // axis wins.
    double zoom = MaxLevel;
    if (width > 0 && view.width() > 0)
        zoom = std::min(zoom, std::log2(view.width() / width));
    if (height > 0 && view.height() > 0)
        zoom = std::min(zoom, std::log2(view.height() / height));
    return std::clamp(zoom, double(MinLevel), double(MaxLevel));
}

UrlTemplate::UrlTemplate(const QString &text) : m_text(text.trimmed())
{
    const auto once = [this](const QString &mark) { return m_text.count(mark) == 1; };
    if (!once(u"{z}"_qs) || !once(u"{x}"_qs) || !once(u"{y}"_qs))
        return;
    // Any other brace is a mistake in the template, not part of an address.
    QString rest = m_text;
    rest.remove(u"{z}"_qs).remove(u"{x}"_qs).remove(u"{y}"_qs);
    if (rest.contains(u'{') || rest.contains(u'}'))
        return;
    // m_valid must already be true here, because url() returns an empty address while the template
    // is invalid.
    m_valid = true;
    const QUrl sample(url({0, 0, 0}));
    m_valid = sample.isValid() && (sample.scheme() == u"http"_qs || sample.scheme() == u"https"_qs)
        && !sample.host().isEmpty();
}

QUrl UrlTemplate::url(const TileId &tile) const
{
    if (!m_valid)
        return {};
    QString text = m_text;
    text.replace(u"{z}"_qs, QString::number(tile.z))
        .replace(u"{x}"_qs, QString::number(tile.x))
        .replace(u"{y}"_qs, QString::number(tile.y));
    // Strict mode leaves a malformed address invalid instead of repairing it.
    return QUrl(text, QUrl::StrictMode);
}

} // namespace TileMath
