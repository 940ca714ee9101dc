/*
 * Draws a slippy tile map and handles its gestures. The view state is a centre coordinate and a
 * fractional zoom. Each change to them goes through regionMoved, which requests the visible tiles,
 * repositions pins, callout, notice and zoom keys, and repaints. Tiles are drawn at the integer
 * level nearest the zoom, scaled by 2^(zoom − level). A tile not yet held is borrowed from a
 * cached ancestor up to four levels up. Pins are PinView children indexed like m_annotations;
 * removeAnnotations parks them by reuse identifier for dequeueReusablePinView. stopMotion ends the
 * glide and any zoom or region animation before a new motion starts.
 */
#include "MapView.h"

#include "Animations.h"
#include "EditionConfig.h"
#include "LocationService.h"
#include "MapCalloutView.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "PinView.h"
#include "Texts.h"
#include "TileSource.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor Background(0xEE, 0xEA, 0xE2);
constexpr int ButtonSize = 34;
constexpr int Margin = 8;
constexpr int NoticeHeight = 24;
constexpr int AttributionHeight = 14;
constexpr int DotRadius = 7;
// A press that moves less than this is a tap, not a drag.
constexpr int DragDistance = 6;
// Missing tiles are drawn from a coarser one held, up to this many levels up.
constexpr int FallbackLevels = 4;

// Builds one of the two zoom keys. Background fill is off because paintEvent draws the white key
// behind each button.
PhoneButton *zoomButton(QWidget *parent, const QString &objectName, const QString &title, const QString &nameKey)
{
    auto *button = new PhoneButton(parent);
    button->setObjectName(objectName);
    button->setTitle(title);
    button->setTitleColor(QColor(0x33, 0x33, 0x33));
    QFont font = button->font();
    font.setPixelSize(20);
    font.setBold(true);
    button->setFont(font);
    button->setAccessibleName(Texts::get(nameKey));
    button->setAutoFillBackground(false);
    button->resize(ButtonSize, ButtonSize);
    return button;
}

// Reduces delta to the copy nearest zero, modulo worldWidth, giving a value within half a world of
// zero. With worldWidth 256, a delta of 200 gives 200 − 256·1 = −56.
double wrappedDelta(double delta, double worldWidth)
{
    return delta - worldWidth * std::round(delta / worldWidth);
}

} // namespace

MapView::MapView(QWidget *parent)
    : QWidget(parent), m_tiles(new TileSource(this)), m_callout(new MapCalloutView(this)),
      m_notice(new PhoneLabel(this)), m_attribution(new PhoneLabel(this))
{
    setObjectName(u"mapView"_qs);
    setAccessibleName(Texts::get(u"mapName"_qs));
    // paintEvent fills the whole rect with Background first, so Qt need not clear the widget
    // before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    m_callout->hide();
    m_notice->setObjectName(u"mapNotice"_qs);
    m_notice->setText(Texts::get(u"mapNoTiles"_qs));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setTextColor(QColor(0x44, 0x44, 0x44));
    m_notice->setMinimumFontSize(8);
    m_notice->setAdjustsFontSizeToFitWidth(true);
    m_notice->setStyleSheet(u"background: rgba(255, 255, 255, 210); border-radius: 6px;"_qs);
    m_notice->hide();
    m_attribution->setObjectName(u"mapAttribution"_qs);
    QFont small = m_attribution->font();
    small.setPixelSize(9);
    m_attribution->setFont(small);
    m_attribution->setTextColor(QColor(0x33, 0x33, 0x33));
    m_attribution->setMinimumFontSize(6);
    m_attribution->setAdjustsFontSizeToFitWidth(true);
    m_attribution->setStyleSheet(u"background: rgba(255, 255, 255, 170); padding: 0 3px;"_qs);
    m_zoomIn = zoomButton(this, u"mapZoomIn"_qs, u"+"_qs, u"mapZoomIn"_qs);
    m_zoomOut = zoomButton(this, u"mapZoomOut"_qs, QString(QChar(0x2212)), u"mapZoomOut"_qs);
    connect(m_zoomIn, &PhoneButton::clicked, this, [this] { zoomSmoothly(1, QRectF(rect()).center()); });
    connect(m_zoomOut, &PhoneButton::clicked, this, [this] { zoomSmoothly(-1, QRectF(rect()).center()); });
    // A loaded tile can change what is drawn and whether the notice shows. A failed tile only
    // affects the notice, so no repaint is needed.
    connect(m_tiles, &TileSource::tileLoaded, this, [this] {
        updateNotice();
        update();
        Q_EMIT tilesChanged();
    });
    connect(m_tiles, &TileSource::tileFailed, this, [this] {
        updateNotice();
        Q_EMIT tilesChanged();
    });
    m_glideTimer.setInterval(GlideFrameMs);
    connect(&m_glideTimer, &QTimer::timeout, this, &MapView::glide);
    // The clock supplies the millisecond timestamps for the drag tracker and for the glide frames.
    m_clock.start();
    // setTileUrlTemplate ends in regionMoved, so the first tile request happens here.
    setTileUrlTemplate(EditionConfig::text(u"MAP_TILE_URL"_qs));
    setAttribution(EditionConfig::text(u"MAP_TILE_ATTRIBUTION"_qs));
}

