/*
 * Keeps sync bookkeeping in SQL tables through the SQLiteHelper store, keyed by member and by a
 * kind string that is the kind's record table name. markChanged raises the per-kind revision in
 * sync_state and copies it onto the record's row in sync_pending. acknowledge deletes only rows
 * not changed again since they were sent. Other queries count or list waiting work, including rows
 * in the two log tables. sync_taken counts logs already taken, sync_refused stores rejected
 * uploads as JSON, and adoptPreferenceMarks moves old per-type flags from the preferences file
 * into sync_pending.
 */
#include "SyncLedger.h"

#include "SQLiteHelper.h"

#include <QJsonDocument>
#include <QSettings>

SyncLedger::SyncLedger(SQLiteHelper &store) : m_store(store) {}

QString SyncLedger::recordTable(Kind kind)
{
    // Any kind other than PointCards gets the coupon names.
    return kind == Kind::PointCards ? QStringLiteral("PointCard") : QStringLiteral("MemberCoupons");
}

QString SyncLedger::logTable(Kind kind)
{
    return kind == Kind::PointCards ? QStringLiteral("PointCardLog") : QStringLiteral("MemberCouponLogs");
}

QString SyncLedger::keyColumn(Kind kind)
{
    return kind == Kind::PointCards ? QStringLiteral("cardKey") : QStringLiteral("couponKey");
}

QString SyncLedger::kindName(Kind kind)
{
    // The stored kind is a table name, which refused() later reads back by its prefix.
    return recordTable(kind);
}

qint64 SyncLedger::integer(const QString &sql, const QList<Field> &arguments)
{
    const QList<QList<Field>> rows = m_store.selectValues(sql, arguments);
    // No row, or an SQL NULL, reads as 0, so a member with no sync_state row has revision 0.
    return rows.isEmpty() || rows.first().isEmpty() ? 0 : rows.first().first().toId();
}

bool SyncLedger::markChanged(qint64 memberId, Kind kind, const QString &recordKey)
{
    const QString name = kindName(kind);
    // The first change inserts revision 1, and each later one adds 1.
    if (!m_store.execute(QStringLiteral("INSERT INTO sync_state (memberId, kind, revision) VALUES (?, ?, 1)"
                                        " ON CONFLICT (memberId, kind) DO UPDATE SET revision = revision + 1"),
                         {Field(memberId), Field(name)}))
        return false;
    // With no key, only the revision moves and no record is listed.
    if (recordKey.isEmpty())
        return true;
    // Copies the revision just raised: if the state goes from 4 to 5, the record's pending row
    // becomes 5 even if it held 3.
    return m_store.execute(
        QStringLiteral("INSERT INTO sync_pending (memberId, kind, recordKey, revision)"
                       " SELECT memberId, kind, ?, revision FROM sync_state WHERE memberId = ? AND kind = ?"
                       " ON CONFLICT (memberId, kind, recordKey) DO UPDATE SET revision = excluded.revision"),
        {Field(recordKey), Field(memberId), Field(name)});
}

qint64 SyncLedger::revision(qint64 memberId, Kind kind)
{
    return integer(QStringLiteral("SELECT revision FROM sync_state WHERE memberId = ? AND kind = ?"),
                   {Field(memberId), Field(kindName(kind))});
}

QList<SyncLedger::PendingRecord> SyncLedger::pendingRecords(qint64 memberId, Kind kind, int limit)
{
    QList<PendingRecord> records;
    // Sorting by revision gives the records changed longest ago first.
    const QList<QList<Field>> rows = m_store.selectValues(
        QStringLiteral("SELECT recordKey, revision FROM sync_pending WHERE memberId = ? AND kind = ?"
                       " ORDER BY revision LIMIT ?"),
        {Field(memberId), Field(kindName(kind)), Field(limit)});
    records.reserve(rows.size());
    for (const QList<Field> &row : rows)
        records.append({row.at(0).text(), row.at(1).toId()});
    return records;
}

