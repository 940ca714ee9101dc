/*
 * Reads a member's cards lazily, one page of kPageRows rows per store query, and caches each page
 * by its number. reset must run first so that the count and the member id are set.
 */
#include "PointCardPages.h"

#include "SQLiteHelper.h"

void PointCardPages::reset(qint64 memberId)
{
    m_memberId = memberId;
    m_pages.clear();
    m_all.reset();
    m_size = SQLiteHelper::getInstance().countPointCards(memberId);
}

const PointCard *PointCardPages::at(int row) const
{
    if (row < 0 || row >= m_size)
        return nullptr;
    // With 32 rows a page, row 70 is in page 2, read from offset 64, at index 6.
    const int page = row / kPageRows;
    auto found = m_pages.find(page);
    if (found == m_pages.end())
        found = m_pages.insert(page, SQLiteHelper::getInstance().getPointCards(m_memberId, page * kPageRows, kPageRows));
    const int index = row % kPageRows;
    return index < found->size() ? &found->at(index) : nullptr;
}

const QList<PointCard> &PointCardPages::all() const
{
    if (!m_all) {
        m_all.emplace();
        m_all->reserve(m_size);
        for (int row = 0; row < m_size; ++row) {
            if (const PointCard *card = at(row))
                m_all->append(*card);
        }
    }
    return *m_all;
}
