#include "LoginThrottle.h"

namespace {
// Keys remembered at most; past this the oldest failures are let go first.
constexpr std::size_t kMaxKeys = 10000;
} // namespace

std::int64_t LoginThrottle::waitMs(const std::string &key, std::int64_t nowMs)
{
    std::lock_guard guard(m_mutex);
    const auto it = m_failures.find(key);
    if (it == m_failures.end())
        return 0;
    auto &times = it->second;
    while (!times.empty() && times.front() + m_windowMs <= nowMs)
        times.pop_front();
    if (times.size() < m_allowed)
        return 0;
    return times[times.size() - m_allowed] + m_windowMs - nowMs;
}

void LoginThrottle::failed(const std::string &key, std::int64_t nowMs)
{
    std::lock_guard guard(m_mutex);
    if (m_failures.size() >= kMaxKeys && m_failures.find(key) == m_failures.end())
        forgetOld(nowMs);
    auto &times = m_failures[key];
    times.push_back(nowMs);
    if (times.size() > m_allowed)
        times.pop_front();
}

void LoginThrottle::succeeded(const std::string &key)
{
    std::lock_guard guard(m_mutex);
    m_failures.erase(key);
}

void LoginThrottle::forgetOld(std::int64_t nowMs)
{
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        if (it->second.empty() || it->second.back() + m_windowMs <= nowMs)
            it = m_failures.erase(it);
        else
            ++it;
    }
    // Still full: many keys failing at once. Letting some go beats growing without end.
    while (m_failures.size() >= kMaxKeys)
        m_failures.erase(m_failures.begin());
}
