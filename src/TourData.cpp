/*
 * Builds the tour's sample member data from fixed tables (point cards in each state, stores,
 * coupons and bookings) and writes it, with drawn pictures, into a data folder of its own.
 * Sandbox's constructor captures the current data folder and service addresses, points them at a
 * temporary folder and its own TourService, resets the SQLite instance so it reopens there, and
 * seeds; its destructor restores them. The builders rebuild their records from the tables on each
 * call, so card(), store() and coupon() give the records that seed() stored, and reservations()
 * matches as long as the stores' day is the same. The remaining helpers serve the tour screens:
 * PNG encoding, hiding notices and returning to the home tab.
 */
#include "TourData.h"

#include "AppDelegate.h"
#include "AppPaths.h"
#include "BuildConfig.h"
#include "Clock.h"
#include "EditionConfig.h"
#include "Event.h"
#include "HttpClient.h"
#include "LoadImageRequest.h"
#include "MemberCoupons.h"
#include "ProgressHUD.h"
#include "SQLiteHelper.h"
#include "StoreTime.h"
#include "Texts.h"
#include "UserMgr.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace TourData {

namespace {

constexpr qint64 kStart = 1704038400000LL; // 2024-01-01
constexpr qint64 kEnd = 2082729600000LL; // 2036-01-01

// One row per card state: key names the card and its picture files, points out of total is its
// fill, and from and to are the picture gradient's two ends.
struct Sample
{
    CardState state;
    const char16_t *key;
    const char16_t *name;
    const char16_t *brief;
    int points;
    int total;
    QColor from;
    QColor to;
};

// coupons() takes its pictures by position, coupon n using row n-1, so the first three rows also
// dress the three coupons and this table needs at least as many rows as that one.
const Sample kSamples[] = {
    {CardState::PartFilled, u"tour-part", u"Noodle stamp card", u"A free bowl after 10 visits", 4, 10,
     QColor(0xC0, 0x2D, 0x5A), QColor(0xF2, 0x9E, 0x4C)},
    {CardState::Full, u"tour-full", u"Coffee card", u"6 coffees, 1 free", 6, 6, QColor(0x4E, 0x34, 0x2E),
     QColor(0xC8, 0x9F, 0x7A)},
    {CardState::Exchanged, u"tour-used", u"Book lover card", u"12 stamps for a book voucher", 12, 12,
     QColor(0x1E, 0x4D, 0x7B), QColor(0x6F, 0xB1, 0xD9)},
    {CardState::Empty, u"tour-empty", u"Dining group card", u"8 meals, the 9th is on us", 0, 8,
     QColor(0x2E, 0x7D, 0x32), QColor(0xA5, 0xD6, 0x7A)},
};

// A linear search; a state without a row falls back to the first row, the part-filled card.
const Sample &sampleOf(CardState state)
{
    for (const Sample &sample : kSamples) {
        if (sample.state == state)
            return sample;
    }
    return kSamples[0];
}

// For the key "tour-part" this asks genFullImagePath for "tour-part.png", or
// "tour-part-detail.png" with detail; seed() caches the pictures under the same URLs, so screens
// find them locally.
QString pictureUrl(const Sample &sample, bool detail)
{
    return Event::genFullImagePath(QString::fromUtf16(sample.key) + (detail ? u"-detail.png"_qs : u".png"_qs));
}

// A card picture: a gradient with the card's name, as a store would design it.
QByteArray drawPicture(const Sample &sample, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, sample.from);
    gradient.setColorAt(1, sample.to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    // The name is a seventh of the height: 18 px on a 152x128 picture, 51 px on a 600x360 one.
    font.setPixelSize(size.height() / 7);
    painter.setFont(font);
    // The text sits a twelfth in from the left and up from the bottom: 50 px and 30 px on a
    // 600x360 picture.
    painter.drawText(image.rect().adjusted(size.width() / 12, 0, 0, -size.height() / 12),
                     Qt::AlignLeft | Qt::AlignBottom, QString::fromUtf16(sample.name));
    // The painter ends before the image is encoded, so every stroke is in the PNG.
    painter.end();
    return pngOf(image);
}

PointCard cardOf(const Sample &sample)
{
    PointCard card;
    card.cardKey = Field(QString::fromUtf16(sample.key));
    card.name = Field(QString::fromUtf16(sample.name));
    card.brief = Field(QString::fromUtf16(sample.brief));
    card.memberId = Field(MemberId);
    // The event id follows the enum: Empty 1, PartFilled 2, Full 3, Exchanged 4.
    card.eventId = Field(int(sample.state) + 1);
    card.merchantId = Field(1001);
    card.point = Field(sample.points);
    card.totalPoints = Field(sample.total);
    // Only the exchanged card counts as used.
    card.isUsed = Field(sample.state == CardState::Exchanged ? 1 : 0);
    card.isDeleted = Field(0);
    // Each state's card is one second apart after kStart, so no two cards share a time.
    card.lastUpdatedTime = Field(kStart + 1000 * int(sample.state));
    card.storeId = Field(1);
    card.enableStoreIds = Field(u"1"_qs);
    card.storeName = Field(u"Bund Noodle House"_qs);
    card.startTime = Field(kStart);
    card.endTime = Field(kEnd);
    card.picture = Field(pictureUrl(sample, false));
    card.detailPic = Field(pictureUrl(sample, true));
    return card;
}

QList<MemberCoupons> coupons()
{
    const struct
    {
        const char16_t *key;
        const char16_t *name;
        const char16_t *store;
        int leftCount;
        int status; // 0 in use, 1 used up, 2 the event's issue limit reached
    } samples[] = {
        {u"tour-coupon-1", u"10% off lunch", u"Bund Noodle House", 5, 0},
        {u"tour-coupon-2", u"Free dessert with two mains", u"Golden Wok", 0, 1},
        {u"tour-coupon-3", u"Free drink for the table", u"Jade Garden", 0, 2},
    };
    QList<MemberCoupons> list;
    int order = 0;
    for (const auto &sample : samples) {
        MemberCoupons coupon;
        coupon.couponKey = Field(QString::fromUtf16(sample.key));
        coupon.name = Field(QString::fromUtf16(sample.name));
        coupon.storeName = Field(QString::fromUtf16(sample.store));
        coupon.memberId = Field(MemberId);
        coupon.isDeleted = Field(0);
        coupon.leftCount = Field(sample.leftCount);
        coupon.status = Field(sample.status);
        // order is incremented first, so the coupons get kStart-1, kStart-2 and kStart-3: earlier
        // rows are newer, and every coupon is older than every card.
        coupon.lastUpdatedTime = Field(kStart - ++order);
        coupon.startTime = Field(kStart);
        coupon.endTime = Field(kEnd);
        // order is 1-based here: coupon 1 wears the noodle card's picture, 2 the coffee card's, 3
        // the book card's.
        coupon.picture = Field(pictureUrl(kSamples[order - 1], false));
        // As the coupon screen asks for it: a file name of the event pictures.
        coupon.detailPic = Field(QString::fromUtf16(kSamples[order - 1].key) + u"-detail.png"_qs);
        // Event ids 21, 22 and 23, apart from the cards' 1 to 4.
        coupon.eventId = Field(20 + order);
        coupon.merchantId = Field(1001);
        coupon.storeId = Field(1);
        coupon.enableStoreIds = Field(u"1"_qs);
        coupon.brief = Field(u"Weekdays 11:00 to 14:00"_qs);
        coupon.detail = Field(u"Show the coupon at the counter before paying; the staff scan the store's code."_qs);
        list.append(coupon);
    }
    return list;
}

// Inside the data folder when one is set: nothing is written outside it.
QString sandboxTemplate()
{
    const QString dataDir = AppPaths::dataDir();
    // QTemporaryDir replaces the XXXXXX with characters of its own to make a new folder; with no
    // data folder set, it goes into the system temp folder.
    return QDir(dataDir.isEmpty() ? QDir::tempPath() : dataDir).filePath(u"tour-XXXXXX"_qs);
}

} // namespace

