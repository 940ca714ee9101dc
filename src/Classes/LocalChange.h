#pragma once

#include "MemberCouponLogs.h"
#include "MemberCoupons.h"
#include "PointCard.h"
#include "PointCardLog.h"
#include "SQLiteHelper.h"
#include "SyncLedger.h"

#include <type_traits>

// One change of a member's point cards or coupons: its record writes, its
// logs and the marks that make it pending land together or not at all.
// Nothing is kept unless commit() succeeds. Changes made without a member
// (member 0) are kept and marked too, but never uploaded.
class LocalChange
{
public:
    LocalChange(qint64 memberId, SyncLedger::Kind kind)
        : m_store(SQLiteHelper::getInstance()), m_transaction(m_store), m_ledger(m_store), m_memberId(memberId),
          m_kind(kind), m_ok(m_transaction.isActive())
    {
    }

    bool isActive() const { return m_ok; }

    template <StoredEntity T>
    bool insert(const T &record)
    {
        return written(m_ok && m_store.insertWithEntity(record), record);
    }
    template <StoredEntity T>
    bool update(const T &record)
    {
        return written(m_ok && m_store.updateWithEntity(record) && m_store.changes() > 0, record);
    }
    // Extra writes of the change (a log rewritten in place, say).
    bool execute(const QString &sql, const QList<Field> &arguments)
    {
        m_ok = m_ok && m_store.execute(sql, arguments);
        return m_ok;
    }

    bool commit() { return m_ok && m_transaction.commit(); }

private:
    template <StoredEntity T>
    bool written(bool ok, const T &record)
    {
        if (!ok) {
            m_ok = false;
            return false;
        }
        // Logs wait in their own table; a record waits by its key.
        if constexpr (std::is_same_v<T, PointCard>)
            m_ok = m_ledger.markChanged(m_memberId, m_kind, record.cardKey.text());
        else if constexpr (std::is_same_v<T, MemberCoupons>)
            m_ok = m_ledger.markChanged(m_memberId, m_kind, record.couponKey.text());
        else
            m_ok = m_ledger.markChanged(m_memberId, m_kind);
        return m_ok;
    }

    SQLiteHelper &m_store;
    SQLiteHelper::Transaction m_transaction;
    SyncLedger m_ledger;
    qint64 m_memberId;
    SyncLedger::Kind m_kind;
    bool m_ok;
};
