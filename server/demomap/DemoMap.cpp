/*
 * Turns a JSON description of an area, with parks, side streets, rivers and avenues given as
 * longitude/latitude polylines, into square map tiles. builtIn reads the copy in the Qt resources
 * once and keeps it for the process. fromJson sorts the features by kind, so render, which paints
 * them in list order, layers parks first and avenues last. covers decides which tiles are drawn,
 * by the area's bounds and, from the detail level up, by nearness to a detail place. tiles lists
 * the covered tiles of one level, and png encodes a rendered image.
 */
#include "DemoMap.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QColor Land(0xF2, 0xEF, 0xE9);
const QColor Park(0xC8, 0xE6, 0xB0);
const QColor Water(0xA6, 0xCE, 0xE3);
const QColor Street(0xFF, 0xFF, 0xFF);
const QColor StreetCasing(0xDD, 0xD6, 0xCB);
const QColor Avenue(0xFC, 0xD2, 0x7A);
const QColor AvenueCasing(0xD2, 0xA0, 0x48);
// Street widths on the ground; render turns them into pixels using the tile's metres per pixel.
constexpr double MinorMetres = 14;
constexpr double MajorMetres = 32;
constexpr double EarthMetresPerPixelAtZero = 156543.03392; // at the equator, level 0

// The part of a segment inside a rectangle (Liang-Barsky), if any: a long
// street is stroked only where it crosses the tile.
std::optional<QLineF> clipped(const QLineF &line, const QRectF &rect)
{
    double t0 = 0;
    double t1 = 1;
    const double dx = line.dx();
    const double dy = line.dy();
    // p and q pair up per edge (left, right, top, bottom); a point at parameter t lies inside an
    // edge when t*p <= q.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {line.x1() - rect.left(), rect.right() - line.x1(), line.y1() - rect.top(),
                         rect.bottom() - line.y1()};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this edge lies wholly outside it when q is negative, and is
        // otherwise unaffected by it.
        if (p[i] == 0) {
            if (q[i] < 0)
                return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return std::nullopt;
    }
    // Example: (-10,5) to (10,5) against a 0..20 square gives t0 = 0.5 from the left edge, so the
    // kept piece runs from (0,5) to (10,5).
    return QLineF(line.pointAt(t0), line.pointAt(t1));
}

} // namespace

const DemoMap &DemoMap::builtIn()
{
    // Built once under C++ static initialisation; reading stops at 4 MiB, and a missing resource
    // leaves an empty map.
    static const DemoMap map = [] {
        QFile file(u":/demomap/map.json"_qs);
        return file.open(QIODevice::ReadOnly) ? fromJson(file.read(4 * 1024 * 1024)) : DemoMap();
    }();
    return map;
}

