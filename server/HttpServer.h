#pragma once

#include "RequestParser.h"
#include "Router.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace Http {

// How long and how much a client may take. Connections are served by one
// event loop: one that is idle or slow costs its memory, never a thread;
// only whole requests go to the workers.
struct ConnectionLimits
{
    ParserLimits parser;
    // A request must arrive whole within this time from its first byte.
    std::chrono::milliseconds requestTimeout{10000};
    // A kept connection may rest this long between requests (a new one
    // this long before its first byte).
    std::chrono::milliseconds idleTimeout{5000};
    // An answer must have left within this time.
    std::chrono::milliseconds writeTimeout{5000};
    std::size_t workers = 16;      // handlers running at once
    // Requests of one client address waiting for or in a worker; more are
    // answered 503 (the request was read, the connection stays usable).
    std::size_t perAddress = 24;
    std::size_t inProgress = 256;  // the same over all addresses
    std::size_t connections = 8000; // open connections; more are closed at once
};

class ServerCore;

class Server
{
public:
    Server(const Router &router, const ConnectionLimits &limits);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Listens (port 0: any free port); the port, or -1 with error set.
    int listen(const std::string &address, int port, std::string &error);
    // The address the answers name ("http://host:port/"): by default the
    // one this service listens on (or, listening on every address, the one
    // a connection came in on), never the client's Host header.
    void setPublicBase(const std::string &base);
    // Runs the event loop and the workers on threads of their own.
    void start();
    // Ends every connection; handlers already running finish first.
    void stop();

private:
    std::unique_ptr<ServerCore> m_impl;
};

} // namespace Http
