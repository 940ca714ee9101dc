/*
 * Keeps the record of accepted QR payloads in the SQLite store: one row per merchant and creation
 * millisecond in accepted_payloads, plus a watermark time in store_values. tryAccept works inside
 * one transaction. It first drops the entries whose window has closed and raises the watermark to
 * the newest of them, then refuses the payload if it lies at or under the watermark or is already
 * stored, and otherwise inserts it. The shared instance is created lazily under a mutex, and
 * building it moves any entries from the old JSON file into the database.
 */
#include "AcceptedPayloads.h"

#include "AppPaths.h"
#include "SQLiteHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace {

// Only creating and resetting the shared instance take this lock; the methods do not.
QMutex instanceLock;
std::unique_ptr<AcceptedPayloads> &instance()
{
    static std::unique_ptr<AcceptedPayloads> shared;
    return shared;
}

const QString kWatermark = QStringLiteral("acceptedPayloadsWatermark");

// The file holds times as decimal strings. A JSON number has an empty toString and so gives
// nullopt, as does any text that is not a whole 64-bit number.
std::optional<qint64> timeFromJson(const QJsonValue &value)
{
    bool ok = false;
    const qint64 ms = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(ms) : std::nullopt;
}

} // namespace

AcceptedPayloads &AcceptedPayloads::getInstance()
{
    QMutexLocker locker(&instanceLock);
    auto &shared = instance();
    if (!shared)
        shared.reset(new AcceptedPayloads());
    return *shared;
}

void AcceptedPayloads::resetInstance()
{
    QMutexLocker locker(&instanceLock);
    instance().reset();
}

QString AcceptedPayloads::filePath()
{
    return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("acceptedPayloads.json"));
}

AcceptedPayloads::AcceptedPayloads()
{
    adoptFile();
}

// Reads at most the first MiB of the file. Entries without a string merchantId or a decimal madeAt
// are skipped. After the first failed write the rest are skipped too, nothing is committed, and
// the file stays for the next instance.
void AcceptedPayloads::adoptFile()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return; // none
    const QJsonObject root = QJsonDocument::fromJson(file.read(1024 * 1024)).object();
    file.close();
    SQLiteHelper &store = SQLiteHelper::getInstance();
    SQLiteHelper::Transaction transaction(store);
    bool written = transaction.isActive();
    // INSERT OR REPLACE takes the file's watermark, and INSERT OR IGNORE keeps rows that are
    // already stored, so adopting the same entries twice adds nothing.
    if (const auto mark = timeFromJson(root.value(QLatin1String("watermark"))); mark && written)
        written = store.execute(QStringLiteral("INSERT OR REPLACE INTO store_values (name, value) VALUES (?, ?)"),
                                {Field(kWatermark), Field(*mark)});
    const QJsonArray entries = root.value(QLatin1String("accepted")).toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonObject object = entry.toObject();
        const QJsonValue merchant = object.value(QLatin1String("merchantId"));
        const auto madeAt = timeFromJson(object.value(QLatin1String("madeAt")));
        if (written && merchant.isString() && madeAt)
            written = store.execute(
                QStringLiteral("INSERT OR IGNORE INTO accepted_payloads (merchantId, madeAt) VALUES (?, ?)"),
                {Field(merchant.toString()), Field(*madeAt)});
    }
    // The file goes only once its entries are safely in the database.
    if (written && transaction.commit())
        QFile::remove(filePath());
}

// has tells an absent watermark apart from one that is 0, since 0 is a valid time; with no row the
// answer is 0 and has is false.
qint64 AcceptedPayloads::watermark(bool *has)
{
    const auto rows = SQLiteHelper::getInstance().selectValues(
        QStringLiteral("SELECT value FROM store_values WHERE name = ?"), {Field(kWatermark)});
    *has = !rows.isEmpty();
    return *has ? rows.first().first().toId() : 0;
}

bool AcceptedPayloads::dropExpired(qint64 nowMs)
{
    SQLiteHelper &store = SQLiteHelper::getInstance();
    // The window of a payload made at t closes after t + kWindowMs; compared
    // without overflow for times near the 64-bit limits.
    if (nowMs < std::numeric_limits<qint64>::min() + kWindowMs + 1)
        return true;
    // With nowMs = 1,000,000 this is 400,000: a payload made at 400,000 is 600,000 ms old and out
    // of its window, while one made at 400,001 is 599,999 ms old and still inside it.
    const qint64 closedAtOrBefore = nowMs - kWindowMs - 1;
    const auto newest = store.selectValues(
        QStringLiteral("SELECT MAX(madeAt) FROM accepted_payloads WHERE madeAt <= ?"), {Field(closedAtOrBefore)});
    // No closed entry: either no row, or MAX over no rows gives NULL, so there is nothing to drop.
    if (newest.isEmpty() || !newest.first().first().isSet())
        return true;
    bool has = false;
    // The watermark only rises. When none is stored, the 0 answered for it must not take part, so
    // the newest closed time is stored as it is; for a time of -5, max would otherwise store 0.
    const qint64 mark = std::max(newest.first().first().toId(), watermark(&has));
    return store.execute(QStringLiteral("INSERT OR REPLACE INTO store_values (name, value) VALUES (?, ?)"),
                         {Field(kWatermark), Field(has ? mark : newest.first().first().toId())})
        && store.execute(QStringLiteral("DELETE FROM accepted_payloads WHERE madeAt <= ?"), {Field(closedAtOrBefore)});
}

// Anything at or before the watermark counts as accepted without a lookup, because its entry may
// already have been dropped; anything later needs an exact match on merchant and millisecond.
bool AcceptedPayloads::isAccepted(const QString &merchantId, qint64 madeAtMs)
{
    bool has = false;
    const qint64 mark = watermark(&has);
    if (has && madeAtMs <= mark)
        return true;
    return !SQLiteHelper::getInstance()
                .selectValues(QStringLiteral("SELECT 1 FROM accepted_payloads WHERE merchantId = ? AND madeAt = ?"),
                              {Field(merchantId), Field(madeAtMs)})
                .isEmpty();
}

// Dropping comes before the check, so a payload whose entry was just dropped is still caught by
// the raised watermark. Any failed step returns false without committing, which refuses the
// payload.
bool AcceptedPayloads::tryAccept(const QString &merchantId, qint64 madeAtMs, qint64 nowMs)
{
    SQLiteHelper &store = SQLiteHelper::getInstance();
    SQLiteHelper::Transaction transaction(store);
    if (!transaction.isActive() || !dropExpired(nowMs) || isAccepted(merchantId, madeAtMs))
        return false;
    return store.execute(QStringLiteral("INSERT INTO accepted_payloads (merchantId, madeAt) VALUES (?, ?)"),
                         {Field(merchantId), Field(madeAtMs)})
        && transaction.commit();
}

int AcceptedPayloads::size()
{
    const auto rows = SQLiteHelper::getInstance().selectValues(QStringLiteral("SELECT COUNT(*) FROM accepted_payloads"));
    return rows.isEmpty() ? 0 : rows.first().first().toInt();
}