DemoMap DemoMap::fromJson(const QByteArray &json)
{
    DemoMap map;
    // Unparsable JSON gives an empty object, so every value below reads as zero and the area check
    // fails.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonObject area = root.value(u"area"_qs).toObject();
    // x is longitude and y is latitude, so the rect's top is the south edge and its bottom is the
    // north edge; isValid needs east > west and north > south, or the map comes back empty.
    map.m_area = QRectF(QPointF(area.value(u"west"_qs).toDouble(), area.value(u"south"_qs).toDouble()),
                        QPointF(area.value(u"east"_qs).toDouble(), area.value(u"north"_qs).toDouble()));
    if (!map.m_area.isValid())
        return {};
    const QJsonObject detail = root.value(u"detail"_qs).toObject();
    // The default MaxLevel + 1 makes covers ignore the detail places at every level.
    map.m_detailLevel = detail.value(u"fromLevel"_qs).toInt(MaxLevel + 1);
    map.m_detailRadiusKm = detail.value(u"radiusKm"_qs).toDouble();
    for (const QJsonValue &point : detail.value(u"points"_qs).toArray())
        map.m_detailPlaces << QPointF(point.toArray().at(0).toDouble(), point.toArray().at(1).toDouble());
    for (const QJsonValue &value : root.value(u"features"_qs).toArray()) {
        const QJsonObject object = value.toObject();
        const QString kind = object.value(u"kind"_qs).toString();
        Feature feature;
        if (kind == u"park"_qs)
            feature.kind = Kind::Park;
        else if (kind == u"minor"_qs)
            feature.kind = Kind::Minor;
        else if (kind == u"river"_qs)
            feature.kind = Kind::River;
        else if (kind == u"major"_qs)
            feature.kind = Kind::Major;
        else
            continue;
        // Only rivers use the width; it falls back to the side-street width.
        feature.widthMetres = object.value(u"width"_qs).toDouble(MinorMetres);
        for (const QJsonValue &point : object.value(u"points"_qs).toArray())
            feature.points << QPointF(point.toArray().at(0).toDouble(), point.toArray().at(1).toDouble());
        if (feature.points.size() < 2)
            continue;
        // Widened a little, so that a straight north-south street still has an area.
        feature.bounds = feature.points.boundingRect().adjusted(-1e-6, -1e-6, 1e-6, 1e-6);
        map.m_features.append(feature);
    }
    // Drawn in this order: parks, side streets, water over them, avenues
    // (with their bridges) on top.
    std::stable_sort(map.m_features.begin(), map.m_features.end(),
                     [](const Feature &a, const Feature &b) { return a.kind < b.kind; });
    // The sort above is stable, so features of one kind keep their file order.
    return map;
}

QList<TileMath::TileId> DemoMap::tiles(int level) const
{
    if (isEmpty() || level < MinLevel || level > MaxLevel)
        return {};
    // tileAt takes latitude first; the north-west corner is the rect's bottom (north) and left
    // (west), which gives the smallest x and y.
    const TileMath::TileId northWest = TileMath::tileAt({m_area.bottom(), m_area.left()}, level);
    const TileMath::TileId southEast = TileMath::tileAt({m_area.top(), m_area.right()}, level);
    QList<TileMath::TileId> out;
    for (int y = northWest.y; y <= southEast.y; ++y) {
        for (int x = northWest.x; x <= southEast.x; ++x) {
            if (covers({level, x, y}))
                out.append({level, x, y});
        }
    }
    return out;
}

bool DemoMap::covers(const TileMath::TileId &tile) const
{
    if (isEmpty() || tile.z < MinLevel || tile.z > MaxLevel)
        return false;
    const TileMath::TileId northWest = TileMath::tileAt({m_area.bottom(), m_area.left()}, tile.z);
    const TileMath::TileId southEast = TileMath::tileAt({m_area.top(), m_area.right()}, tile.z);
    if (tile.x < northWest.x || tile.x > southEast.x || tile.y < northWest.y || tile.y > southEast.y)
        return false;
    if (tile.z < m_detailLevel)
        return true;
    // The tile centre in world pixels, turned back into latitude and longitude at the tile's
    // level.
    const TileMath::LatLon centre = TileMath::coordinate(
        QPointF((tile.x + 0.5) * TileMath::TileSize, (tile.y + 0.5) * TileMath::TileSize), tile.z);
    const double kmPerDegree = 111.32;
    const double lonScale = std::cos(centre.lat * M_PI / 180.0);
    // Flat approximation: longitude differences shrink by cos(latitude), and degrees become km at
    // 111.32 each, so a place 0.01° due north is 1.11 km away. With no detail places, nothing is
    // covered from the detail level on.
    return std::any_of(m_detailPlaces.begin(), m_detailPlaces.end(), [&](const QPointF &place) {
        return std::hypot((place.x() - centre.lon) * lonScale, place.y() - centre.lat) * kmPerDegree
            <= m_detailRadiusKm;
    });
}

