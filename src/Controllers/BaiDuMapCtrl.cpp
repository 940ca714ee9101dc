/*
 * Shows one place on a map screen. The opener sets the coordinates and texts first, and then
 * viewDidLoad builds a MapView inside the layout's contentView, sets the region and adds one
 * annotation. As the map's delegate, this controller supplies the pin and opens its bubble. Tile
 * and region changes both reach checkSettled, which emits mapSettled once no region animation runs
 * and no tile is pending.
 */
#include "BaiDuMapCtrl.h"

#include "PinView.h"
#include "TileSource.h"
#include "Views.h"

BaiDuMapCtrl::BaiDuMapCtrl(QObject *parent) : MainCtrl(parent)
{
    setLayoutName(u"BaiDuMapCtrl"_qs);
    setHidesBottomBarWhenPushed(true);
}

void BaiDuMapCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    setTitle(m_annTitle);
    m_contentView = view()->findChild<QWidget *>(u"contentView"_qs);
    // Without the layout's content view no map is made; m_mapView stays null, and checkSettled
    // then does nothing.
    if (!m_contentView)
        return;
    m_mapView = new MapView;
    m_mapView->resize(m_contentView->size());
    m_mapView->setDelegate(this);
    m_mapView->setShowsUserLocation(true);
    connect(m_mapView, &MapView::tilesChanged, this, &BaiDuMapCtrl::checkSettled);
    connect(m_mapView, &MapView::regionChanged, this, &BaiDuMapCtrl::checkSettled);
    m_mapView->setRegion({m_lat, m_lon}, Span, Span, true);
    m_mapView->addAnnotation({{m_lat, m_lon}, m_annTitle, m_annSubTitle});
    m_mapView->setParent(m_contentView);
    Views::fillParent(m_mapView);
    m_mapView->show();
}

PinView *BaiDuMapCtrl::viewForAnnotation(MapView *map, const MapAnnotation &)
{
    const QString identifier = QString::fromUtf16(PinIdentifier);
    // A pin view queued for reuse under the same identifier is taken before a new one is made.
    // Either way its colour and drop animation are set again.
    PinView *pin = map->dequeueReusablePinView(identifier);
    if (!pin)
        pin = new PinView(identifier);
    pin->setPinColor(PinView::Color::Purple);
    pin->setAnimatesDrop(true);
    return pin;
}

void BaiDuMapCtrl::didAddAnnotationViews(MapView *map, const QList<PinView *> &views)
{
    // The first pin's bubble opens at once, so its title and subtitle show.
    for (PinView *view : views) {
        // Only the first view carrying this identifier is selected, and the loop stops there.
        if (view->reuseIdentifier() == QString::fromUtf16(PinIdentifier)) {
            map->selectAnnotation(view->annotationIndex(), true);
            return;
        }
    }
}

void BaiDuMapCtrl::checkSettled()
{
    if (m_mapView && !m_mapView->isAnimatingRegion() && m_mapView->tileSource()->pendingCount() == 0)
        Q_EMIT mapSettled();
}