MapView::~MapView()
{
    // Parked pins are deleted here. Pins still shown go with the widget's other children.
    for (const QList<PinView *> &views : std::as_const(m_reusable))
        qDeleteAll(views);
}

void MapView::setTileUrlTemplate(const QString &text)
{
    m_tiles->setUrlTemplate(text);
    regionMoved();
}

void MapView::setAttribution(const QString &text)
{
    m_attribution->setText(text);
    updateNotice();
    layoutOverlays();
}

int MapView::tileLevel() const
{
    // Example: a zoom of 3.6 rounds to level 4, and those tiles are drawn at 2^(3.6−4) ≈ 0.76
    // scale.
    return std::clamp(int(std::lround(m_zoom)), TileMath::MinLevel, TileMath::MaxLevel);
}

QPointF MapView::centrePixel() const
{
    return TileMath::worldPixel(m_centre, m_zoom);
}

void MapView::setCenter(const TileMath::LatLon &centre, double zoom)
{
    // Passing the centre through level-0 world pixels and back stores m_centre in the form
    // TileMath::coordinate gives.
    m_centre = TileMath::coordinate(TileMath::worldPixel(centre, 0), 0);
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
    regionMoved();
}

void MapView::setRegion(const TileMath::LatLon &centre, double spanLat, double spanLon, bool animated)
{
    stopMotion();
    // zoomForSpan is computed for the widget's current size, so calling this before the widget has
    // its final size fits the span to the wrong area.
    const double zoom = std::clamp(TileMath::zoomForSpan(centre, spanLat, spanLon, size()), MinZoom, MaxZoom);
    if (!animated || !Animations::enabled()) {
        setCenter(centre, zoom);
        return;
    }
    // From here to there in level-0 pixels, across the antimeridian if shorter.
    const QPointF from = TileMath::worldPixel(m_centre, 0);
    QPointF to = TileMath::worldPixel(centre, 0);
    // Take from.x 10 and to.x 250 in a 256-pixel world. The difference of 240 wraps to −16, so the
    // path goes west across the antimeridian to x −6.
    to.setX(from.x() + wrappedDelta(to.x() - from.x(), TileMath::TileSize));
    const double fromZoom = m_zoom;
    m_regionAnimation = new QVariantAnimation(this);
    m_regionAnimation->setDuration(RegionMs);
    m_regionAnimation->setStartValue(0.0);
    m_regionAnimation->setEndValue(1.0);
    m_regionAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    // Every frame interpolates centre and zoom linearly in level-0 pixels. It goes through
    // setCenter, so each frame also requests tiles and emits regionChanged.
    connect(m_regionAnimation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &value) {
        const double t = value.toDouble();
        setCenter(TileMath::coordinate(from + (to - from) * t, 0), fromZoom + (zoom - fromZoom) * t);
    });
    // Once more when it ends: the region is now settled.
    connect(m_regionAnimation, &QVariantAnimation::finished, this, &MapView::regionMoved);
    m_regionAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool MapView::isAnimatingRegion() const
{
    return m_regionAnimation && m_regionAnimation->state() == QAbstractAnimation::Running;
}

