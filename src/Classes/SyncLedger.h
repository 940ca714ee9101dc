#pragma once

#include "Field.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class SQLiteHelper;

// What of a member's point cards and coupons the services have not taken yet,
// kept in main.db beside the records: a change and the mark that makes it
// pending are written in one transaction (LocalChange), so neither a crash
// nor another member's synchronisation can separate them.
//
// Per member and kind there is a revision, raised by every change. A request
// remembers the revision it was sent at; its answer may replace the member's
// rows only while the revision is still the same. The records changed since
// their last acknowledged upload are listed by key with the revision of their
// latest change; the logs of a kind wait in their own table.
class SyncLedger
{
public:
    enum class Kind { PointCards, Coupons };
    static constexpr Kind kKinds[] = {Kind::PointCards, Kind::Coupons};

    explicit SyncLedger(SQLiteHelper &store);

    static QString recordTable(Kind kind); // "PointCard", "MemberCoupons"
    static QString logTable(Kind kind);    // "PointCardLog", "MemberCouponLogs"
    static QString keyColumn(Kind kind);   // "cardKey", "couponKey"

    // Raises the member's revision and, with a key, lists the record as
    // changed. Called inside the change's transaction.
    bool markChanged(qint64 memberId, Kind kind, const QString &recordKey = {});
    qint64 revision(qint64 memberId, Kind kind);

    struct PendingRecord
    {
        QString key;
        qint64 revision = 0;
    };
    // At most limit changed records, oldest change first.
    QList<PendingRecord> pendingRecords(qint64 memberId, Kind kind, int limit);
    // The services took these: each is cleared unless it changed again since.
    bool acknowledge(qint64 memberId, Kind kind, const QList<PendingRecord> &sent);

    int waitingLogs(qint64 memberId, Kind kind);

    // Logs the services took, by record, until their next list of the
    // member's rows shows them: a coupon's uses left are counted from its
    // logs, so a use must not come back between the two answers.
    bool noteTaken(qint64 memberId, Kind kind, const QString &recordKey);
    int takenNotShown(Kind kind, const QString &recordKey);
    // The member's rows now come from the services: called inside that write.
    bool clearTaken(qint64 memberId, Kind kind);
    bool hasPending(qint64 memberId, Kind kind);
    // Records with a change or a log waiting, each counted once.
    int waitingChanges(qint64 memberId);
    // Members with anything waiting, of any kind.
    QList<qint64> membersWithPending();

    void noteSuccess(qint64 memberId, Kind kind, qint64 atMs);
    // The latest success of any kind, 0 when none.
    qint64 lastSuccess(qint64 memberId);

    // Uploads the services refused (a 4xx answer): kept aside, never deleted,
    // until the member tries them again.
    struct Refused
    {
        qint64 id = 0;
        Kind kind = Kind::PointCards;
        bool isLog = false;
        int status = 0;
        QJsonObject record;
    };
    bool setAside(qint64 memberId, Kind kind, bool isLog, int status, const QList<QJsonObject> &records,
                  qint64 atMs);
    QList<Refused> refused(qint64 memberId);
    int refusedCount(qint64 memberId);
    // Refusals the member has not been told about; marks them told.
    int takeUntold(qint64 memberId);
    bool removeRefused(qint64 id);

    // Earlier builds kept one pending flag per record type in the preferences
    // file: every row of such a type becomes a change of its member.
    void adoptPreferenceMarks(const QString &preferencesFile);

private:
    static QString kindName(Kind kind);
    qint64 integer(const QString &sql, const QList<Field> &arguments);

    SQLiteHelper &m_store;
};
