#pragma once

#include "SyncLedger.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

// Brings a member's point cards and coupons and the services' copy together.
//
// One round of a kind at a time, for one member: the member's logs go up
// first (the services count points and uses from them), then the records
// changed since their last acknowledged upload, at most a thousand a request.
// The answer (the member's whole list) replaces that member's rows only when
// the member's revision is what it was when the round began; otherwise the
// round starts again. Other members' rows, marks and logs are never touched.
//
// A refusal (400, 409, 413, 422) keeps the refused rows aside (SyncLedger::setAside) and the
// round goes on with the rest. A failure without an answer ends the round and
// tries again later with a growing delay. Uploads are sent at most once each
// (HttpClient::Client::postOnce): the services take a repeated upload as the
// same one, so trying again after an unanswered request is safe.
//
// Lives on the UI thread. Tests make it afresh with resetShared(), as a
// restart would: answers of the old engine are then ignored.
class SyncEngine : public QObject
{
    Q_OBJECT

public:
    using Kind = SyncLedger::Kind;
    using Done = std::function<void(bool stored)>;

    static SyncEngine &shared();
    static void resetShared();

    // One more round for the member. done(true) once a round of that member
    // has stored the services' answer; false when it could not.
    void sync(Kind kind, qint64 memberId, Done done = {});
    // The member's records from the services. While anything of the member
    // waits, a round runs instead (its answer is the same list). done runs
    // after the local rows were replaced or left; not on a failed request.
    void fetch(Kind kind, qint64 memberId, std::function<void()> done);
    // Rounds for every member with changes waiting (at start, after login or logout).
    void resumeAll();
    // Puts the refused uploads of the member back as changes and syncs them.
    void retryRefused(qint64 memberId);

    struct Status
    {
        int waiting = 0;       // records with a change the services have not taken
        qint64 lastSuccess = 0; // ms since 1970, 0: never
        int refused = 0;       // rows kept aside after a refusal
        bool failing = false;  // the last round ended without an answer
        bool running = false;
    };
    Status status(qint64 memberId);

    bool isRunning(Kind kind) const { return state(kind).running; }
    qint64 runningMember(Kind kind) const { return state(kind).running ? state(kind).memberId : 0; }
    // The first delay before a failed round is tried again, doubled up to
    // maxMs. firstMs 0: no automatic retries.
    void setRetryDelays(int firstMs, int maxMs);

    static constexpr int kMaxRecordsPerUpload = 1000;
    static constexpr int kMaxLogsPerUpload = 1000;

Q_SIGNALS:
    void statusChanged(qint64 memberId);
    // Some of the member's changes were refused and set aside just now.
    void uploadsRefused(qint64 memberId);

private:
    explicit SyncEngine(QObject *parent = nullptr);

    enum class Outcome { Stored, Refused, Failed };
    struct KindState
    {
        bool running = false;
        qint64 memberId = 0;
        qint64 revision = 0;
        quint64 round = 0; // identity of the round under way
        bool refused = false;
        QList<qint64> queue;
        QHash<qint64, QList<Done>> waiting;
        QHash<qint64, int> failures;
        QList<qint64> retryScheduled;
    };

    KindState &state(Kind kind) { return m_states[kind == Kind::PointCards ? 0 : 1]; }
    const KindState &state(Kind kind) const { return m_states[kind == Kind::PointCards ? 0 : 1]; }

    void pump(Kind kind);
    void startRound(Kind kind, qint64 memberId);
    void uploadLogs(Kind kind);
    void uploadRecords(Kind kind);
    void fetchAfterRefusal(Kind kind);
    void endRound(Kind kind, Outcome outcome);
    void scheduleRetry(Kind kind, qint64 memberId);
    // Whether an answer belongs to the round now under way.
    bool current(Kind kind, quint64 round) const;
    bool replaceRows(Kind kind, qint64 memberId, const QByteArray &body);

    // The store of the moment (tests reopen it as a restart would).
    static SyncLedger ledger();

    KindState m_states[2];
    quint64 m_rounds = 0;
    int m_firstRetryMs = 2000;
    int m_maxRetryMs = 5 * 60 * 1000;
};
