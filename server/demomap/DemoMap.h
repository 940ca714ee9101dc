#pragma once

#include "TileMath.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QRectF>

// The made-up map of the demo area (server/demo/map.json, written by
// tools/make_demo_map.py): a river, parks, ring roads, avenues and side
// streets around the demo stores, drawn as 256-pixel Web Mercator tiles.
// loyalty-demo-tiles draws the services' tiles with it, and the screenshot
// tour its own, so both show the same map.
class DemoMap
{
public:
    static constexpr int MinLevel = 12;
    static constexpr int MaxLevel = 17;

    // The copy built into the library; empty when it does not read.
    static const DemoMap &builtIn();
    static DemoMap fromJson(const QByteArray &json);

    bool isEmpty() const { return m_features.isEmpty(); }
    // Whether a tile is drawn: over the area, at a level the map is drawn
    // for, and from the detail level on near one of the detail places.
    bool covers(const TileMath::TileId &tile) const;
    // Every tile over the area at a level.
    QList<TileMath::TileId> tiles(int level) const;
    QImage render(const TileMath::TileId &tile) const;
    static QByteArray png(const QImage &image);

private:
    enum class Kind { Park, Minor, River, Major };
    struct Feature
    {
        Kind kind;
        double widthMetres = 0; // rivers
        QPolygonF points; // x longitude, y latitude
        QRectF bounds;
    };

    QRectF m_area; // x longitude, y latitude
    int m_detailLevel = MaxLevel + 1;
    double m_detailRadiusKm = 0;
    QList<QPointF> m_detailPlaces; // x longitude, y latitude
    QList<Feature> m_features;
};
