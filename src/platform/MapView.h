#pragma once

#include "KineticPan.h"
#include "MapAnnotation.h"
#include "TileMath.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>

class LocationService;
class MapCalloutView;
class MapView;
class PhoneButton;
class PhoneLabel;
class PinView;
class QVariantAnimation;
class TileSource;

// What a screen tells the map about its markers.
class MapViewDelegate
{
public:
    virtual ~MapViewDelegate() = default;
    // The view of a marker; null gives the map's default (a red pin).
    virtual PinView *viewForAnnotation(MapView *map, const MapAnnotation &annotation) = 0;
    // The views just made for markers added to the map.
    virtual void didAddAnnotationViews(MapView *map, const QList<PinView *> &views) { Q_UNUSED(map) Q_UNUSED(views) }
};

// A map drawn from square Web Mercator tiles (TileSource) with point
// markers, their bubbles, the member's position and an attribution line.
// Drag pans with a glide (also from a pin), the wheel, a double tap and the
// +/- buttons zoom smoothly; with the focus, the arrow keys pan, + and -
// zoom, Return opens the markers' bubbles in turn and Escape closes it.
// With no tiles to show (no valid address, nothing served or cached) the
// markers and the position stand on a plain background with a notice.
class MapView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RegionMs = 400;
    static constexpr int ZoomMs = 250;
    static constexpr int GlideFrameMs = 16;
    static constexpr double MinZoom = 2;
    static constexpr double MaxZoom = TileMath::MaxLevel;

    explicit MapView(QWidget *parent = nullptr);
    ~MapView() override;

    void setDelegate(MapViewDelegate *delegate) { m_delegate = delegate; }
    // The tile address and attribution; by default the edition's
    // MAP_TILE_URL and MAP_TILE_ATTRIBUTION.
    void setTileUrlTemplate(const QString &text);
    void setAttribution(const QString &text);
    TileSource *tileSource() const { return m_tiles; }

    TileMath::LatLon centerCoordinate() const { return m_centre; }
    double zoomLevel() const { return m_zoom; }
    void setCenter(const TileMath::LatLon &centre, double zoom);
    // Centres the map on a place with the zoom that shows the span (degrees).
    void setRegion(const TileMath::LatLon &centre, double spanLat, double spanLon, bool animated);
    bool isAnimatingRegion() const;
    // Zooms about a point of the view, which keeps its place; zoomSmoothly
    // glides there and adds to a zoom still under way.
    void zoomBy(double levels, const QPointF &anchor);
    void zoomSmoothly(double levels, const QPointF &anchor);
    void panBy(const QPointF &pixels);

    QPointF pointForCoordinate(const TileMath::LatLon &place) const;
    TileMath::LatLon coordinateForPoint(const QPointF &point) const;
    // The tiles the view shows now (x wrapped), at the level it draws.
    QList<TileMath::TileId> visibleTiles() const;
    // How many of the visible tiles are drawn from a tile of their level.
    int drawnTileCount() const;
    // How many are drawn at all: from their own tile or a coarser one held.
    int shownTileCount() const;

    // Markers. Adding one asks the delegate for its view at once.
    int addAnnotation(const MapAnnotation &annotation);
    void removeAnnotations();
    const QList<MapAnnotation> &annotations() const { return m_annotations; }
    PinView *viewForAnnotation(int index) const;
    // A view given back by removed markers under that identifier, or null.
    PinView *dequeueReusablePinView(const QString &identifier);
    void selectAnnotation(int index, bool animated);
    void deselectAnnotation();
    int selectedAnnotation() const { return m_selected; }
    MapCalloutView *callout() const { return m_callout; }

    // The member's position, from the application's location client.
    void setShowsUserLocation(bool shows);
    bool showsUserLocation() const { return m_showsUserLocation; }
    void setLocationService(LocationService *service);
    std::optional<TileMath::LatLon> userLocation() const { return m_userLocation; }

    // The one-line notice shown while there are no tiles to draw.
    PhoneLabel *noticeLabel() const { return m_notice; }
    bool isShowingNotice() const;
    PhoneLabel *attributionLabel() const { return m_attribution; }
    PhoneButton *zoomInButton() const { return m_zoomIn; }
    PhoneButton *zoomOutButton() const { return m_zoomOut; }

Q_SIGNALS:
    void regionChanged();
    // A tile arrived or failed: what the map shows has changed.
    void tilesChanged();
    void annotationSelected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int tileLevel() const;
    QPointF centrePixel() const;
    void zoomAbout(double zoom, const QPointF &anchor);
    int annotationAt(const QPointF &point) const;
    void regionMoved();
    void layoutOverlays();
    void updateNotice();
    // What a tile (x wrapped) is drawn from: its own picture, or the part of
    // a coarser one held; a null image when neither is there.
    std::pair<QImage, QRectF> tilePicture(const TileMath::TileId &tile) const;
    void glide();
    void stopMotion();

    TileSource *m_tiles;
    MapViewDelegate *m_delegate = nullptr;
    TileMath::LatLon m_centre;
    double m_zoom = 12;
    QList<MapAnnotation> m_annotations;
    QList<QPointer<PinView>> m_views;
    QHash<QString, QList<PinView *>> m_reusable;
    int m_selected = -1;
    MapCalloutView *m_callout;
    PhoneLabel *m_notice;
    PhoneLabel *m_attribution;
    PhoneButton *m_zoomIn;
    PhoneButton *m_zoomOut;
    bool m_showsUserLocation = false;
    QPointer<LocationService> m_location;
    std::optional<TileMath::LatLon> m_userLocation;
    QPointer<QVariantAnimation> m_regionAnimation;
    QPointer<QVariantAnimation> m_zoomAnimation;
    double m_zoomTarget = 0;
    KineticPan m_kinetic;
    QElapsedTimer m_clock;
    QTimer m_glideTimer;
    qint64 m_lastGlideMs = 0;
    std::optional<QPointF> m_dragFrom;
    bool m_dragged = false;
};
