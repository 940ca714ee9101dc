#pragma once

#include "MainCtrl.h"
#include "MapView.h"

#include <QPointer>

// One place on a map: a purple pin with its title and subtitle bubble open,
// the region around it 0.05° high and wide, and the member's position.
class BaiDuMapCtrl : public MainCtrl, public MapViewDelegate
{
    Q_OBJECT
public:
    static constexpr double Span = 0.05;
    static constexpr const char16_t *PinIdentifier = u"myAnnotation";

    explicit BaiDuMapCtrl(QObject *parent = nullptr);

    // Set by the opener before the screen is shown.
    double lat() const { return m_lat; }
    void setLat(double lat) { m_lat = lat; }
    double lon() const { return m_lon; }
    void setLon(double lon) { m_lon = lon; }
    QString annTitle() const { return m_annTitle; }
    void setAnnTitle(const QString &title) { m_annTitle = title; }
    QString annSubTitle() const { return m_annSubTitle; }
    void setAnnSubTitle(const QString &subtitle) { m_annSubTitle = subtitle; }

    // Made with the view.
    QWidget *contentView() const { return m_contentView; }
    MapView *mapView() const { return m_mapView; }

    PinView *viewForAnnotation(MapView *map, const MapAnnotation &annotation) override;
    void didAddAnnotationViews(MapView *map, const QList<PinView *> &views) override;

Q_SIGNALS:
    // The region is in place and every tile it shows has arrived or failed.
    void mapSettled();

protected:
    void viewDidLoad() override;

private:
    void checkSettled();

    double m_lat = 0;
    double m_lon = 0;
    QString m_annTitle;
    QString m_annSubTitle;
    QPointer<QWidget> m_contentView;
    QPointer<MapView> m_mapView;
};