bool SyncLedger::acknowledge(qint64 memberId, Kind kind, const QList<PendingRecord> &sent)
{
    // All deletes share one savepoint, so an early return leaves every pending row as it was.
    SQLiteHelper::Transaction transaction(m_store);
    if (!transaction.isActive())
        return false;
    const QString name = kindName(kind);
    for (const PendingRecord &record : sent) {
        // A record sent at revision 5 and changed again to 7 keeps its row, since 7 > 5.
        if (!m_store.execute(QStringLiteral("DELETE FROM sync_pending WHERE memberId = ? AND kind = ?"
                                            " AND recordKey = ? AND revision <= ?"),
                             {Field(memberId), Field(name), Field(record.key), Field(record.revision)}))
            return false;
    }
    return transaction.commit();
}

int SyncLedger::waitingLogs(qint64 memberId, Kind kind)
{
    // The table name is interpolated, but logTable only ever returns one of two fixed names.
    return int(integer(QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE memberId = ?").arg(logTable(kind)),
                       {Field(memberId)}));
}

bool SyncLedger::noteTaken(qint64 memberId, Kind kind, const QString &recordKey)
{
    // Counts logs per record, starting at 1 and adding 1 for each later take.
    return m_store.execute(QStringLiteral("INSERT INTO sync_taken (memberId, kind, recordKey, logs) VALUES (?, ?, ?, 1)"
                                          " ON CONFLICT (memberId, kind, recordKey) DO UPDATE SET logs = logs + 1"),
                           {Field(memberId), Field(kindName(kind)), Field(recordKey)});
}

int SyncLedger::takenNotShown(Kind kind, const QString &recordKey)
{
    // Sums over every member for this record; COALESCE turns no rows into 0.
    return int(integer(QStringLiteral("SELECT COALESCE(SUM(logs), 0) FROM sync_taken WHERE kind = ? AND recordKey = ?"),
                       {Field(kindName(kind)), Field(recordKey)}));
}

bool SyncLedger::clearTaken(qint64 memberId, Kind kind)
{
    return m_store.execute(QStringLiteral("DELETE FROM sync_taken WHERE memberId = ? AND kind = ?"),
                           {Field(memberId), Field(kindName(kind))});
}

bool SyncLedger::hasPending(qint64 memberId, Kind kind)
{
    // Each EXISTS yields 0 or 1, so the result is 0 or 1; memberId is bound once per subquery.
    return integer(QStringLiteral("SELECT EXISTS (SELECT 1 FROM sync_pending WHERE memberId = ? AND kind = ?)"
                                  " OR EXISTS (SELECT 1 FROM `%1` WHERE memberId = ?)")
                       .arg(logTable(kind)),
                   {Field(memberId), Field(kindName(kind)), Field(memberId)})
        != 0;
}

int SyncLedger::waitingChanges(qint64 memberId)
{
    // ?1 reuses the single binding. UNION drops duplicate keys, so a key that is both pending and
    // logged counts once.
    return int(integer(QStringLiteral("SELECT COUNT(*) FROM (SELECT recordKey FROM sync_pending WHERE memberId = ?1"
                                      " UNION SELECT cardKey FROM PointCardLog WHERE memberId = ?1"
                                      " UNION SELECT couponKey FROM MemberCouponLogs WHERE memberId = ?1)"),
                       {Field(memberId)}));
}

QList<qint64> SyncLedger::membersWithPending()
{
    QList<qint64> members;
    const QList<QList<Field>> rows = m_store.selectValues(
        QStringLiteral("SELECT memberId FROM sync_pending UNION SELECT memberId FROM PointCardLog"
                       " UNION SELECT memberId FROM MemberCouponLogs"));
    for (const QList<Field> &row : rows) {
        const qint64 member = row.value(0).toId();
        // Skips member ids of 0 or below, and any id already listed.
        if (member > 0 && !members.contains(member))
            members.append(member);
    }
    return members;
}

void SyncLedger::noteSuccess(qint64 memberId, Kind kind, qint64 atMs)
{
    // Updates only lastSuccess on an existing row and leaves its revision alone.
    m_store.execute(QStringLiteral("INSERT INTO sync_state (memberId, kind, lastSuccess) VALUES (?, ?, ?)"
                                   " ON CONFLICT (memberId, kind) DO UPDATE SET lastSuccess = excluded.lastSuccess"),
                    {Field(memberId), Field(kindName(kind)), Field(atMs)});
}

