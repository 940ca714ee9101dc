#pragma once

#include <QList>

#include <optional>

// The paging rules every list screen shares with its service requests: a
// page asks for 16 positions from the start index, which moves on by 16 as
// the request goes out; a short page (fewer than 15) or a list past 999999
// rows ends paging. A reset starts a new generation: an answer to a request
// of an older one is stale. No widgets: the screens apply the outcome.
class PageWindow
{
public:
    static constexpr int PageSize = 16;
    static constexpr int FullPage = 15;
    static constexpr int MaxRows = 999999;

    struct Request
    {
        int startIndex = 0;
        int endIndex = 0;        // inclusive: startIndex + 15
        bool showLoading = false; // the first page only
        quint64 generation = 0;
    };

    struct Outcome
    {
        bool canLoadMore = false;
        bool showNoData = false; // an answer that leaves nothing on screen
    };

    int start() const { return m_start; }
    quint64 generation() const { return m_generation; }
    void reset()
    {
        m_start = 0;
        ++m_generation;
    }
    bool isCurrent(const Request &request) const { return request.generation == m_generation; }

    // The window of the next request; moves the start on at once.
    Request next();

    // The one reading of a list answer: a failed request gives no page, an
    // answer without records (an empty "[]" included) an empty page.
    template <typename T>
    static std::optional<QList<T>> page(bool ok, std::optional<QList<T>> records)
    {
        if (!ok)
            return std::nullopt;
        return std::move(records).value_or(QList<T>{});
    }

    // received: the records of the answer, none when the request failed;
    // held: the rows shown before it.
    static Outcome outcome(std::optional<qsizetype> received, qsizetype held);

    // Appends a successful answer to rows and answers the outcome.
    template <typename T>
    static Outcome apply(QList<T> &rows, const std::optional<QList<T>> &answer)
    {
        const qsizetype held = rows.size();
        if (answer)
            rows.append(*answer);
        return outcome(answer ? std::optional<qsizetype>(answer->size()) : std::nullopt, held);
    }

private:
    int m_start = 0;
    quint64 m_generation = 0;
};