void MapView::zoomBy(double levels, const QPointF &anchor)
{
    stopMotion();
    zoomAbout(m_zoom + levels, anchor);
}

void MapView::zoomSmoothly(double levels, const QPointF &anchor)
{
    const bool zooming = m_zoomAnimation && m_zoomAnimation->state() == QAbstractAnimation::Running;
    // During a running zoom animation a new step adds to the pending target. Two quick presses of
    // + from zoom 10 therefore end at 12, not 11.
    const double target = std::clamp((zooming ? m_zoomTarget : m_zoom) + levels, MinZoom, MaxZoom);
    // At the zoom limits, with nothing animating, the clamped target equals the current zoom and
    // there is nothing to do.
    if (!zooming && target == m_zoom)
        return;
    // Stopping the running animation leaves m_zoom at its intermediate value. The new animation
    // starts from there.
    stopMotion();
    if (!Animations::enabled()) {
        zoomAbout(target, anchor);
        return;
    }
    m_zoomTarget = target;
    const double from = m_zoom;
    m_zoomAnimation = new QVariantAnimation(this);
    m_zoomAnimation->setDuration(ZoomMs);
    m_zoomAnimation->setStartValue(0.0);
    m_zoomAnimation->setEndValue(1.0);
    m_zoomAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_zoomAnimation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &value) {
        zoomAbout(from + (target - from) * value.toDouble(), anchor);
    });
    m_zoomAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MapView::zoomAbout(double zoom, const QPointF &anchor)
{
    zoom = std::clamp(zoom, MinZoom, MaxZoom);
    // offset is the anchor's distance from the widget centre. The world pixel under the anchor is
    // scaled by 2^(new − old zoom), and the centre is placed offset away from it, so the anchor
    // stays on the same map spot. Take a 400×300 widget with the anchor at (300, 150): offset is
    // (100, 0), and one level up doubles centre + offset.
    const QPointF offset = anchor - QPointF(width() / 2.0, height() / 2.0);
    const QPointF anchorWorld = (centrePixel() + offset) * std::exp2(zoom - m_zoom);
    m_zoom = zoom;
    m_centre = TileMath::coordinate(anchorWorld - offset, m_zoom);
    regionMoved();
}

void MapView::panBy(const QPointF &pixels)
{
    // A positive x drag moves the centre left, so the map follows the finger.
    m_centre = TileMath::coordinate(centrePixel() - pixels, m_zoom);
    regionMoved();
}

QPointF MapView::pointForCoordinate(const TileMath::LatLon &place) const
{
    const QPointF centre = centrePixel();
    const QPointF pixel = TileMath::worldPixel(place, m_zoom);
    // The copy of the place nearest to the centre, across the antimeridian.
    const double dx = wrappedDelta(pixel.x() - centre.x(), TileMath::worldSize(m_zoom));
    return {width() / 2.0 + dx, height() / 2.0 + pixel.y() - centre.y()};
}

TileMath::LatLon MapView::coordinateForPoint(const QPointF &point) const
{
    return TileMath::coordinate(centrePixel() + point - QPointF(width() / 2.0, height() / 2.0), m_zoom);
}

