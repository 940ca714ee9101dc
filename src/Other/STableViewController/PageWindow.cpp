/*
 * Hands out page request windows and reads a list answer into a paging outcome.
 */
#include "PageWindow.h"

PageWindow::Request PageWindow::next()
{
    Request request;
    request.startIndex = m_start;
    request.endIndex = m_start + PageSize - 1;
    request.showLoading = m_start <= 0;
    request.generation = m_generation;
    m_start += PageSize;
    return request;
}

PageWindow::Outcome PageWindow::outcome(std::optional<qsizetype> received, qsizetype held)
{
    const qsizetype n = received.value_or(0);
    Outcome result;
    // A failure counts as 0 received. With 0 held, 15 received keeps paging, 14 ends it, and so
    // does a page taking the total past 999999.
    result.canLoadMore = !(n < FullPage || n + held > MaxRows);
    result.showNoData = n == 0 && held == 0;
    return result;
}
