/*
 * An HTTP/1.1 server on Boost.Asio: one event-loop thread accepts connections and drives each
 * Connection through reading, parsing, answering and keep-alive, while a thread pool runs the
 * handlers that the router does not mark to run on the loop. ServerCore holds what they share: the
 * io_context, the acceptor, the workers, and the counts of open connections and of requests in
 * progress per address, which only the loop thread changes because workers post their results back
 * to it. Each Connection owns its socket, its parser and one timer. The shared pointer captured by
 * every pending handler keeps a connection alive until no operation refers to it. listen comes
 * before start, and stop joins the loop before the workers.
 */
#include "HttpServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/executor_work_guard.hpp>

#include <iostream>
#include <thread>
#include <unordered_map>

namespace Http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Size of the per-thread buffer that each readiness event reads into, so a waiting connection
// holds no read buffer of its own.
constexpr std::size_t kReadChunk = 16 * 1024;
// After a refusal whose body was not read, what still arrives is dropped for
// this long, so the close does not turn into a reset that loses the answer.
constexpr std::chrono::milliseconds kDrainTime{500};

std::string endpointBase(const tcp::endpoint &endpoint)
{
    const auto address = endpoint.address();
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return "http://" + host + ":" + std::to_string(endpoint.port()) + "/";
}

} // namespace

class Connection;

class ServerCore
{
public:
    // The router is held by reference, so it must outlive the server; the limits are copied.
    ServerCore(const Router &routes, const ConnectionLimits &connectionLimits)
        : router(routes), limits(connectionLimits)
    {
    }

    void accept();
    // Whether one more request of this address may go to the workers; if so it is counted.
    bool admit(const std::string &address)
    {
        // operator[] creates a zero entry for an unseen address; a refusal erases it again, so
        // refused addresses do not pile up in the map.
        std::size_t &count = perAddress[address];
        // With perAddress 24, the 25th concurrent request of one address is refused even when the
        // server is otherwise idle.
        if (busy >= limits.inProgress || count >= limits.perAddress) {
            if (count == 0)
                perAddress.erase(address);
            return false;
        }
        ++count;
        ++busy;
        return true;
    }
    // Undoes admit once a worker's answer has been handed back to the loop; an address whose count
    // reaches zero leaves the map.
    void release(const std::string &address)
    {
        --busy;
        const auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second == 0)
            perAddress.erase(it);
    }

    const Router &router;
    const ConnectionLimits limits;
    // Empty until listen fills it from a specific address or setPublicBase sets it; while empty,
    // each connection uses its own local endpoint.
    std::string publicBase;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptPause{io};
    // Created in start with limits.workers threads; stop joins it after the loop.
    std::unique_ptr<asio::thread_pool> workers;
    std::thread loop;
    // Touched by the event loop's thread only.
    std::size_t open = 0;
    std::size_t busy = 0;
    // Admitted requests per remote address; only addresses with a nonzero count stay as keys.
    std::unordered_map<std::string, std::size_t> perAddress;
};

// One client connection, driven by the event loop: it waits for bytes
// without a buffer of its own, holds only the head being read and the body
// taken so far, and has a single deadline for whatever it waits on.
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection(ServerCore &server, tcp::socket socket)
        : m_server(server), m_socket(std::move(socket)), m_timer(server.io)
    {
    }

    // Non-blocking mode lets onReadable and writeNow read and write directly without stalling the
    // loop. The option errors are ignored, and the first byte must come within idleTimeout.
    void start()
    {
        error_code ec;
        m_socket.set_option(tcp::no_delay(true), ec);
        m_socket.non_blocking(true, ec);
        const auto remote = m_socket.remote_endpoint(ec);
        // An unreadable peer gets the empty address, so all such connections share one per-address
        // count.
        m_address = ec ? std::string() : remote.address().to_string();
        const auto local = m_socket.local_endpoint(ec);
        m_base = !m_server.publicBase.empty() ? m_server.publicBase : ec ? std::string() : endpointBase(local);
        newRequest();
        arm(m_server.limits.idleTimeout);
        waitForBytes();
    }