qint64 SyncLedger::lastSuccess(qint64 memberId)
{
    // The newest success across both kinds; with no rows MAX is NULL, which integer() reads as 0.
    return integer(QStringLiteral("SELECT MAX(lastSuccess) FROM sync_state WHERE memberId = ?"), {Field(memberId)});
}

bool SyncLedger::setAside(qint64 memberId, Kind kind, bool isLog, int status, const QList<QJsonObject> &records,
                          qint64 atMs)
{
    SQLiteHelper::Transaction transaction(m_store);
    if (!transaction.isActive())
        return false;
    // Storing the table name lets refused() tell a log from a record later.
    const QString name = isLog ? logTable(kind) : recordTable(kind);
    for (const QJsonObject &record : records) {
        const QString text = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
        if (!m_store.execute(QStringLiteral("INSERT INTO sync_refused (memberId, kind, status, record, refusedAt)"
                                            " VALUES (?, ?, ?, ?, ?)"),
                             {Field(memberId), Field(name), Field(status), Field(text), Field(atMs)}))
            return false;
    }
    return transaction.commit();
}

QList<SyncLedger::Refused> SyncLedger::refused(qint64 memberId)
{
    QList<Refused> list;
    const QList<QList<Field>> rows = m_store.selectValues(
        QStringLiteral("SELECT id, kind, status, record FROM sync_refused WHERE memberId = ? ORDER BY id"),
        {Field(memberId)});
    for (const QList<Field> &row : rows) {
        Refused entry;
        entry.id = row.at(0).toId();
        const QString table = row.at(1).text();
        // The prefix matches both PointCard and PointCardLog; everything else is taken as coupons.
        entry.kind = table.startsWith(QLatin1String("PointCard")) ? Kind::PointCards : Kind::Coupons;
        entry.isLog = table == logTable(entry.kind);
        entry.status = row.at(2).toInt();
        // Text that does not parse as a JSON object yields an empty object.
        entry.record = QJsonDocument::fromJson(row.at(3).text().toUtf8()).object();
        list.append(entry);
    }
    return list;
}

int SyncLedger::refusedCount(qint64 memberId)
{
    return int(integer(QStringLiteral("SELECT COUNT(*) FROM sync_refused WHERE memberId = ?"), {Field(memberId)}));
}

int SyncLedger::takeUntold(qint64 memberId)
{
    const int untold = int(integer(QStringLiteral("SELECT COUNT(*) FROM sync_refused WHERE memberId = ? AND told = 0"),
                                   {Field(memberId)}));
    // Marks every refusal of the member as told, but only when some were still untold.
    if (untold > 0)
        m_store.execute(QStringLiteral("UPDATE sync_refused SET told = 1 WHERE memberId = ?"), {Field(memberId)});
    return untold;
}

bool SyncLedger::removeRefused(qint64 id)
{
    return m_store.execute(QStringLiteral("DELETE FROM sync_refused WHERE id = ?"), {Field(id)});
}

void SyncLedger::adoptPreferenceMarks(const QString &preferencesFile)
{
    QSettings preferences(preferencesFile, QSettings::IniFormat);
    for (const Kind kind : kKinds) {
        const QString key = QStringLiteral("unsynced_changes/") + recordTable(kind);
        // A missing key reads as false, so that kind is skipped.
        if (!preferences.value(key).toBool())
            continue;
        SQLiteHelper::Transaction transaction(m_store);
        const QList<QList<Field>> rows = m_store.selectValues(
            QStringLiteral("SELECT memberId, `%1` FROM `%2`").arg(keyColumn(kind), recordTable(kind)));
        // If the savepoint did not open, nothing is marked and the flag stays for a later run.
        bool written = transaction.isActive();
        for (const QList<Field> &row : rows) {
            // Rows without a positive member or a key are skipped; the first failed mark stops
            // further marking for this kind.
            if (written && row.at(0).toId() > 0 && !row.at(1).text().isEmpty())
                written = markChanged(row.at(0).toId(), kind, row.at(1).text());
        }
        // The flag goes only once its rows are marked here.
        if (written && transaction.commit())
            preferences.remove(key);
    }
}