QList<TileMath::TileId> MapView::visibleTiles() const
{
    const int level = tileLevel();
    const double scale = std::exp2(m_zoom - level);
    const QPointF centre = TileMath::worldPixel(m_centre, level);
    // The widget's extent expressed in pixels of the drawn level. A smaller scale means more level
    // pixels are covered.
    const QSizeF extent(width() / scale, height() / scale);
    QList<TileMath::TileId> tiles = TileMath::tilesCovering(
        QRectF(centre - QPointF(extent.width() / 2, extent.height() / 2), extent), level);
    // Nearest the centre first: they are fetched first.
    std::sort(tiles.begin(), tiles.end(), [&](const TileMath::TileId &a, const TileMath::TileId &b) {
        const auto distance = [&](const TileMath::TileId &t) {
            return std::hypot((t.x + 0.5) * TileMath::TileSize - centre.x(), (t.y + 0.5) * TileMath::TileSize - centre.y());
        };
        return distance(a) < distance(b);
    });
    QList<TileMath::TileId> out;
    for (const TileMath::TileId &tile : tiles) {
        // Tiles that wrapped rejects are dropped. Copies of one tile reached across the
        // antimeridian are kept once.
        if (const auto wrapped = TileMath::wrapped(tile); wrapped && !out.contains(*wrapped))
            out.append(*wrapped);
    }
    return out;
}

// Counts only exact tiles held. shownTileCount also counts tiles borrowed from a coarser level.
int MapView::drawnTileCount() const
{
    const QList<TileMath::TileId> tiles = visibleTiles();
    return int(std::count_if(tiles.begin(), tiles.end(),
                             [this](const TileMath::TileId &tile) { return !m_tiles->cached(tile).isNull(); }));
}

int MapView::shownTileCount() const
{
    const QList<TileMath::TileId> tiles = visibleTiles();
    return int(std::count_if(tiles.begin(), tiles.end(),
                             [this](const TileMath::TileId &tile) { return !tilePicture(tile).first.isNull(); }));
}

std::pair<QImage, QRectF> MapView::tilePicture(const TileMath::TileId &tile) const
{
    const QImage image = m_tiles->cached(tile);
    if (!image.isNull())
        return {image, QRectF(0, 0, TileMath::TileSize, TileMath::TileSize)};
    // Take tile (z 5, x 13, y 6) with up = 1: the parent is (4, 6, 3) and each quarter is 128
    // pixels. The source rect is then x (13−12)·128 = 128, y 0, size 128×128.
    for (int up = 1; up <= FallbackLevels && tile.z - up >= 0; ++up) {
        const TileMath::TileId parent{tile.z - up, tile.x >> up, tile.y >> up};
        const QImage coarse = m_tiles->cached(parent);
        if (coarse.isNull())
            continue;
        const double part = double(TileMath::TileSize) / (1 << up);
        return {coarse, QRectF((tile.x - (parent.x << up)) * part, (tile.y - (parent.y << up)) * part, part, part)};
    }
    return {};
}

bool MapView::isShowingNotice() const
{
    return !m_notice->isHidden();
}

void MapView::updateNotice()
{
    bool noTiles = !m_tiles->isValid();
    // While requests are pending the notice stays hidden, unless the tile source is not valid at
    // all. It shows only once loading has settled with a failure and nothing drawable.
    if (!noTiles && m_tiles->pendingCount() == 0) {
        const QList<TileMath::TileId> tiles = visibleTiles();
        const bool anyFailed = std::any_of(tiles.begin(), tiles.end(),
                                           [this](const TileMath::TileId &tile) { return m_tiles->hasFailed(tile); });
        // Tiles drawn from coarser ones held (offline, zoomed in) are a map
        // shown: the notice is for a plain background only.
        noTiles = anyFailed && shownTileCount() == 0;
    }
    m_notice->setVisible(noTiles);
    // The attribution is the tiles': without them there is none to give.
    m_attribution->setVisible(!noTiles && !m_attribution->text().isEmpty());
}

void MapView::regionMoved()
{
    // Requesting comes first, so the tiles nearest the centre are queued before the overlays and
    // notice react.
    m_tiles->request(visibleTiles());
    layoutOverlays();
    updateNotice();
    update();
    Q_EMIT regionChanged();
}

