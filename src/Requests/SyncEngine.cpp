/*
 * Uploads a member's point-card and coupon changes to the third-party loyalty service, then stores
 * the list the service answers with, one round at a time for each kind. sync() queues a member and
 * pump() starts a round. A round uploads waiting log rows in batches, then pending records, then
 * replaces the member's stored rows and calls the waiting Done blocks in endRound. Each kind's
 * state holds its running flag, member, round number and the ledger revision taken at the start.
 * Answers from a round that is no longer current are dropped, and a revision that moved while a
 * request was out sends the round back to the logs.
 */
#include "SyncEngine.h"

#include "Answers.h"
#include "AppPaths.h"
#include "Clock.h"
#include "HttpClient.h"
#include "LocalChange.h"
#include "SQLiteHelper.h"
#include "Tools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<SyncEngine> &sharedEngine()
{
    // The engine lives here so resetShared can destroy it. Callbacks still in flight hold a
    // QPointer, which then reads null, so they return.
    static std::unique_ptr<SyncEngine> engine;
    return engine;
}

QString loyaltyPath(const QString &method, const std::optional<QVariantList> &urlParams = std::nullopt)
{
    return HttpClient::sharedClientByThirdParty(method, urlParams, true, true);
}

// The whole batch travels as one QJsonValue under the "array" key.
QVariantMap arrayParams(const QJsonArray &array)
{
    return QVariantMap{{QStringLiteral("array"), QVariant::fromValue(QJsonValue(array))}};
}

// The upload itself is unacceptable: sending it again cannot help. Other
// answers (a missing page, a refused key, too many requests) may pass later.
bool refusedByService(int status)
{
    // Any other status, like a dropped connection, fails the round and leaves the rows waiting for
    // a retry.
    return status == 400 || status == 409 || status == 413 || status == 422;
}

bool isJsonArray(const QByteArray &body)
{
    // Only a body that parses and is a top-level array passes. uploadRecords fails the round on
    // anything else.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError && document.isArray();
}

QString syncMethod(SyncLedger::Kind kind)
{
    // Any kind other than PointCards maps to the coupon method, here and in the two helpers below.
    return kind == SyncLedger::Kind::PointCards ? QStringLiteral("syncPointCards")
                                                : QStringLiteral("syncMemberCoupons");
}

QString logMethod(SyncLedger::Kind kind)
{
    return kind == SyncLedger::Kind::PointCards ? QStringLiteral("syncPointCardLogs")
                                                : QStringLiteral("syncMemberCouponLogs");
}

QString fetchMethod(SyncLedger::Kind kind)
{
    return kind == SyncLedger::Kind::PointCards ? QStringLiteral("getPointCardsByCompany")
                                                : QStringLiteral("getMemberCouponsByCompany");
}

// The member's oldest waiting logs, with their row identities.
template <StoredEntity Log>
QList<std::pair<qint64, QJsonObject>> waitingLogs(qint64 memberId, int limit)
{
    // Rows come oldest first by rowid, at most limit of them. The row ids travel with the logs so
    // takeLogs deletes exactly the rows sent, not logs written while the upload was out.
    const auto rows = SQLiteHelper::getInstance().getEntitiesWithRowIds<Log>(
        QStringLiteral("SELECT rowid, * FROM %@ WHERE memberId = ? ORDER BY rowid LIMIT ?"),
        {Field(memberId), Field(limit)});
    QList<std::pair<qint64, QJsonObject>> logs;
    logs.reserve(rows.size());
    for (const auto &[rowId, log] : rows)
        logs.append({rowId, Tools::dictionaryWithEntity(log)});
    return logs;
}

