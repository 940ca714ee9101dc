/*
 * Serves HTTP on the loopback interface for the tour. The constructor listens on a port the system
 * picks. Each connection's readyRead handler gathers the request in a socket property until the
 * headers and the whole body are in, then answer maps the path to a reply. JSON lists come from
 * fixed samples and TourData, pictures are gradient PNGs drawn on each request, map tiles come
 * from DemoMap, and any other path gets a 404. Every reply closes its connection once written.
 */
#include "TourService.h"

#include "DemoMap.h"
#include "Entity.h"
#include "TourData.h"

#include <QFontMetrics>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

// All times in the JSON are milliseconds since the epoch, so one day is this many milliseconds.
constexpr qint64 kDay = 24LL * 3600 * 1000;
constexpr qint64 kStart = 1704067200000LL; // 2024-01-01 00:00 UTC
constexpr qint64 kEnd = 2082758400000LL; // 2036-01-01 00:00 UTC
// The limit applies to the gathered bytes, headers and body together, and is checked after each
// read. A larger request has its connection aborted without a reply.
constexpr int MaxRequestBytes = 64 * 1024;

// newsTitle cycles through these ten titles, so news item 10 carries the first title again.
const char16_t *const kNewsTitles[] = {
    u"Spring menu at the Bund", u"Coffee card doubles up", u"Cinema nights", u"New bookshop corner",
    u"Members' week", u"Dumpling festival", u"Tea tasting Saturdays", u"Bakery opens early",
    u"Karaoke happy hour", u"Late-night hotpot",
};

// Fills the image with a diagonal gradient, from the first colour at the top left to the second at
// the bottom right. It then draws the caption in bold white, starting a sixteenth of the width in
// from the left and centred vertically, and returns the image as PNG bytes.
QByteArray picture(QSize size, const QColor &from, const QColor &to, const QString &caption)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    // As large as the caption fits across the picture.
    for (int pixels = size.height() / 6; pixels > 8; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(caption) < size.width() * 7 / 8)
            break;
    }
    painter.setFont(font);
    painter.drawText(image.rect().adjusted(size.width() / 16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, caption);
    painter.end();
    return TourData::pngOf(image);
}

QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString newsTitle(int i)
{
    // The index wraps modulo the table size, so i must not be negative.
    return QString::fromUtf16(kNewsTitles[i % std::size(kNewsTitles)]);
}

} // namespace

TourService::TourService()
{
    // Port 0 lets the system choose the port, and baseUrl reads it back. A failed listen shows
    // only through isListening.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Takes every pending connection on each signal, since several may be waiting when it
        // fires.
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

QString TourService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
}

void TourService::serve(QTcpSocket *socket)
{
    // Frees each socket once its peer or the reply closes the connection.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // Bytes arrive in pieces. Keeping them in a property on the socket gives each connection
        // its own buffer without the service keeping any table of them.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        // The size limit is checked before the header search, so a request that never finishes its
        // headers cannot grow the buffer without end.
        if (buffer.size() > MaxRequestBytes) {
            socket->abort();
            return;
        }
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        // Looks for content-length in any letter case; 15 is the length of that name with its
        // colon. Without the header the body counts as empty. If it appears twice, the last one
        // wins. Splitting on newline leaves the carriage returns in place, and trimmed drops them.
        for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The request is complete once it holds the headers, the four bytes of the blank line and
        // then length bytes of body. Until then the handler returns and waits for more.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        QByteArray path = requestLine.value(1);
        // Cuts the query off, so /getEventList?x=1 becomes /getEventList. Parameters are read only
        // from the body.
        path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
        QByteArray contentType = "application/json";
        int status = 200;
        // answer may change contentType and status. They start as JSON and 200.
        const QByteArray body = answer(path, buffer.mid(headerEnd + 4, length), contentType, status);
        // answer gives only 200 or 404, so the status text has just these two forms.
        socket->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found")
                      + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    });
}

