#pragma once

#include "HttpMessage.h"

#include <cstddef>
#include <memory>

namespace Http {

// What the head and body of one request may hold. Over a limit the request
// is refused from what arrived so far (the body is never read).
struct ParserLimits
{
    std::size_t requestLine = 8 * 1024;  // method and target: 414 beyond
    std::size_t headerBytes = 16 * 1024; // request line and header lines together: 431
    std::size_t headerCount = 100;       // header lines: 431
    std::size_t bodyBytes = 2 * 1024 * 1024; // announced Content-Length: 413
    std::size_t formBytes = 8 * 1024;    // a form body (it is parsed whole into parameters): 413
};

// Reads one request from its bytes as they arrive, with Boost.Beast's
// parser. A head is held only until it is whole (at most headerBytes); the
// body goes straight into the request.
class RequestParser
{
public:
    enum class State { NeedMore, Done, Failed };

    explicit RequestParser(const ParserLimits &limits);
    ~RequestParser();
    RequestParser(const RequestParser &) = delete;
    RequestParser &operator=(const RequestParser &) = delete;

    // Takes what it can of the bytes; the count taken. Bytes after the end
    // of the request (a pipelined next one) are left. A head not yet whole
    // is taken only once it is: offer it again with more bytes after it.
    std::size_t feed(const char *data, std::size_t size);
    State state() const { return m_state; }
    bool gotSome() const;
    bool headerDone() const;
    // The head is in, a body is to come and the client waits for "100 Continue".
    bool wantsContinue() const;
    // When Failed: the status to answer (400, 411, 413, 414, 431) and why.
    int failureStatus() const { return m_failureStatus; }
    const std::string &failureText() const { return m_failureText; }
    // When Done: the request (the parser is then spent).
    Request take();

private:
    class Impl;
    void fail(int status, std::string text);

    std::unique_ptr<Impl> m_impl;
    State m_state = State::NeedMore;
    int m_failureStatus = 0;
    std::string m_failureText;
};

} // namespace Http