private:
    // A fresh parser for each request keeps no state of the previous one and allows one more 100
    // Continue.
    void newRequest()
    {
        m_parser = std::make_unique<RequestParser>(m_server.limits.parser);
        m_continued = false;
    }

    // The one deadline of the connection: when it passes, the connection ends.
    void arm(std::chrono::milliseconds timeout)
    {
        // Every arm and disarm bumps the generation, and a completion holding a stale one does
        // nothing, because cancel cannot recall a handler already queued. E.g. arm takes 5, a
        // re-arm takes 6, and the first wait's late completion sees 5 != 6.
        const std::uint64_t generation = ++m_generation;
        m_timer.expires_after(timeout);
        m_timer.async_wait([self = shared_from_this(), generation](const error_code &ec) {
            if (!ec && generation == self->m_generation)
                self->close();
        });
    }
    void disarm()
    {
        ++m_generation;
        m_timer.cancel();
    }

    // Waits for readability only, with no buffer, so an idle connection holds no read memory.
    void waitForBytes()
    {
        m_socket.async_wait(tcp::socket::wait_read,
                            [self = shared_from_this()](const error_code &ec) { self->onReadable(ec); });
    }

    void onReadable(const error_code &ec)
    {
        if (ec || m_closed)
            return close();
        thread_local char chunk[kReadChunk]; // each service's loop has its own
        error_code readError;
        const std::size_t n = m_socket.read_some(asio::buffer(chunk), readError);
        // A wakeup with nothing to read goes back to waiting.
        if (readError == asio::error::would_block)
            return waitForBytes();
        if (readError || n == 0)
            return close();
        // The request deadline starts at a request's first byte (nothing pending and a parser that
        // has seen nothing); later chunks leave it running.
        if (m_pending.empty() && !m_parser->gotSome())
            arm(m_server.limits.requestTimeout); // the request's first byte
        m_pending.append(chunk, n);
        parse();
    }

    // The parser reports how many bytes it used; the rest, such as the start of a pipelined
    // request, stays pending until the answer is sent.
    void parse()
    {
        const std::size_t used = m_parser->feed(m_pending.data(), m_pending.size());
        m_pending.erase(0, used);
        switch (m_parser->state()) {
        case RequestParser::State::NeedMore:
            // Sent at most once per request; m_interim keeps the bytes alive for the asynchronous
            // write, and reading goes on alongside it.
            if (m_parser->wantsContinue() && !m_continued) {
                m_continued = true;
                m_interim = "HTTP/1.1 100 Continue\r\n\r\n";
                asio::async_write(m_socket, asio::buffer(m_interim),
                                  [self = shared_from_this()](const error_code &ec, std::size_t) {
                                      if (ec)
                                          self->close();
                                  });
            }
            return waitForBytes();
        case RequestParser::State::Failed: {
            Response refusal;
            refusal.status = m_parser->failureStatus();
            refusal.setContent(m_parser->failureText() + "\n", "text/plain; charset=utf-8");
            // A refusal neither keeps the connection alive nor stops receiving at once: the unread
            // body may still be arriving, so the connection drains.
            return send(serialize(refusal, false, false), false, true);
        }
        case RequestParser::State::Done:
            return dispatch(m_parser->take());
        }
    }

    void dispatch(Request request)
    {
        request.remoteAddress = m_address;
        request.baseUrl = m_base;
        const bool keepAlive = request.keepAlive;
        const Router::Match route = m_server.router.match(request);
        if (route.runsOnLoop())
            return answerOnLoop(std::move(request), route);
        // The whole request was read, so this 503 may keep the connection alive when the request
        // asked for that.
        if (!m_server.admit(m_address)) {
            Response busy;
            busy.status = 503;
            busy.setHeader("Retry-After", "1");
            busy.setContent("too many requests in progress\n", "text/plain; charset=utf-8");
            return send(serialize(busy, keepAlive, request.method == "HEAD"), keepAlive, false);
        }
        // The handler's time is not the client's: no deadline while it runs.
        disarm();
        // Runs on a worker thread; the captured shared pointer keeps the connection alive until
        // its answer is handed back.
        asio::post(*m_server.workers, [self = shared_from_this(), request = std::move(request), route]() mutable {
            const bool keep = request.keepAlive;
            const bool head = request.method == "HEAD";
            std::string bytes;
            try {
                bytes = serialize(self->m_server.router.route(request, route), keep, head);
            } catch (const std::exception &failure) {
                Response error;
                error.status = 500;
                error.setContent(std::string("server failure: ") + failure.what() + "\n", "text/plain; charset=utf-8");
                bytes = serialize(error, keep, head);
            }
            // The event loop does nothing with this connection while its
            // handler runs: the answer goes out from here at once, as far as
            // the socket takes it, and the loop is told after.
            const std::size_t written = self->writeNow(bytes);
            // Back on the loop, where alone the counts may change: a complete write goes straight
            // to sent, and any remainder goes out asynchronously under writeTimeout.
            asio::post(self->m_server.io, [self, bytes = std::move(bytes), written, keep]() mutable {
                self->m_server.release(self->m_address);
                if (written == bytes.size())
                    return self->sent({}, keep, false);
                self->send(bytes.substr(written), keep, false);
            });
        });
    }

    // A quick handler's answer, made and sent from the loop: no worker, no count.
    void answerOnLoop(Request request, const Router::Match &route)
    {
        const bool keep = request.keepAlive;
        const bool head = request.method == "HEAD";
        std::string bytes;
        try {
            bytes = serialize(m_server.router.route(request, route), keep, head);
        } catch (const std::exception &failure) {
            Response error;
            error.status = 500;
            error.setContent(std::string("server failure: ") + failure.what() + "\n", "text/plain; charset=utf-8");
            bytes = serialize(error, keep, head);
        }
        const std::size_t written = writeNow(bytes);
        if (written < bytes.size())
            return send(bytes.substr(written), keep, false);
        // Posted, not called: pipelined requests must not nest on the stack.
        asio::post(m_server.io, [self = shared_from_this(), keep] { self->sent({}, keep, false); });
    }

    // Writes what the socket takes without waiting; the count written.
    std::size_t writeNow(const std::string &bytes)
    {
        // write_some on a non-blocking socket may take only part; e.g. 100000 bytes against a
        // socket that takes 65536 returns 65536, and send writes the other 34464.
        std::size_t written = 0;
        while (written < bytes.size()) {
            error_code ec;
            const std::size_t n = m_socket.write_some(asio::buffer(bytes.data() + written, bytes.size() - written), ec);
            if (ec)
                break; // would block, or failed: the loop's write finds out which
            written += n;
        }
        return written;
    }

    // One answer is in flight at a time; m_out owns its bytes until the asynchronous write
    // completes, under writeTimeout.
    void send(std::string bytes, bool keepAlive, bool drain)
    {
        if (m_closed)
            return;
        m_out = std::move(bytes);
        arm(m_server.limits.writeTimeout);
        asio::async_write(m_socket, asio::buffer(m_out),
                          [self = shared_from_this(), keepAlive, drain](const error_code &ec, std::size_t) {
                              self->sent(ec, keepAlive, drain);
                          });
    }

    void sent(const error_code &ec, bool keepAlive, bool drain)
    {
        m_out = std::string();
        if (ec || m_closed)
            return close();
        if (drain)
            return drainAndClose();
        if (!keepAlive)
            return close();
        // Bytes already read past the previous request are parsed at once; waiting for readability
        // would stall, since they are off the socket already.
        newRequest();
        if (!m_pending.empty()) {
            arm(m_server.limits.requestTimeout);
            return parse();
        }
        m_pending = std::string();
        arm(m_server.limits.idleTimeout);
        waitForBytes();
    }

    // Shutting down the sending side marks the end of the answer; incoming bytes are then
    // discarded until the client closes or kDrainTime passes.
    void drainAndClose()
    {
        error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_send, ignored);
        m_pending = std::string();
        arm(kDrainTime);
        drain();
    }
    void drain()
    {
        m_socket.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const error_code &ec) {
            if (ec || self->m_closed)
                return self->close();
            thread_local char sink[kReadChunk];
            error_code readError;
            const std::size_t n = self->m_socket.read_some(asio::buffer(sink), readError);
            // would_block is a spurious wakeup and keeps draining; an error or end of stream
            // closes.
            if ((readError && readError != asio::error::would_block) || (!readError && n == 0))
                return self->close();
            self->drain();
        });
    }

    // Idempotent, so the open count drops once per connection. Closing the socket and disarming
    // make pending waits complete with errors or as stale, and their handlers release the
    // connection.
    void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
        disarm();
        --m_server.open;
    }

    ServerCore &m_server;
    tcp::socket m_socket;
    asio::steady_timer m_timer;
    std::uint64_t m_generation = 0;
    std::unique_ptr<RequestParser> m_parser;
    std::string m_pending; // bytes read and not yet taken by the parser
    std::string m_out;
    std::string m_interim;
    std::string m_address;
    std::string m_base;
    bool m_continued = false;
    bool m_closed = false;
};