QByteArray TourService::answer(const QByteArray &path, const QByteArray &body, QByteArray &contentType,
                               int &status) const
{
    // The body is read as a URL-encoded form. A missing parameter reads as empty, and toInt turns
    // that into 0.
    const QUrlQuery form(QString::fromUtf8(body));
    const QString base = baseUrl();
    if (path.contains("getEventList")) {
        // Indices are clamped to 0 through NewsCount-1. For example, startIndex 15 with endIndex
        // 30 gives items 15 to 19, and an end below the start gives an empty array. Each item
        // starts a week after the one before it.
        const int start = std::max(0, form.queryItemValue(u"startIndex"_qs).toInt());
        const int end = std::min(NewsCount - 1, form.queryItemValue(u"endIndex"_qs).toInt());
        QJsonArray news;
        for (int i = start; i <= end; ++i)
            news.append(QJsonObject{{u"title"_qs, newsTitle(i)},
                                    {u"content"_qs, u"Offers for members at the stores of the group, this week and the next."_qs},
                                    {u"bImgUrl"_qs, base + u"tour/news-%1.html"_qs.arg(i)},
                                    {u"startTime"_qs, kStart + i * 7 * kDay},
                                    {u"endTime"_qs, kEnd}});
        return compact(news);
    }
    if (path.contains("getBannerList")) {
        QJsonArray banners;
        // The three banners carry storeID 1, 0 and 3, so the middle banner points at no store. All
        // three open news page 0.
        for (int i = 0; i < 3; ++i)
            banners.append(QJsonObject{{u"storeID"_qs, i == 1 ? 0 : i + 1},
                                       {u"imgUrl"_qs, base + u"tour/banner-%1.png"_qs.arg(i)},
                                       {u"clickUrl"_qs, base + u"tour/news-0.html"_qs}});
        return compact(banners);
    }
    if (path.contains("getStoreMainCategoryList")) {
        const auto sub = [](int id, const QString &name) {
            return QJsonObject{{u"subCategoryID"_qs, id}, {u"subCategoryName"_qs, name}};
        };
        return compact(QJsonArray{
            QJsonObject{{u"mainCategoryID"_qs, 1}, {u"mainCategoryName"_qs, u"Dining"_qs},
                        {u"subCategories"_qs, QJsonArray{sub(101, u"Chinese"_qs), sub(102, u"Western"_qs)}}},
            QJsonObject{{u"mainCategoryID"_qs, 2}, {u"mainCategoryName"_qs, u"Cafe & Dessert"_qs},
                        {u"subCategories"_qs, QJsonArray{sub(201, u"Coffee"_qs), sub(202, u"Tea house"_qs)}}}});
    }
    // The sample stores on every store list: brands, nearby (placed around the
    // sample position) and search results; one page only.
    if (path.contains("getBrandStoreList") || path.contains("getEventStoreListByMainCategory")
        || path.contains("getStoreListBySearch")) {
        QJsonArray stores;
        // A search finds the stores whose name holds the keyword.
        const QString keyword = path.contains("getStoreListBySearch")
            ? form.queryItemValue(u"keyword"_qs, QUrl::FullyDecoded).trimmed()
            : QString();
        // Stores are sent only when startIndex is 0. Any later page comes back empty, which ends
        // the paging.
        if (form.queryItemValue(u"startIndex"_qs).toInt() == 0) {
            int i = 0;
            for (const Store &store : TourData::stores()) {
                if (!store.storeName.text().contains(keyword, Qt::CaseInsensitive))
                    continue;
                QJsonObject map = EntityRecords::toMap(store);
                map.insert(u"storePicUrl"_qs, base + u"tour/store-%1.png"_qs.arg(store.storeID.toId()));
                // i counts only the stores that were kept, and positions spread out from the
                // sample spot. For example, the third kept store (i = 2) sits 0.017 north and
                // 0.006 east of it.
                map.insert(u"lat"_qs, TourData::Latitude + 0.001 + 0.004 * i * i);
                map.insert(u"lon"_qs, TourData::Longitude + 0.003 * i);
                stores.append(map);
                ++i;
            }
        }
        return compact(stores);
    }
    if (path.contains("shakeStoreEvents")) {
        QJsonArray events;
        const char16_t *const names[] = {u"10% off lunch", u"Free dessert", u"Two for one"};
        int i = 0;
        // Takes at most three stores, which matches the three names, so names[i] stays in range.
        // The event ids run from 11 up.
        for (const Store &store : TourData::stores().mid(0, 3)) {
            events.append(QJsonObject{{u"eventId"_qs, 11 + i},
                                      {u"eventType"_qs, 3},
                                      {u"name"_qs, QString::fromUtf16(names[i])},
                                      {u"storeId"_qs, store.storeID.json()},
                                      {u"storeName"_qs, store.storeName.json()},
                                      {u"picture"_qs, base + u"tour/coupon-%1.png"_qs.arg(i)},
                                      {u"startTime"_qs, kStart},
                                      {u"endTime"_qs, kEnd}});
            ++i;
        }
        return compact(events);
    }
    if (path.contains("salesEventsByOuterStore")) {
        // A path with the 1/ segment gets the point-card events. Any other path gets only the
        // first coupon event.
        const bool cards = path.contains("salesEventsByOuterStore/1/");
        QJsonArray events;
        for (const Event &event : cards ? TourData::pointCardEvents() : TourData::couponEvents().mid(0, 1))
            events.append(EntityRecords::toMap(event));
        return compact(events);
    }
    if (path.contains("getStoreInfo")) {
        // Only the markup store's id picks the markup store. Any other id, or none, gets the usual
        // sample store.
        const bool markup = form.queryItemValue(u"storeID"_qs).toInt() == TourData::MarkupStoreId;
        QJsonObject map = EntityRecords::toMap(markup ? TourData::markupStore() : TourData::store());
        map.insert(u"storePicUrl"_qs, base + u"tour/store-1.png"_qs);
        return compact(map);
    }
    if (path.contains("getStoreCommentList")) {
        const char16_t *const texts[] = {
            u"Hand-pulled noodles made in front of you, and the broth is rich. Worth the queue at lunch.",
            // Markup from a member shows as text.
            u"<i>Loved it</i> <img src=\"picture-0.png\"> &lt;3 <table><tr><td>5/5</td></tr></table>",
            u"Good value for a quick dinner; a little noisy when it is full.",
            u"We came with the whole family and got a private room at short notice. The beef noodles are the best "
            u"in town and the dumplings are nearly as good.",
            u"Friendly staff."};
        const char16_t *const names[] = {u"Lily", u"<b>Ann</b>", u"Chen", u"Mei", u"Tom"};
        QJsonArray comments;
        // The five comments get serviceRate 5, 4, 3, 5, 4 and cpRate 5 down to 1. They are dated
        // from 20 days after kStart down to 16 days after it.
        for (int i = 0; i < 5; ++i)
            comments.append(QJsonObject{{u"memberNickname"_qs, QString::fromUtf16(names[i])},
                                        {u"comment"_qs, QString::fromUtf16(texts[i])},
                                        {u"serviceRate"_qs, 5 - i % 3},
                                        {u"qualityRate"_qs, 4},
                                        {u"enviromentRate"_qs, 3 + i % 2},
                                        {u"cpRate"_qs, 5 - i},
                                        {u"recordTime"_qs, kStart + (20 - i) * kDay},
                                        {u"storeID"_qs, 1}});
        return compact(comments);
    }
    if (path.contains("getMemberComment")) {
        return compact(QJsonObject{{u"comment"_qs, u"Great noodles, quick service."_qs},
                                   {u"serviceRate"_qs, 4},
                                   {u"qualityRate"_qs, 5},
                                   {u"enviromentRate"_qs, 3},
                                   {u"cpRate"_qs, 4},
                                   {u"storeID"_qs, 1}});
    }
    // Everything below answers with bytes rather than JSON. The type is set before the tile check,
    // so tiles and pictures share it.
    contentType = "image/png";
    // The map tiles of the demo area, as the reference services serve them.
    if (path.startsWith("/tiles/") && path.endsWith(".png")) {
        // Drops the 7 bytes of /tiles/ and the 4 of .png, so /tiles/12/3/4.png gives 12, 3 and 4.
        // Missing parts read as 0, but only exactly three parts inside the demo area get a tile.
        // Any other tile path falls through to the checks below and ends at the 404.
        const QList<QByteArray> parts = path.mid(7, path.size() - 11).split('/');
        const TileMath::TileId tile{parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt()};
        if (parts.size() == 3 && DemoMap::builtIn().covers(tile))
            return DemoMap::png(DemoMap::builtIn().render(tile));
    }
    // Pictures are matched by prefix only, so every index after a prefix gets the same picture.
    if (path.startsWith("/tour/banner-"))
        return picture(QSize(640, 240), QColor(0x2E, 0x96, 0x9D), QColor(0x43, 0x56, 0x62),
                       u"Demo Merchant Group"_qs);
    if (path.startsWith("/tour/store-"))
        return picture(QSize(152, 128), QColor(0x4E, 0x34, 0x2E), QColor(0xC8, 0x9F, 0x7A), u"Store"_qs);
    if (path.startsWith("/tour/coupon-"))
        return picture(QSize(152, 128), QColor(0xC0, 0x2D, 0x5A), QColor(0xF2, 0x9E, 0x4C), u"Coupon"_qs);
    if (path.startsWith("/tour/picture-"))
        return picture(QSize(560, 280), QColor(0x1E, 0x4D, 0x7B), QColor(0x6F, 0xB1, 0xD9), newsTitle(0));
    // Every news page, whatever its number, shows the first title and links on to news-1.html.
    if (path.startsWith("/tour/news-")) {
        contentType = "text/html; charset=utf-8";
        // A margin of its own, as the demo's news pages have.
        return "<html><body style=\"margin: 16px\"><h2>" + newsTitle(0).toUtf8()
            + "</h2><p><img src=\"picture-0.png\"></p><p>Seasonal dishes at all our restaurants. Ask at any "
              "store of the group, or open the coupon tab.</p><p><a href=\"news-1.html\">Next news</a> "
              "&middot; <a href=\"https://www.example.org/\">The group on the web</a></p></body></html>";
    }
    // Anything not matched above gets a plain-text 404.
    contentType = "text/plain";
    status = 404;
    return "not found";
}