// The member's records of these keys, as uploaded.
template <StoredEntity T>
QList<QJsonObject> recordsOf(qint64 memberId, const QString &keyColumn, const QList<SyncLedger::PendingRecord> &keys)
{
    QList<QJsonObject> records;
    // An empty key list returns before the query, since "IN ()" would not be valid SQL.
    if (keys.isEmpty())
        return records;
    QString marks;
    QList<Field> arguments{Field(memberId)};
    for (const SyncLedger::PendingRecord &key : keys) {
        // One placeholder per key follows memberId: three keys give "?,?,?" and the arguments
        // memberId, k1, k2, k3.
        marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        arguments.append(Field(key.key));
    }
    const QList<T> rows = SQLiteHelper::getInstance().getAllEntitiesWithSqlCmd<T>(
        QStringLiteral("SELECT * FROM %@ WHERE memberId = ? AND `%1` IN (%2)").arg(keyColumn, marks), arguments);
    records.reserve(rows.size());
    for (const T &row : rows)
        records.append(Tools::dictionaryWithEntity(row));
    return records;
}

// Drops the acknowledged log rows, or sets refused ones aside: one transaction.
bool takeLogs(SyncLedger &ledger, SyncLedger::Kind kind, qint64 memberId,
              const QList<std::pair<qint64, QJsonObject>> &logs, std::optional<int> refusedStatus)
{
    SQLiteHelper &store = SQLiteHelper::getInstance();
    SQLiteHelper::Transaction transaction(store);
    // Any step that fails returns before commit(), so the caller ends the round as failed.
    if (!transaction.isActive())
        return false;
    // Refused logs are copied into the ledger's set-aside list before their rows are deleted, so
    // retryRefused can write them back later.
    if (refusedStatus) {
        QList<QJsonObject> records;
        for (const auto &log : logs)
            records.append(log.second);
        if (!ledger.setAside(memberId, kind, true, *refusedStatus, records, Clock::nowMs()))
            return false;
    }
    for (const auto &log : logs) {
        if (!store.execute(QStringLiteral("DELETE FROM `%1` WHERE rowid = ?").arg(SyncLedger::logTable(kind)),
                           {Field(log.first)}))
            return false;
        // A coupon's stored row learns of the use only from the services'
        // list later in the round: till then the ledger keeps it counted.
        if (!refusedStatus && kind == SyncLedger::Kind::Coupons
            && !ledger.noteTaken(memberId, kind, Field(log.second.value(SyncLedger::keyColumn(kind))).text()))
            return false;
    }
    return transaction.commit();
}

template <StoredEntity T>
T recordFrom(const QJsonObject &object)
{
    return EntityRecords::fromJson<T>(object);
}

// A refused record or log written back as a new change of its member.
bool restore(LocalChange &change, const SyncLedger::Refused &refused, qint64 now)
{
    QJsonObject record = refused.record;
    if (refused.isLog) {
        // A time ahead of the clock was a likely reason for the refusal.
        if (Field(record.value(QStringLiteral("updatedTime"))).toId() > now)
            record.insert(QStringLiteral("updatedTime"), QString::number(now));
        // A refused log is always written back as a new row.
        return refused.kind == SyncLedger::Kind::PointCards ? change.insert(recordFrom<PointCardLog>(record))
                                                            : change.insert(recordFrom<MemberCouponLogs>(record));
    }
    // A refused record is stamped with the current time. It then updates the stored row with its
    // key if one exists and is inserted otherwise; the lookup is by key alone, not by member.
    record.insert(QStringLiteral("lastUpdatedTime"), QString::number(now));
    SQLiteHelper &store = SQLiteHelper::getInstance();
    if (refused.kind == SyncLedger::Kind::PointCards) {
        const PointCard card = recordFrom<PointCard>(record);
        const bool held = !store.getAllEntitiesWithSqlCmd<PointCard>(
                                    QStringLiteral("SELECT * FROM %@ WHERE cardKey = ?"), {card.cardKey})
                               .isEmpty();
        return held ? change.update(card) : change.insert(card);
    }
    const MemberCoupons coupon = recordFrom<MemberCoupons>(record);
    const bool held = !store.getAllEntitiesWithSqlCmd<MemberCoupons>(
                                QStringLiteral("SELECT * FROM %@ WHERE couponKey = ?"), {coupon.couponKey})
                           .isEmpty();
    return held ? change.update(coupon) : change.insert(coupon);
}

} // namespace

