#pragma once

#include "TileMath.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class QNetworkAccessManager;
class QNetworkReply;

// Map tiles by their address template: fetched through Qt Network with a
// disk cache in the data folder (places seen before show offline), capped in
// size, decoded off the UI thread and kept decoded in a small memory cache.
// A template that is not a valid tile address makes no request at all.
class TileSource : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MaxTileBytes = 512 * 1024;
    // A tile decoding to more pixels a side is refused, whatever its bytes.
    static constexpr int MaxTilePixels = 1024;
    static constexpr int MemoryTiles = 200;
    static constexpr int MaxTransfers = 6;
    static constexpr int TimeoutMs = 15000;
    static constexpr qint64 DiskCacheBytes = 64 * 1024 * 1024;

    explicit TileSource(QObject *parent = nullptr);
    ~TileSource() override;

    // Forgets the tiles held and the failures; transfers under the old
    // template are dropped when they end.
    void setUrlTemplate(const QString &text);
    bool isValid() const { return m_template.isValid(); }

    // The tiles wanted now, most wanted first (x already wrapped): those not
    // held, failed or on their way are queued, replacing the previous wish.
    void request(const QList<TileMath::TileId> &tiles);
    // A decoded tile, or a null image while it is missing.
    QImage cached(const TileMath::TileId &tile) const;
    bool hasFailed(const TileMath::TileId &tile) const { return m_failed.contains(tile); }
    // Queued, in transfer or decoding.
    int pendingCount() const { return int(m_queue.size() + m_busy.size()); }

Q_SIGNALS:
    void tileLoaded(const TileMath::TileId &tile);
    void tileFailed(const TileMath::TileId &tile);

private:
    void startTransfers();
    void fetch(const TileMath::TileId &tile, bool cacheOnly);
    void arrived(QNetworkReply *reply, const TileMath::TileId &tile, bool cacheOnly);
    void decode(const TileMath::TileId &tile, const QByteArray &bytes);
    void finish(const TileMath::TileId &tile, const QImage &image);

    TileMath::UrlTemplate m_template;
    QNetworkAccessManager *m_network = nullptr;
    QCache<TileMath::TileId, QImage> m_memory;
    QSet<TileMath::TileId> m_failed;
    QList<TileMath::TileId> m_queue;
    QSet<TileMath::TileId> m_busy;
    int m_transfers = 0;
    int m_generation = 0;
};