void MapView::layoutOverlays()
{
    for (const QPointer<PinView> &view : std::as_const(m_views)) {
        // Pins with index −1 are parked for reuse and are not placed.
        if (view && view->annotationIndex() >= 0)
            view->placeAt(pointForCoordinate(m_annotations.at(view->annotationIndex()).coordinate).toPoint());
    }
    if (m_selected >= 0) {
        const QPoint place = pointForCoordinate(m_annotations.at(m_selected).coordinate).toPoint();
        // The arrow aims two pixels below the top of the pin picture, PinView::Height above the
        // coordinate's point.
        m_callout->pointAt(place - QPoint(0, PinView::Height - 2), width());
    }
    m_notice->setGeometry(Margin, Margin, width() - 2 * Margin, NoticeHeight);
    // The attribution takes its text width plus 10 but leaves room for the zoom-key column. The
    // max below keeps the width at zero or more on a very narrow map.
    const int attributionWidth = std::min(width() - 2 * Margin - ButtonSize,
                                          m_attribution->fontMetrics().horizontalAdvance(m_attribution->text()) + 10);
    m_attribution->setGeometry(2, height() - AttributionHeight - 2, std::max(0, attributionWidth), AttributionHeight);
    // The keys stack above the attribution strip at the bottom-right corner, with the + key 4
    // pixels above the − key.
    m_zoomOut->move(width() - ButtonSize - Margin, height() - ButtonSize - Margin - AttributionHeight);
    m_zoomIn->move(m_zoomOut->x(), m_zoomOut->y() - ButtonSize - 4);
}

void MapView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Background);
    const int level = tileLevel();
    const double scale = std::exp2(m_zoom - level);
    const QPointF centre = TileMath::worldPixel(m_centre, level);
    // origin is where level pixel (0, 0) lands on screen, so each tile's target follows from its x
    // and y times side.
    const QPointF origin = QPointF(width() / 2.0, height() / 2.0) - centre * scale;
    const double side = TileMath::TileSize * scale;
    // Smooth scaling is only worth its cost at a fractional zoom. At an integer zoom, tiles map
    // one-to-one.
    p.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(scale - 1.0) > 1e-6);
    const QSizeF extent(width() / scale, height() / scale);
    for (const TileMath::TileId &tile : TileMath::tilesCovering(
             QRectF(centre - QPointF(extent.width() / 2, extent.height() / 2), extent), level)) {
        const auto wrapped = TileMath::wrapped(tile);
        if (!wrapped)
            continue;
        // The target uses the unwrapped x while the picture comes from the wrapped tile, so copies
        // past the antimeridian are drawn in place.
        const QRectF target(origin.x() + tile.x * side, origin.y() + tile.y * side, side, side);
        const auto [image, source] = tilePicture(*wrapped);
        if (!image.isNull())
            p.drawImage(target, image, source);
    }
    p.setRenderHint(QPainter::Antialiasing);
    // The zoom buttons stand on white keys.
    p.setPen(QPen(QColor(0xBB, 0xBB, 0xBB), 1));
    p.setBrush(QColor(255, 255, 255, 230));
    // The keys are painted here by the parent; the buttons, being child widgets, are drawn on top
    // of them.
    for (const PhoneButton *button : {m_zoomIn, m_zoomOut})
        p.drawRoundedRect(QRectF(button->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    if (m_showsUserLocation && m_userLocation) {
        const QPointF dot = pointForCoordinate(*m_userLocation);
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(QColor(0x2A, 0x7F, 0xFF));
        p.drawEllipse(dot, DotRadius, DotRadius);
    }
}

void MapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    regionMoved();
}