SyncEngine &SyncEngine::shared()
{
    // Built on first use. After resetShared, the next call builds a new engine, whose constructor
    // hands the preferences file to the ledger again.
    auto &engine = sharedEngine();
    if (!engine)
        engine.reset(new SyncEngine);
    return *engine;
}

void SyncEngine::resetShared()
{
    sharedEngine().reset();
}

SyncEngine::SyncEngine(QObject *parent) : QObject(parent)
{
    ledger().adoptPreferenceMarks(AppPaths::preferencesFile());
}

SyncLedger SyncEngine::ledger()
{
    // A fresh ledger over the shared store on every call; the callbacks reach it through the
    // static call.
    return SyncLedger(SQLiteHelper::getInstance());
}

void SyncEngine::setRetryDelays(int firstMs, int maxMs)
{
    m_firstRetryMs = firstMs;
    // The cap is never below the first delay: (500, 100) keeps a cap of 500. A first delay of zero
    // or less turns retries off in scheduleRetry.
    m_maxRetryMs = std::max(firstMs, maxMs);
}

void SyncEngine::sync(Kind kind, qint64 memberId, Done done)
{
    // A member id of zero or less is answered false at once and queues nothing.
    if (memberId <= 0) {
        if (done)
            done(false);
        return;
    }
    KindState &s = state(kind);
    // Done blocks collect per member, and endRound calls all of them when that member's round
    // ends.
    if (done)
        s.waiting[memberId].append(std::move(done));
    // A round of the member under way notices a change made meanwhile by its revision.
    if (!(s.running && s.memberId == memberId) && !s.queue.contains(memberId))
        s.queue.append(memberId);
    pump(kind);
}

void SyncEngine::pump(Kind kind)
{
    KindState &s = state(kind);
    // Only one round per kind runs at a time; the two kinds run independently of each other.
    if (s.running || s.queue.isEmpty())
        return;
    startRound(kind, s.queue.takeFirst());
}

bool SyncEngine::current(Kind kind, quint64 round) const
{
    const KindState &s = state(kind);
    // Round numbers come from one counter shared by both kinds, so an answer from an earlier round
    // of the same member never counts as current.
    return s.running && s.round == round;
}

void SyncEngine::startRound(Kind kind, qint64 memberId)
{
    KindState &s = state(kind);
    s.running = true;
    s.memberId = memberId;
    // The revision taken here is what the answer handlers compare against to notice changes made
    // during the round.
    s.revision = ledger().revision(memberId, kind);
    s.round = ++m_rounds;
    s.refused = false;
    Q_EMIT statusChanged(memberId);
    uploadLogs(kind);
}

