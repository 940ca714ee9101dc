#include "Http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>

namespace Http {

// Whether arrays and objects nest at most maxDepth deep (texts skipped).
static bool depthWithin(const std::string &text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            if (--depth < 0)
                return false; // not JSON either
        }
    }
    return true;
}

Params::Params(const httplib::Request &req)
{
    for (const auto &[name, value] : req.params)
        m_values.emplace(name, value);
    const std::string type = req.get_header_value("Content-Type");
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0 || req.body.empty())
        return;
    // A JSON object body carries the parameters as its members; an array
    // body (an upload) is read by its handler.
    const std::size_t first = req.body.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || req.body[first] != '{')
        return;
    if (!depthWithin(req.body, Limits::kJsonDepth))
        throw HttpError{400, "body nested too deep"};
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object())
        return;
    for (const auto &[name, value] : body.items())
        if (!value.is_null())
            m_values.emplace(name, Values::textOf(value));
}

std::optional<std::string> Params::text(const std::string &name) const
{
    const auto it = m_values.find(name);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

std::string Params::requireText(const std::string &name) const
{
    auto value = text(name);
    if (!value)
        throw HttpError{400, "missing parameter " + name};
    return *value;
}

std::int64_t Params::requireInteger(const std::string &name) const
{
    const auto value = Values::strictInteger(requireText(name));
    if (!value)
        throw HttpError{400, "parameter " + name + " is not an integer"};
    return *value;
}

std::int64_t Params::requireIntegerIn(const std::string &name, std::int64_t low, std::int64_t high) const
{
    const std::int64_t value = requireInteger(name);
    if (value < low || value > high)
        throw HttpError{400, "parameter " + name + " must be from " + std::to_string(low) + " to "
                                 + std::to_string(high)};
    return value;
}

double Params::requireReal(const std::string &name) const
{
    const auto value = Values::strictReal(requireText(name));
    if (!value)
        throw HttpError{400, "parameter " + name + " is not a number"};
    return *value;
}

std::int64_t Params::integerOr(const std::string &name, std::int64_t fallback) const
{
    const auto value = text(name);
    return value && !value->empty() ? requireInteger(name) : fallback;
}

double Params::realOr(const std::string &name, double fallback) const
{
    const auto value = text(name);
    return value && !value->empty() ? requireReal(name) : fallback;
}

Json parseJson(const std::string &text)
{
    // The parser builds nested values without limit, and printing or freeing
    // them recurses: a body nested thousands deep would end the process.
    if (!depthWithin(text, Limits::kJsonDepth))
        throw HttpError{400, "JSON nested deeper than " + std::to_string(Limits::kJsonDepth)};
    Json body = Json::parse(text, nullptr, false);
    if (body.is_discarded())
        throw HttpError{400, "body is not JSON"};
    return body;
}

std::int64_t requireId(const std::string &segment, const char *what)
{
    const auto id = Values::strictInteger(segment);
    if (!id || *id <= 0 || segment.find_first_not_of("0123456789") != std::string::npos)
        throw HttpError{400, std::string(what) + " is not a positive integer"};
    return *id;
}

Json requireJsonBody(const httplib::Request &req)
{
    return parseJson(req.body);
}

void sendJson(httplib::Response &res, const Json &value)
{
    res.status = 200;
    res.set_content(value.dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void sendJsonText(httplib::Response &res, std::string text)
{
    res.status = 200;
    res.body = std::move(text);
    res.set_header("Content-Type", "application/json; charset=utf-8");
}

void sendText(httplib::Response &res, const std::string &text)
{
    res.status = 200;
    res.set_content(text, "text/plain; charset=utf-8");
}

void sendError(httplib::Response &res, const HttpError &error)
{
    res.status = error.status;
    res.set_content(error.message + "\n", "text/plain; charset=utf-8");
}

std::vector<std::string> splitPath(const std::string &path)
{
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        segments.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return segments;
}

std::string baseUrl(const httplib::Request &req)
{
    std::string host = req.get_header_value("Host");
    if (host.empty() || host.find_first_of("/\\\"<> ") != std::string::npos)
        host = "127.0.0.1";
    return "http://" + host + "/";
}

Page pageOf(const Params &params)
{
    // A missing window means the first page; a window is at most 100 long
    // so a wild endIndex cannot ask for the whole table at once.
    // Both lie within 0 to Limits::kMaxIndex, so no sum below can overflow.
    const std::int64_t start = params.has("startIndex") && !params.text("startIndex")->empty()
        ? params.requireIntegerIn("startIndex", 0, Limits::kMaxIndex)
        : 0;
    std::int64_t end = params.has("endIndex") && !params.text("endIndex")->empty()
        ? params.requireIntegerIn("endIndex", -1, Limits::kMaxIndex)
        : start + 15;
    if (end < start)
        return {static_cast<std::size_t>(start), 0};
    end = std::min(end, start + 99);
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end - start + 1)};
}

void installLogger(httplib::Server &server, const char *service)
{
    static std::mutex logMutex;
    server.set_logger([service](const httplib::Request &req, const httplib::Response &res) {
        std::lock_guard guard(logMutex);
        std::cerr << service << ' ' << req.method << ' ' << req.path << ' ' << res.status << ' '
                  << req.body.size() << "B\n";
    });
}

namespace {

using Clock = std::chrono::steady_clock;

// A connection's socket as cpp-httplib reads and writes it, with a buffer
// (the request line and headers are read a byte at a time) and one deadline
// for the whole of each request: a client that sends a byte now and then
// cannot hold the connection longer than that.
class DeadlineStream : public httplib::Stream
{
public:
    DeadlineStream(int sock, std::chrono::milliseconds ioTimeout) : m_sock(sock), m_ioTimeout(ioTimeout) {}

    void startRequest(std::chrono::milliseconds timeout) { m_deadline = Clock::now() + timeout; }
    bool hasBuffered() const { return m_begin < m_end; }

    bool is_readable() const override { return hasBuffered() || wait(POLLIN); }
    bool is_writable() const override { return wait(POLLOUT); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (size == 0)
            return 0;
        if (!hasBuffered()) {
            if (!wait(POLLIN))
                return -1;
            const ssize_t n = receive(m_buffer, sizeof m_buffer);
            if (n <= 0)
                return n;
            m_begin = 0;
            m_end = static_cast<std::size_t>(n);
        }
        const std::size_t count = std::min(size, m_end - m_begin);
        std::memcpy(ptr, m_buffer + m_begin, count);
        m_begin += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!wait(POLLOUT))
            return -1;
        ssize_t n = 0;
        do
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address(true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address(false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    ssize_t receive(char *ptr, std::size_t size) const
    {
        ssize_t n = 0;
        do
            n = ::recv(m_sock, ptr, size, 0);
        while (n < 0 && errno == EINTR);
        return n;
    }

    bool wait(short events) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
        const auto timeout = std::min(left, m_ioTimeout);
        if (timeout.count() <= 0)
            return false;
        pollfd fd{m_sock, events, 0};
        int rc = 0;
        do
            rc = ::poll(&fd, 1, static_cast<int>(timeout.count()));
        while (rc < 0 && errno == EINTR);
        return rc > 0 && (fd.revents & (events | POLLHUP | POLLERR)) != 0;
    }

    void address(bool remote, std::string &ip, int &port) const
    {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        auto *raw = reinterpret_cast<sockaddr *>(&addr);
        ip.clear();
        port = 0;
        if ((remote ? ::getpeername(m_sock, raw, &length) : ::getsockname(m_sock, raw, &length)) != 0)
            return;
        char text[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            const auto *in = reinterpret_cast<const sockaddr_in *>(&addr);
            ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            port = ntohs(in->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&addr);
            ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
            port = ntohs(in6->sin6_port);
        }
        ip = text;
    }

    int m_sock;
    std::chrono::milliseconds m_ioTimeout;
    Clock::time_point m_deadline = Clock::now();
    char m_buffer[16384];
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

const char *statusText(int status)
{
    switch (status) {
    case 400: return "bad request";
    case 403: return "forbidden";
    case 404: return "not found";
    case 408: return "request took too long";
    case 411: return "a body needs a Content-Length";
    case 413: return "request over the size limit";
    case 414: return "address too long";
    case 503: return "too many connections";
    default: return "request failed";
    }
}

// Set by the pre-routing check of the request being served on this thread:
// its body was not read, so the connection cannot carry another request.
thread_local bool t_closeUnread = false;

} // namespace

Server::Server(const ConnectionLimits &limits) : m_limits(limits)
{
    const std::size_t threads = m_limits.threads;
    new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    set_payload_max_length(Limits::kBodyBytes);
    set_tcp_nodelay(true);
    set_keep_alive_max_count(100);
    // A body over the limit is refused from its announced length, before a
    // byte of it is read (the library's own check reads and drops it all).
    // A chunked body has no announced length, and the library would read it
    // whole: such bodies are refused (411) the same way.
    set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        const std::string length = req.get_header_value("Content-Length");
        const auto announced = Values::strictInteger(length);
        const bool chunked = !req.get_header_value("Transfer-Encoding").empty();
        if (!chunked
            && (length.empty()
                || (announced && *announced >= 0 && static_cast<std::uint64_t>(*announced) <= Limits::kBodyBytes)))
            return HandlerResponse::Unhandled;
        t_closeUnread = true;
        res.status = chunked ? 411 : 413;
        res.set_header("Connection", "close");
        res.set_content(chunked ? std::string(statusText(411)) + "\n"
                                : std::string(statusText(413)) + " (" + std::to_string(Limits::kBodyBytes) + " bytes)\n",
                        "text/plain; charset=utf-8");
        return HandlerResponse::Handled;
    });
    // Errors without a text of their own (413 from the size limit, 404 of
    // an unknown path) get a short one.
    set_error_handler(HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty()) {
            std::string text = statusText(res.status);
            if (res.status == 413)
                text += " (" + std::to_string(Limits::kBodyBytes) + " bytes)";
            res.set_content(text + "\n", "text/plain; charset=utf-8");
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
}

bool Server::process_and_close_socket(socket_t sock)
{
    // Answers go out at once: without this, a small answer written in two
    // parts waits for the client's delayed acknowledgement (about 40 ms).
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    DeadlineStream stream(sock, m_limits.ioTimeout);
    std::string address;
    int port = 0;
    stream.get_remote_ip_and_port(address, port);
    bool admitted = false;
    {
        std::lock_guard guard(m_mutex);
        std::size_t &open = m_perAddress[address];
        if (open < m_limits.perAddress) {
            ++open;
            admitted = true;
        }
    }
    bool result = false;
    if (!admitted) {
        static const char refusal[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
                                      "Content-Length: 21\r\nConnection: close\r\n\r\ntoo many connections\n";
        stream.startRequest(m_limits.ioTimeout);
        stream.write(refusal, sizeof refusal - 1);
    } else {
        // Keep-alive: each request on the connection has its own deadline;
        // between requests the connection may rest for the keep-alive time.
        const auto idleLimit = std::chrono::seconds(keep_alive_timeout_sec_);
        for (std::size_t count = keep_alive_max_count_; count > 0 && svr_sock_ != INVALID_SOCKET; --count) {
            if (!stream.hasBuffered()) {
                const auto idleEnd = Clock::now() + idleLimit;
                bool readable = false;
                while (!readable && svr_sock_ != INVALID_SOCKET && Clock::now() < idleEnd) {
                    pollfd fd{sock, POLLIN, 0};
                    readable = ::poll(&fd, 1, 100) > 0;
                }
                if (!readable)
                    break;
            }
            stream.startRequest(m_limits.requestTimeout);
            bool closed = false;
            t_closeUnread = false;
            result = process_request(stream, count == 1, closed, nullptr);
            if (t_closeUnread) {
                // Let the answer reach the client before the unread body
                // makes the close a reset: stop sending, then drop what
                // still arrives for a moment.
                ::shutdown(sock, SHUT_WR);
                char sink[16384];
                const auto until = Clock::now() + std::chrono::milliseconds(500);
                pollfd fd{sock, POLLIN, 0};
                while (Clock::now() < until && ::poll(&fd, 1, 100) > 0 && ::recv(sock, sink, sizeof sink, 0) > 0) {
                }
                break;
            }
            if (!result || closed)
                break;
        }
        std::lock_guard guard(m_mutex);
        if (--m_perAddress[address] == 0)
            m_perAddress.erase(address);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return result;
}

} // namespace Http