int MapView::addAnnotation(const MapAnnotation &annotation)
{
    // The index is the annotation's position in both m_annotations and m_views, and
    // removeAnnotations clears both together.
    const int index = int(m_annotations.size());
    m_annotations.append(annotation);
    PinView *view = m_delegate ? m_delegate->viewForAnnotation(this, annotation) : nullptr;
    if (!view)
        view = new PinView(u"defaultPin"_qs);
    view->setParent(this);
    view->setAnnotationIndex(index);
    view->setObjectName(u"pin%1"_qs.arg(index));
    view->setAccessibleName(annotation.title);
    view->setAccessibleDescription(annotation.subtitle);
    m_views.append(view);
    // The offset is reset before placing, so y() below reads the resting position the drop starts
    // from.
    view->setDropOffset(0);
    view->placeAt(pointForCoordinate(annotation.coordinate).toPoint());
    view->show();
    view->raise();
    m_callout->raise();
    if (view->animatesDrop() && Animations::enabled()) {
        // The drop starts one pin height plus the pin's own y above its place, which is above the
        // top of the map, and falls to 0.
        view->setDropOffset(view->y() + PinView::Height);
        Animations::animate(view, "dropOffset", 0, PinView::DropMs);
    }
    if (m_delegate)
        m_delegate->didAddAnnotationViews(this, {view});
    return index;
}

void MapView::removeAnnotations()
{
    deselectAnnotation();
    for (const QPointer<PinView> &view : std::as_const(m_views)) {
        if (!view)
            continue;
        view->hide();
        view->setAnnotationIndex(-1);
        // Parked views stay children of this widget, hidden and with index −1, until
        // dequeueReusablePinView hands them out again.
        m_reusable[view->reuseIdentifier()].append(view);
    }
    m_views.clear();
    m_annotations.clear();
}

PinView *MapView::viewForAnnotation(int index) const
{
    return index >= 0 && index < m_views.size() ? m_views.at(index).data() : nullptr;
}

PinView *MapView::dequeueReusablePinView(const QString &identifier)
{
    QList<PinView *> &views = m_reusable[identifier];
    // The most recently parked view is handed out first. An empty or unknown identifier gives
    // null.
    return views.isEmpty() ? nullptr : views.takeLast();
}

void MapView::selectAnnotation(int index, bool animated)
{
    // An out-of-range index is ignored and leaves the current selection as it is.
    if (index < 0 || index >= m_annotations.size())
        return;
    m_selected = index;
    const MapAnnotation &annotation = m_annotations.at(index);
    m_callout->setTexts(annotation.title, annotation.subtitle);
    m_callout->setAccessibleName(annotation.title);
    m_callout->setAccessibleDescription(annotation.subtitle);
    // Texts are set first because placing uses the callout's size. The callout is placed before it
    // is shown, so it never appears at a stale spot.
    layoutOverlays();
    m_callout->show();
    m_callout->raise();
    if (animated)
        Animations::fade(m_callout, 0, 1, PinView::DropMs);
    Q_EMIT annotationSelected(index);
}

void MapView::deselectAnnotation()
{
    m_selected = -1;
    m_callout->hide();
}

void MapView::setShowsUserLocation(bool shows)
{
    m_showsUserLocation = shows;
    // shared() can be null, which leaves the map without a location dot.
    if (shows && !m_location)
        setLocationService(LocationService::shared());
    update();
}

void MapView::setLocationService(LocationService *service)
{
    // Dropping every connection from the old service stops its fixes from reaching the map.
    if (m_location)
        m_location->disconnect(this);
    m_location = service;
    // A fix from the previous service is not carried over to the new one.
    m_userLocation.reset();
    if (!service)
        return;
    // Invalid fixes are ignored, so the dot keeps its last valid position.
    const auto take = [this](const QGeoCoordinate &fix) {
        if (!fix.isValid())
            return;
        m_userLocation = TileMath::LatLon{fix.latitude(), fix.longitude()};
        update();
    };
    take(service->lastFix());
    connect(service, &LocationService::didUpdate, this, [take](const QGeoCoordinate &fix) { take(fix); });
}