void SyncEngine::uploadLogs(Kind kind)
{
    KindState &s = state(kind);
    const qint64 memberId = s.memberId;
    const auto logs = kind == Kind::PointCards ? waitingLogs<PointCardLog>(memberId, kMaxLogsPerUpload)
                                               : waitingLogs<MemberCouponLogs>(memberId, kMaxLogsPerUpload);
    // With no logs left, the round moves on to the records.
    if (logs.isEmpty()) {
        uploadRecords(kind);
        return;
    }
    QJsonArray array;
    for (const auto &log : logs)
        array.append(log.second);
    const quint64 round = s.round;
    QPointer<SyncEngine> self(this);
    const QString path = HttpClient::sharedClientByThirdParty(logMethod(kind), std::nullopt, false, true);
    HttpClient::sharedClient2().postOnce(
        path, arrayParams(array),
        [self, kind, round, memberId, logs](const QByteArray &body) {
            if (!self || !self->current(kind, round))
                return;
            SyncLedger ledger = SyncEngine::ledger();
            // An answer that reads as 0, or logs that cannot be taken, fail the round, and the
            // logs stay for a retry.
            if (Answers::integer(body) == 0 || !takeLogs(ledger, kind, memberId, logs, std::nullopt)) {
                self->endRound(kind, Outcome::Failed);
                return;
            }
            self->uploadLogs(kind); // the next ones, if any
        },
        [self, kind, round, memberId, logs](int status) {
            if (!self || !self->current(kind, round))
                return;
            SyncLedger ledger = SyncEngine::ledger();
            // A refusing status sets the batch aside and deletes it, marks the round refused, and
            // goes on with the next batch.
            if (!refusedByService(status) || !takeLogs(ledger, kind, memberId, logs, status)) {
                self->endRound(kind, Outcome::Failed);
                return;
            }
            self->state(kind).refused = true;
            self->uploadLogs(kind);
        });
}

void SyncEngine::uploadRecords(Kind kind)
{
    KindState &s = state(kind);
    const qint64 memberId = s.memberId;
    // When nothing is pending, the request still goes out with an empty array, and its answer list
    // is what the round stores.
    const QList<SyncLedger::PendingRecord> sent = ledger().pendingRecords(memberId, kind, kMaxRecordsPerUpload);
    const QList<QJsonObject> records = kind == Kind::PointCards
        ? recordsOf<PointCard>(memberId, SyncLedger::keyColumn(kind), sent)
        : recordsOf<MemberCoupons>(memberId, SyncLedger::keyColumn(kind), sent);
    QJsonArray array;
    for (const QJsonObject &record : records)
        array.append(record);
    const quint64 round = s.round;
    QPointer<SyncEngine> self(this);
    HttpClient::sharedClient2().postOnce(
        loyaltyPath(syncMethod(kind), QVariantList{memberId}), arrayParams(array),
        [self, kind, round, memberId, sent](const QByteArray &body) {
            if (!self || !self->current(kind, round))
                return;
            if (!isJsonArray(body)) {
                self->endRound(kind, Outcome::Failed);
                return;
            }
            SyncLedger ledger = SyncEngine::ledger();
            // The records sent are marked done before the checks below, so a restart from the logs
            // does not send them again.
            ledger.acknowledge(memberId, kind, sent);
            KindState &now = self->state(kind);
            // Changed while this was out: the answer does not know it.
            if (ledger.revision(memberId, kind) != now.revision) {
                now.revision = ledger.revision(memberId, kind);
                self->uploadLogs(kind);
                return;
            }
            // More pending records than kMaxRecordsPerUpload: the round starts over from the logs.
            if (ledger.hasPending(memberId, kind)) {
                self->uploadLogs(kind); // more than one upload's worth
                return;
            }
            if (!self->replaceRows(kind, memberId, body)) {
                self->endRound(kind, Outcome::Failed);
                return;
            }
            // A batch refused earlier in the round ends it as Refused, even though the list was
            // stored.
            self->endRound(kind, now.refused ? Outcome::Refused : Outcome::Stored);
        },
        [self, kind, round, memberId, sent, records](int status) {
            if (!self || !self->current(kind, round))
                return;
            if (!refusedByService(status)) {
                self->endRound(kind, Outcome::Failed);
                return;
            }
            SyncLedger ledger = SyncEngine::ledger();
            // Refused records are set aside as non-logs and acknowledged, so they are not sent
            // again. With nothing else pending, the member's list is fetched, since this answer
            // carries none.
            if (!ledger.setAside(memberId, kind, false, status, records, Clock::nowMs())
                || !ledger.acknowledge(memberId, kind, sent)) {
                self->endRound(kind, Outcome::Failed);
                return;
            }
            self->state(kind).refused = true;
            if (ledger.hasPending(memberId, kind))
                self->uploadLogs(kind);
            else
                self->fetchAfterRefusal(kind);
        });
}