// Members are set up in declaration order: the temporary folder first, then the service, then the
// previous settings, which are still the old ones because the body has not yet changed anything.
Sandbox::Sandbox(const QString &loyaltyBaseUrl, const QString &catalogueHost)
    : m_dir(sandboxTemplate()), m_previousDir(AppPaths::dataDir()), m_previousBaseUrl(BuildConfig::loyaltyBaseUrl()),
      m_previousCatalogueHost(EditionConfig::text(u"THIRD_PARTY_HOST"_qs)),
      m_previousTiles(EditionConfig::value(u"MAP_TILE_URL"_qs))
{
    // An empty argument means the tour's own service, whose address is used for both the loyalty
    // base and the catalogue host.
    const QString catalogue = catalogueHost.isEmpty() ? m_service.baseUrl() : catalogueHost;
    BuildConfig::setLoyaltyBaseUrl(loyaltyBaseUrl.isEmpty() ? m_service.baseUrl() : loyaltyBaseUrl);
    EditionConfig::set(u"THIRD_PARTY_HOST"_qs, catalogue);
    // Map tiles also come from the catalogue host, under its tiles path.
    EditionConfig::set(u"MAP_TILE_URL"_qs, catalogue + u"tiles/{z}/{x}/{y}.png"_qs);
    // The data folder must change before the reset so the next getInstance opens the database in
    // the sandbox, and seed() must follow so its inserts land there.
    AppPaths::setDataDir(m_dir.path());
    SQLiteHelper::resetInstance();
    seed();
}