QImage DemoMap::render(const TileMath::TileId &tile) const
{
    QImage image(TileMath::TileSize, TileMath::TileSize, QImage::Format_RGB32);
    image.fill(Land);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // World-pixel position of the tile's top-left corner; north is that corner's coordinate and
    // south is the opposite corner's, so south.lon is also the east edge.
    const QPointF origin(double(tile.x) * TileMath::TileSize, double(tile.y) * TileMath::TileSize);
    const TileMath::LatLon north = TileMath::coordinate(origin, tile.z);
    const TileMath::LatLon south = TileMath::coordinate(origin + QPointF(TileMath::TileSize, TileMath::TileSize), tile.z);
    // Ground size of a pixel at the tile's northern edge, halved per level: about 2.39 m at level
    // 16 on the equator, where a 14 m side street is about 5.9 pixels wide.
    const double metresPerPixel = EarthMetresPerPixelAtZero * std::cos(north.lat * M_PI / 180.0) / std::exp2(tile.z);
    // Features reaching into the tile, with a margin for their width.
    const double margin = (north.lat - south.lat) * 0.25;
    // The window is in degrees, x longitude and y latitude, like the feature bounds it is tested
    // against.
    const QRectF window(QPointF(north.lon - margin, south.lat - margin), QPointF(south.lon + margin, north.lat + margin));
    const auto toPixels = [&](const QPolygonF &points) {
        QPolygonF out;
        out.reserve(points.size());
        // worldPixel takes latitude first; subtracting origin makes the coordinates tile-local.
        for (const QPointF &point : points)
            out << TileMath::worldPixel({point.y(), point.x()}, tile.z) - origin;
        return out;
    };
    const auto stroke = [&](const QPolygonF &line, const QColor &colour, double pixels) {
        // Segments are clipped to the tile grown by the pen width plus 2 pixels, so the round caps
        // of a line just off the tile still reach into it.
        const double reach = pixels + 2;
        const QRectF inside(-reach, -reach, TileMath::TileSize + 2 * reach, TileMath::TileSize + 2 * reach);
        QList<QLineF> pieces;
        for (qsizetype i = 1; i < line.size(); ++i) {
            if (const auto piece = clipped(QLineF(line.at(i - 1), line.at(i)), inside))
                pieces << *piece;
        }
        if (pieces.isEmpty())
            return;
        p.setPen(QPen(colour, pixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Drawn as separate segments, whose round caps stand in for joins.
        p.drawLines(pieces);
    };
    // Lines of a kind get their casings first, so crossings do not show seams.
    QList<QPolygonF> minor;
    QList<QPolygonF> major;
    const auto streets = [&](const QList<QPolygonF> &lines, const QColor &casing, const QColor &fill, double metres,
                             double minFill) {
        // minFill keeps streets visible at low levels, where metres per pixel is large.
        const double width = std::max(minFill, metres / metresPerPixel);
        for (const QPolygonF &line : lines)
            stroke(line, casing, width + 1.4);
        for (const QPolygonF &line : lines)
            stroke(line, fill, width);
    };
    for (const Feature &feature : m_features) {
        if (!feature.bounds.intersects(window))
            continue;
        const QPolygonF line = toPixels(feature.points);
        switch (feature.kind) {
        case Kind::Park:
            p.setPen(Qt::NoPen);
            p.setBrush(Park);
            p.drawPolygon(line);
            break;
        case Kind::Minor:
            // Side streets are left out below level 13.
            if (tile.z >= 13)
                minor << line;
            break;
        case Kind::River:
            // Pending side streets are drawn before the water, so a river covers them.
            streets(minor, StreetCasing, Street, MinorMetres, 0.9);
            minor.clear();
            // A river is never thinner than 2 pixels.
            stroke(line, Water, std::max(2.0, feature.widthMetres / metresPerPixel));
            break;
        case Kind::Major:
            major << line;
            break;
        }
    }
    // Side streets still pending, then all avenues, which therefore lie above the water.
    streets(minor, StreetCasing, Street, MinorMetres, 0.9);
    streets(major, AvenueCasing, Avenue, MajorMetres, 1.6);
    p.end();
    return image;
}

QByteArray DemoMap::png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