// What the services hold once the refused rows are aside.
void SyncEngine::fetchAfterRefusal(Kind kind)
{
    KindState &s = state(kind);
    const quint64 round = s.round;
    const qint64 memberId = s.memberId;
    QPointer<SyncEngine> self(this);
    HttpClient::sharedClient().post(
        loyaltyPath(fetchMethod(kind)), QVariantMap{{QStringLiteral("memberId"), memberId}},
        [self, kind, round, memberId](const QByteArray &body) {
            if (!self || !self->current(kind, round))
                return;
            KindState &now = self->state(kind);
            SyncLedger ledger = SyncEngine::ledger();
            // A change made meanwhile sends the round back to the logs rather than storing an
            // outdated list.
            if (ledger.revision(memberId, kind) != now.revision || ledger.hasPending(memberId, kind)) {
                now.revision = ledger.revision(memberId, kind);
                self->uploadLogs(kind);
                return;
            }
            // Whether the rows are replaced or not, the round ends as Refused. A failed fetch also
            // ends as Refused, so neither case schedules a retry.
            self->replaceRows(kind, memberId, body);
            self->endRound(kind, Outcome::Refused);
        },
        [self, kind, round] {
            if (self && self->current(kind, round))
                self->endRound(kind, Outcome::Refused);
        });
}

bool SyncEngine::replaceRows(Kind kind, qint64 memberId, const QByteArray &body)
{
    SQLiteHelper &store = SQLiteHelper::getInstance();
    SQLiteHelper::Transaction transaction(store);
    if (!transaction.isActive())
        return false;
    // The rows are replaced and the taken notes cleared in one transaction. The success time is
    // noted only after the commit.
    const bool stored = kind == Kind::PointCards ? store.replaceMemberRows<PointCard>(memberId, body)
                                                 : store.replaceMemberRows<MemberCoupons>(memberId, body);
    // The list holds every log taken before it was asked for.
    if (!stored || !ledger().clearTaken(memberId, kind) || !transaction.commit())
        return false;
    ledger().noteSuccess(memberId, kind, Clock::nowMs());
    return true;
}

void SyncEngine::endRound(Kind kind, Outcome outcome)
{
    KindState &s = state(kind);
    const qint64 memberId = s.memberId;
    const bool refused = s.refused;
    s.running = false;
    s.memberId = 0;
    // The blocks are taken before anything is emitted, so a block added from a signal handler
    // waits for the member's next round.
    const QList<Done> waiting = s.waiting.take(memberId);
    if (outcome == Outcome::Failed) {
        // Only a failure counts toward the backoff; any other outcome resets the member's count.
        ++s.failures[memberId];
        scheduleRetry(kind, memberId);
    } else {
        s.failures.remove(memberId);
    }
    if (refused)
        Q_EMIT uploadsRefused(memberId);
    Q_EMIT statusChanged(memberId);
    for (const Done &done : waiting)
        done(outcome == Outcome::Stored);
    pump(kind);
}

void SyncEngine::scheduleRetry(Kind kind, qint64 memberId)
{
    KindState &s = state(kind);
    // At most one timer per member and kind, and none when nothing is pending.
    if (m_firstRetryMs <= 0 || s.retryScheduled.contains(memberId) || !ledger().hasPending(memberId, kind))
        return;
    // The delay is the first delay shifted by one less than the failure count, with the count
    // capped at 20 so the shift stays small, and the result capped at the maximum. With 1000 and
    // 60000: 1 failure gives 1000, 3 give 4000, and 7 give 64000, cut to 60000.
    const int failures = std::min(s.failures.value(memberId, 1), 20);
    const qint64 delay = std::min<qint64>(qint64(m_firstRetryMs) << (failures - 1), m_maxRetryMs);
    s.retryScheduled.append(memberId);
    // The timer has the engine as its context, so destroying the engine drops it. When it fires,
    // it syncs only if changes are still pending.
    QTimer::singleShot(int(delay), this, [this, kind, memberId] {
        state(kind).retryScheduled.removeAll(memberId);
        if (ledger().hasPending(memberId, kind))
            sync(kind, memberId);
    });
}

