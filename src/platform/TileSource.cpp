/*
 * Fetches map tiles over the network with a disk cache, decodes them on a worker thread and keeps
 * them in a memory cache. request fills a queue, startTransfers keeps at most MaxTransfers
 * requests running, and each reply goes through arrived, then decode, then finish, which emits
 * tileLoaded or tileFailed. m_busy marks tiles from their start until finish. m_generation, raised
 * on each template change, makes results of older transfers be ignored. A tile that fails stays
 * failed until the template is set again.
 */
#include "TileSource.h"

#include "AppPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent>

namespace {

// QImageReader takes its allocation limit in megabytes.
constexpr int MaxAllocationMb = 16;

QImage decodeTile(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(MaxAllocationMb);
    // The size comes from the image header, so an oversized tile is refused before its pixels are
    // decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > TileSource::MaxTilePixels || size.height() > TileSource::MaxTilePixels)
        return {};
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Every tile ends up TileSize square, whatever size the server sends.
    if (image.size() != QSize(TileMath::TileSize, TileMath::TileSize))
        image = image.scaled(TileMath::TileSize, TileMath::TileSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The format the raster painter draws fastest.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

} // namespace

TileSource::TileSource(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    // Each tile is inserted with the default cost of 1, so the cache holds up to MemoryTiles
    // tiles.
    m_memory.setMaxCost(MemoryTiles);
    auto *cache = new QNetworkDiskCache(m_network);
    cache->setCacheDirectory(QDir(AppPaths::documentsDir()).filePath(u"map-tiles"_qs));
    cache->setMaximumCacheSize(DiskCacheBytes);
    m_network->setCache(cache);
}

TileSource::~TileSource() = default;

void TileSource::setUrlTemplate(const QString &text)
{
    m_template = TileMath::UrlTemplate(text);
    m_memory.clear();
    m_failed.clear();
    m_queue.clear();
    m_busy.clear();
    // The transfer counter is left as it is: transfers still running keep their slots until they
    // finish.
    ++m_generation;
}

void TileSource::request(const QList<TileMath::TileId> &tiles)
{
    if (!isValid())
        return;
    // Replacing the queue drops tiles that are no longer wanted. The checks skip tiles already
    // held, failed or busy, and any repeats in the list.
    m_queue.clear();
    for (const TileMath::TileId &tile : tiles) {
        if (!m_memory.contains(tile) && !m_failed.contains(tile) && !m_busy.contains(tile)
            && !m_queue.contains(tile))
            m_queue.append(tile);
    }
    startTransfers();
}

QImage TileSource::cached(const TileMath::TileId &tile) const
{
    const QImage *image = m_memory.object(tile);
    return image ? *image : QImage();
}

void TileSource::startTransfers()
{
    while (m_transfers < MaxTransfers && !m_queue.isEmpty()) {
        const TileMath::TileId tile = m_queue.takeFirst();
        m_busy.insert(tile);
        fetch(tile, false);
    }
}

void TileSource::fetch(const TileMath::TileId &tile, bool cacheOnly)
{
    QNetworkRequest request(m_template.url(tile));
    request.setTransferTimeout(TimeoutMs);
    // PreferCache serves a cached copy when it is still valid. AlwaysCache, used for the offline
    // retry, takes any cached copy and never goes to the network.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         cacheOnly ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferCache);
    QNetworkReply *reply = m_network->get(request);
    ++m_transfers;
    // The body is capped twice: at once from Content-Length, and again as bytes arrive. Aborting
    // ends the reply with OperationCanceledError.
    const auto cap = [reply](qint64 bytes) {
        if (bytes > MaxTileBytes)
            reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap] {
        cap(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [cap](qint64 received, qint64) { cap(received); });
    const int generation = m_generation;
    connect(reply, &QNetworkReply::finished, this, [this, reply, tile, cacheOnly, generation] {
        reply->deleteLater();
        --m_transfers;
        if (generation == m_generation)
            arrived(reply, tile, cacheOnly);
        startTransfers();
    });
}

void TileSource::arrived(QNetworkReply *reply, const TileMath::TileId &tile, bool cacheOnly)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        // Reading one byte past the cap is how an oversized body is detected.
        const QByteArray bytes = reply->read(MaxTileBytes + 1);
        if (bytes.size() <= MaxTileBytes) {
            decode(tile, bytes);
            return;
        }
    }
    // Without the network a tile seen before still shows, however old.
    const bool networkDown = status == 0 && reply->error() != QNetworkReply::OperationCanceledError;
    if (networkDown && !cacheOnly) {
        // The retry keeps the tile busy and takes a transfer slot of its own; if it also fails,
        // the tile fails.
        fetch(tile, true);
        return;
    }
    finish(tile, {});
}

void TileSource::decode(const TileMath::TileId &tile, const QByteArray &bytes)
{
    auto *watcher = new QFutureWatcher<QImage>(this);
    const int generation = m_generation;
    // The watcher lives until its result is read; a template change made while decoding discards
    // the result.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, tile, generation] {
        watcher->deleteLater();
        if (generation == m_generation)
            finish(tile, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(decodeTile, bytes));
}

void TileSource::finish(const TileMath::TileId &tile, const QImage &image)
{
    m_busy.remove(tile);
    if (image.isNull()) {
        m_failed.insert(tile);
        Q_EMIT tileFailed(tile);
        return;
    }
    // The cache owns the new image and deletes it when it evicts the tile.
    m_memory.insert(tile, new QImage(image));
    Q_EMIT tileLoaded(tile);
}
