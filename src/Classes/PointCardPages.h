#pragma once

#include "PointCard.h"

#include <QHash>
#include <QList>

#include <optional>

// A member's point cards in the wallet's order, read from the local store a
// page at a time when a row is first asked for: showing the first rows costs
// the same for ten cards or ten thousand.
class PointCardPages
{
public:
    // Forgets what was read and counts the member's cards again.
    void reset(qint64 memberId);
    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The card of a row, read with its page if need be (valid until the next
    // reset); nullptr outside the list, or when the store no longer has the row.
    const PointCard *at(int row) const;
    // Every row's card, as at() gives them.
    const QList<PointCard> &all() const;

private:
    static constexpr int kPageRows = 32;

    qint64 m_memberId = 0;
    int m_size = 0;
    // Read as rows are asked for.
    mutable QHash<int, QList<PointCard>> m_pages;
    mutable std::optional<QList<PointCard>> m_all;
};