void ServerCore::accept()
{
    acceptor.async_accept([self = this](const error_code &ec, tcp::socket socket) {
        // Closing or cancelling the acceptor ends the accept chain here without re-arming it.
        if (ec == asio::error::operation_aborted)
            return;
        if (ec) {
            // Out of descriptors, say: try again shortly rather than spin.
            self->acceptPause.expires_after(std::chrono::milliseconds(100));
            self->acceptPause.async_wait([self](const error_code &waitError) {
                if (!waitError)
                    self->accept();
            });
            return;
        }
        // Over the limit the socket is closed with no reply; accepting continues either way.
        if (self->open >= self->limits.connections) {
            error_code ignored;
            socket.close(ignored);
        } else {
            ++self->open;
            std::make_shared<Connection>(*self, std::move(socket))->start();
        }
        self->accept();
    });
}

Server::Server(const Router &router, const ConnectionLimits &limits)
    : m_impl(std::make_unique<ServerCore>(router, limits))
{
}

Server::~Server()
{
    stop();
}

// Returns the bound port, so port 0 reports the one the system chose. A specific address also sets
// publicBase unless it is already set; an unspecified address leaves it to each connection's local
// endpoint.
int Server::listen(const std::string &address, int port, std::string &error)
{
    error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    if (ec) {
        error = "bad address " + address;
        return -1;
    }
    const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    tcp::acceptor &acceptor = m_impl->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    const auto bound = ec ? tcp::endpoint() : acceptor.local_endpoint(ec);
    if (ec) {
        error = ec.message();
        return -1;
    }
    if (m_impl->publicBase.empty() && !ip.is_unspecified())
        m_impl->publicBase = endpointBase(bound);
    return bound.port();
}

void Server::setPublicBase(const std::string &base)
{
    // A base without a final slash gets one; an empty base stays empty, so connections fall back
    // to their local endpoint.
    m_impl->publicBase = base.empty() || base.back() == '/' ? base : base + "/";
}

void Server::start()
{
    m_impl->workers = std::make_unique<asio::thread_pool>(m_impl->limits.workers);
    m_impl->accept();
    // accept is queued before the loop runs it; the work guard keeps run() from returning while
    // nothing is pending.
    m_impl->loop = std::thread([impl = m_impl.get()] {
        auto guard = asio::make_work_guard(impl->io);
        impl->io.run();
    });
}

void Server::stop()
{
    // A server never started, or already stopped, has nothing to join.
    if (!m_impl->loop.joinable())
        return;
    // The loop stops first so that no new work reaches the pool; joining the pool then waits for
    // handlers already running.
    m_impl->io.stop();
    m_impl->loop.join();
    m_impl->workers->stop();
    m_impl->workers->join();
}

} // namespace Http