QString picturesFolder()
{
    // Each call makes sure the folder exists; mkpath also succeeds when it already does.
    const QString folder = QDir(AppPaths::documentsDir()).filePath(u"Pictures"_qs);
    QDir().mkpath(folder);
    return folder;
}

Sandbox::~Sandbox()
{
    // The sample service goes with the sandbox; so do the connections to it.
    HttpClient::dropIdleConnections();
    // Resetting before the data folder is restored makes the next getInstance reopen the previous
    // folder's database; the members are destroyed after this body, the temporary folder last.
    SQLiteHelper::resetInstance();
    AppPaths::setDataDir(m_previousDir);
    BuildConfig::setLoyaltyBaseUrl(m_previousBaseUrl);
    EditionConfig::set(u"THIRD_PARTY_HOST"_qs, m_previousCatalogueHost);
    EditionConfig::set(u"MAP_TILE_URL"_qs, m_previousTiles);
}

void seed()
{
    UserMgr::setMemberId(MemberId);
    UserMgr::setOutMemberId(QString::number(MemberId));
    // The phone the login answer gives: the booking form starts with it.
    UserMgr::setMemberPhone(u"13800000001"_qs);
    // Longitude goes first here, latitude second.
    UserMgr::saveCurLocation(Longitude, Latitude);
    SQLiteHelper &local = SQLiteHelper::getInstance();
    LoadImageRequest &images = LoadImageRequest::getInstance();
    for (const Sample &sample : kSamples) {
        local.insertWithEntity(cardOf(sample));
        // The list picture and the detail picture are cached under the URLs the card records hold.
        images.saveImageInLocal(pictureUrl(sample, false), drawPicture(sample, QSize(152, 128)));
        images.saveImageInLocal(pictureUrl(sample, true), drawPicture(sample, QSize(600, 360)));
        // A detail-sized copy goes into the pictures folder under the card's key; a file that
        // cannot be opened is skipped.
        QFile picture(QDir(picturesFolder()).filePath(QString::fromUtf16(sample.key) + u".png"_qs));
        if (picture.open(QIODevice::WriteOnly))
            picture.write(drawPicture(sample, QSize(600, 360)));
    }
    // The first three are the member's favourites.
    for (const Store &store : stores().mid(0, 3))
        local.insertWithEntity(store);
    for (const MemberCoupons &coupon : coupons())
        local.insertWithEntity(coupon);
    // The bookings are dated from today on the stores' clock.
    for (const Reservation &reservation : reservations())
        local.insertWithEntity(reservation);
}

QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

void clearToasts(QWidget *window)
{
    // Only text notices that are showing are hidden; other kinds of HUD stay as they are.
    for (ProgressHUD *hud : window->findChildren<ProgressHUD *>()) {
        if (hud->mode() == ProgressHUD::Mode::Text && hud->isShowing())
            hud->hide(false);
    }
}

NavigationController *showHomeTab(AppDelegate &delegate)
{
    // The strip's first button selects the home tab; its stack is then popped to its first screen,
    // and a null navigation is returned as it is.
    delegate.touchButton(delegate.stripButton(0));
    NavigationController *nav = delegate.selectedNavigationController();
    if (nav)
        nav->popToRootViewControllerAnimated(false);
    return nav;
}

Reservation reservationTemplate()
{
    const Store sample = store();
    Reservation r;
    // store() is the first sample store, so the template carries that store's id as its key.
    r.storeKey = Field(sample.storeID.text());
    r.merchantId = Field(1001);
    r.requestType = Field(1);
    r.storeName = sample.storeName;
    r.storeAddress = Field(u"18 Zhongshan East 1st Road, Huangpu"_qs);
    r.storeTel = Field(u"021-6321 8888"_qs);
    return r;
}

QList<Reservation> reservations()
{
    // Times of day on the stores' clock, on days around today there, so one
    // booking is always ahead.
    const QTimeZone storeZone = StoreTime::zone();
    const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::nowMs(), storeZone).date();
    const struct
    {
        int days;
        QTime time;
        int people;
        int store;
    } samples[] = {{2, QTime(19, 0), 4, 0}, {-12, QTime(12, 30), 2, 4}, {-40, QTime(19, 30), 6, 2}};
    QList<Reservation> list;
    // Booking ids run 301, 302, 303.
    qint64 id = 301;
    for (const auto &sample : samples) {
        const Store at = stores().at(sample.store);
        Reservation r = reservationTemplate();
        r.reservationId = Field(id++);
        r.storeKey = Field(at.storeID.text());
        r.storeName = at.storeName;
        r.requestName = Field(u"Li Mei"_qs);
        r.requestTel = Field(u"13800000001"_qs);
        r.peopleCount = Field(sample.people);
        // Only the party of 6 asks for a private room.
        r.isBox = Field(sample.people > 4 ? 1 : 0);
        // If today is the 10th on the stores' clock, the first booking falls on the 12th at 19:00
        // there, stored as epoch milliseconds.
        r.appointmentTime = Field(QDateTime(today.addDays(sample.days), sample.time, storeZone).toMSecsSinceEpoch());
        r.requestMember = Field(MemberId);
        // Only the coming booking carries the extra note.
        r.addInfo = Field(sample.days > 0 ? Texts::get(u"dineByFriend"_qs) : QString());
        list.append(r);
    }
    return list;
}

