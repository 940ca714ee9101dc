#pragma once

#include "Event.h"
#include "MemberCoupons.h"
#include "PointCard.h"
#include "Reservation.h"
#include "Store.h"
#include "TourService.h"

#include "NavigationController.h"

#include <QByteArray>
#include <QEventLoop>
#include <QImage>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

class AppDelegate;

// Sample member data for the screenshot tour: a logged-in member with point
// cards in every state, favourite stores and coupons, written to the local
// store of the current data folder, with their pictures in the image cache.
namespace TourData {

// Runs loop until it quits or ms have passed; the timer ends with the call,
// so no timer of a wait outlives it.
inline void execFor(QEventLoop &loop, int ms)
{
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(ms);
    loop.exec();
}

constexpr qint64 MemberId = 1;
// The member's last position: by the sample store.
constexpr double Latitude = 31.2397;
constexpr double Longitude = 121.4906;

enum class CardState { Empty, PartFilled, Full, Exchanged };

// For its lifetime the process works in a data folder of its own, seeded,
// and its requests go to the tour's own sample service (TourService), so
// the tour shows the same screens whether or not services are running;
// tests can send them to real services instead.
// The previous folder and addresses come back at the end.
class Sandbox
{
public:
    // Requests go to the given services, else to the tour's own.
    explicit Sandbox(const QString &loyaltyBaseUrl = {}, const QString &catalogueHost = {});
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

private:
    QTemporaryDir m_dir;
    TourService m_service;
    QString m_previousDir;
    QString m_previousBaseUrl;
    QString m_previousCatalogueHost;
    QJsonValue m_previousTiles;
};

// Writes the member session, the records and the pictures, the cards' also
// into picturesFolder() as the member's own pictures.
void seed();
// A folder of pictures inside the data folder, for the picture chooser.
QString picturesFolder();
// The stored card in that state.
PointCard card(CardState state);
// The store the sample cards belong to.
Store store();
// A store whose name, address and introduction are markup: shown as text.
constexpr int MarkupStoreId = 21;
constexpr const char16_t *MarkupStoreName = u"<b>Tag</b> <i>Bistro</i>";
Store markupStore();
// Sample stores, the first being that store.
QList<Store> stores();
// The member's first sample coupon, and the sample coupons as offered events.
MemberCoupons coupon();
QList<Event> couponEvents();
// The sample store's stamp card offers, as its events.
QList<Event> pointCardEvents();
// The member's bookings, latest first: one ahead, two passed.
QList<Reservation> reservations();
// The sample store's booking template, as the loyalty service offers it.
Reservation reservationTemplate();

// The picture as PNG bytes, as a service would send it.
QByteArray pngOf(const QImage &image);

// Hides the notices still showing in window, so the next picture starts clean.
void clearToasts(QWidget *window);

// The home tab shown at its first screen: its navigation, or null.
NavigationController *showHomeTab(AppDelegate &delegate);

// Pushes screen without animation and lets the tour wait, a few seconds at
// most, until it emits ready (its picture drawn, its page in place).
template <typename Screen, typename Signal>
Screen *pushAndWait(NavigationController *nav, Screen *screen, Signal ready)
{
    constexpr int WaitMs = 5000;
    QEventLoop loop;
    bool shown = false;
    QObject::connect(screen, ready, &loop, [&] {
        shown = true;
        loop.quit();
    });
    nav->pushViewController(screen, false);
    if (!shown)
        execFor(loop, WaitMs);
    return screen;
}

} // namespace TourData
