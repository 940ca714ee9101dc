#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

// Failed logins of one key (an account, a client address) within a time
// window: past the allowance the key waits until its oldest failure leaves
// the window, whatever it sends. Kept in memory; a restart forgets it.
class LoginThrottle
{
public:
    LoginThrottle(std::size_t allowed, std::int64_t windowMs) : m_allowed(allowed), m_windowMs(windowMs) {}

    // Milliseconds until the key may try again; 0 when it may now.
    std::int64_t waitMs(const std::string &key, std::int64_t nowMs);
    void failed(const std::string &key, std::int64_t nowMs);
    void succeeded(const std::string &key);

private:
    void forgetOld(std::int64_t nowMs);

    const std::size_t m_allowed;
    const std::int64_t m_windowMs;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<std::int64_t>> m_failures;
};