MemberCoupons coupon()
{
    // The first row: 10% off lunch, five left, still in use.
    return coupons().constFirst();
}

namespace {

// An offer as the store page lists it, from a record made of it.
template <typename Held>
Event eventOf(const Held &held, int type)
{
    // Copies the fields both record types share; the caller gives the type, 3 for coupons and 1
    // for cards.
    Event event;
    event.eventId = held.eventId;
    event.eventType = Field(type);
    event.name = held.name;
    event.storeName = held.storeName;
    event.picture = held.picture;
    event.detailPic = held.detailPic;
    event.merchantId = held.merchantId;
    event.storeId = held.storeId;
    event.enableStoreIds = held.enableStoreIds;
    event.startTime = held.startTime;
    event.endTime = held.endTime;
    return event;
}

} // namespace

QList<Event> couponEvents()
{
    QList<Event> events;
    for (const MemberCoupons &held : coupons())
        events.append(eventOf(held, 3));
    return events;
}

QList<Event> pointCardEvents()
{
    QList<Event> events;
    // Only the part-filled and empty cards become events; brief and total points are added to what
    // eventOf copies.
    for (CardState state : {CardState::PartFilled, CardState::Empty}) {
        const PointCard held = card(state);
        Event event = eventOf(held, 1);
        event.brief = held.brief;
        event.totalPoints = held.totalPoints;
        events.append(event);
    }
    return events;
}

QList<Store> stores()
{
    const struct
    {
        int id;
        const char16_t *name;
        const char16_t *discount;
        const char16_t *cost;
        int rate;
    } samples[] = {
        {1, u"Bund Noodle House", u"10% off on weekdays", u"45", 4},
        {12, u"Green Leaf Tea Room", u"Second cup free", u"28", 3},
        {7, u"Golden Wok", u"", u"", 5},
        {14, u"Corner Bakery", u"20% off after 8 pm", u"15", 0},
        {9, u"Sunrise Grill", u"Lunch set 38", u"60", 2},
        {MarkupStoreId, MarkupStoreName, u"<i>1+1</i>", u"30", 3},
    };
    QList<Store> list;
    for (const auto &sample : samples) {
        Store store;
        store.storeID = Field(sample.id);
        store.storeName = Field(QString::fromUtf16(sample.name));
        store.discount = Field(QString::fromUtf16(sample.discount));
        // An empty cost leaves the field unset, so Golden Wok has no cost, while its empty
        // discount is stored as an empty string.
        if (*sample.cost)
            store.cost = Field(QString::fromUtf16(sample.cost));
        store.rate = Field(sample.rate);
        list.append(store);
    }
    return list;
}

PointCard card(CardState state)
{
    return cardOf(sampleOf(state));
}

Store markupStore()
{
    // The last row is the markup store, so its id and name are MarkupStoreId and MarkupStoreName.
    Store store = stores().last();
    store.address = Field(u"<img src=\"/etc/hosts\">5 <u>Mkt</u> St"_qs);
    store.tel = Field(u"021-5555-0101"_qs);
    store.intro = Field(u"<table><tr><td><h1>Big</h1></td><td>Soup &amp; <b>noodles</b></td></tr></table>"_qs);
    store.lat = Field(Latitude + 0.002);
    store.lon = Field(Longitude + 0.002);
    return store;
}

Store store()
{
    // The first row, id 1, is the store that every card's storeId and enableStoreIds point to.
    Store first = stores().first();
    first.address = Field(u"18 Zhongshan East 1st Road"_qs);
    first.tel = Field(u"021-6321-8888 13800138000"_qs);
    first.intro = Field(u"<p>Hand-pulled noodles since 1998, with a view over the river.</p>\n"
                        "<p>Members collect a stamp on every visit.</p>"_qs);
    // Just off the member's saved position, so the store shows up near them.
    first.lat = Field(Latitude + 0.0012);
    first.lon = Field(Longitude + 0.0009);
    return first;
}

} // namespace TourData