void SyncEngine::fetch(Kind kind, qint64 memberId, std::function<void()> done)
{
    // A member id of zero or less returns without calling done.
    if (memberId <= 0)
        return;
    const KindState &s = state(kind);
    auto finish = [done](bool) {
        if (done)
            done();
    };
    // A round that is running or queued, or any pending change, turns the fetch into a sync, so
    // the list arrives after the uploads.
    if ((s.running && s.memberId == memberId) || s.queue.contains(memberId) || ledger().hasPending(memberId, kind)) {
        sync(kind, memberId, finish);
        return;
    }
    const qint64 revision = ledger().revision(memberId, kind);
    QPointer<SyncEngine> self(this);
    HttpClient::sharedClient().post(
        loyaltyPath(fetchMethod(kind)), QVariantMap{{QStringLiteral("memberId"), memberId}},
        [self, kind, memberId, revision, done, finish](const QByteArray &body) {
            // Only the success handler holds done, so a failed fetch or a destroyed engine leaves
            // done uncalled.
            if (!self)
                return;
            const KindState &now = self->state(kind);
            // The revision is compared with the one taken before the request, so a list asked for
            // before a change on this phone is not stored.
            const bool changed = ledger().revision(memberId, kind) != revision || ledger().hasPending(memberId, kind)
                || (now.running && now.memberId == memberId);
            // Made before a change of this phone: a round brings the newer list.
            if (changed) {
                self->sync(kind, memberId, finish);
                return;
            }
            // An empty body is not stored, and statusChanged fires only when the rows were
            // replaced.
            if (!body.isEmpty() && self->replaceRows(kind, memberId, body))
                Q_EMIT self->statusChanged(memberId);
            if (done)
                done();
        });
}

void SyncEngine::resumeAll()
{
    const QList<qint64> members = ledger().membersWithPending();
    for (const qint64 memberId : members) {
        for (const Kind kind : SyncLedger::kKinds) {
            // Each kind with pending changes gets a sync, for every member the ledger lists.
            if (ledger().hasPending(memberId, kind))
                sync(kind, memberId);
        }
    }
}

void SyncEngine::retryRefused(qint64 memberId)
{
    SyncLedger store = ledger();
    const QList<SyncLedger::Refused> refused = store.refused(memberId);
    if (refused.isEmpty())
        return;
    const qint64 now = Clock::nowMs();
    for (const SyncLedger::Refused &entry : refused) {
        LocalChange change(memberId, entry.kind);
        // Each entry is written back and its sync_refused row deleted in one change, committed
        // only when both succeed; an entry that fails stays refused.
        if (restore(change, entry, now) && change.execute(QStringLiteral("DELETE FROM sync_refused WHERE id = ?"),
                                                          {Field(entry.id)}))
            change.commit();
    }
    // Both kinds sync even when an entry failed to restore.
    for (const Kind kind : SyncLedger::kKinds)
        sync(kind, memberId);
}

SyncEngine::Status SyncEngine::status(qint64 memberId)
{
    Status status;
    // A member id of zero or less gives the default status.
    if (memberId <= 0)
        return status;
    SyncLedger store = ledger();
    status.waiting = store.waitingChanges(memberId);
    status.lastSuccess = store.lastSuccess(memberId);
    status.refused = store.refusedCount(memberId);
    // failing is set when either kind has a failure count for the member, and running when either
    // kind has a round going for them.
    for (const KindState &s : m_states) {
        status.failing = status.failing || s.failures.value(memberId) > 0;
        status.running = status.running || (s.running && s.memberId == memberId);
    }
    return status;
}