void MapView::stopMotion()
{
    m_kinetic.stop();
    m_glideTimer.stop();
    if (m_regionAnimation)
        m_regionAnimation->stop();
    if (m_zoomAnimation)
        m_zoomAnimation->stop();
}

// The topmost pin whose picture holds the point, -1 for none.
int MapView::annotationAt(const QPointF &point) const
{
    // Later pins are raised above earlier ones, so the search runs backwards and the pin drawn on
    // top wins.
    for (qsizetype i = m_views.size() - 1; i >= 0; --i) {
        const PinView *view = m_views.at(i);
        if (view && view->isVisible() && view->geometry().contains(point.toPoint()))
            return view->annotationIndex();
    }
    return -1;
}

void MapView::glide()
{
    const qint64 now = m_clock.elapsed();
    // std::exchange records this frame's time and yields the milliseconds since the previous
    // frame, which the kinetic step is based on.
    panBy(m_kinetic.step(now - std::exchange(m_lastGlideMs, now)));
    if (!m_kinetic.isGliding())
        m_glideTimer.stop();
}

void MapView::mousePressEvent(QMouseEvent *event)
{
    // Presses with other buttons go to the base class and start no drag.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    stopMotion();
    m_dragFrom = event->position();
    m_dragged = false;
    m_kinetic.press(event->position(), m_clock.elapsed());
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom)
        return;
    const QPointF delta = event->position() - *m_dragFrom;
    // Small moves are ignored until the total from the press point reaches 6 in Manhattan
    // distance. A press at (0,0) then a move to (3,2) does nothing; a move to (4,3) then pans 7.
    // After that, every move pans.
    if (!m_dragged && delta.manhattanLength() < DragDistance)
        return;
    m_dragged = true;
    m_dragFrom = event->position();
    m_kinetic.move(event->position(), m_clock.elapsed());
    panBy(delta);
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragFrom || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_dragFrom.reset();
    // A release without a drag is a tap. It selects the pin under it, or else clears the
    // selection.
    if (!m_dragged) {
        if (const int index = annotationAt(event->position()); index >= 0)
            selectAnnotation(index, true);
        else
            deselectAnnotation();
        return;
    }
    m_kinetic.release(m_clock.elapsed());
    // With animations off, or too little speed, the map stops where the finger left it.
    if (m_kinetic.isGliding() && Animations::enabled()) {
        m_lastGlideMs = m_clock.elapsed();
        m_glideTimer.start();
    } else {
        m_kinetic.stop();
    }
}

void MapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on a pin zooms nothing. Elsewhere it zooms one level about the clicked point.
    if (annotationAt(event->position()) < 0)
        zoomSmoothly(1, event->position());
}

void MapView::wheelEvent(QWheelEvent *event)
{
    // One wheel notch of 120 is one zoom level. Finer devices give fractional levels.
    const double levels = event->angleDelta().y() / 120.0;
    if (levels != 0)
        zoomSmoothly(levels, event->position());
    event->accept();
}

void MapView::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys pan a quarter of the view. Left moves the map right, which shows more of the
    // west.
    const QPointF step(width() / 4.0, height() / 4.0);
    switch (event->key()) {
    case Qt::Key_Left:
        return panBy({step.x(), 0});
    case Qt::Key_Right:
        return panBy({-step.x(), 0});
    case Qt::Key_Up:
        return panBy({0, step.y()});
    case Qt::Key_Down:
        return panBy({0, -step.y()});
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return zoomSmoothly(1, QRectF(rect()).center());
    case Qt::Key_Minus:
        return zoomSmoothly(-1, QRectF(rect()).center());
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The markers in turn, for those who cannot tap them.
        if (!m_annotations.isEmpty())
            return selectAnnotation(int((m_selected + 1) % m_annotations.size()), true);
        break;
    case Qt::Key_Escape:
        if (m_selected >= 0)
            return deselectAnnotation();
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}
