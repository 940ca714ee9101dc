#pragma once

#include "HttpMessage.h"

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace Http {

using Handler = std::function<void(const Request &, Response &)>;

// Where a route's handler runs. Handlers that only read memory and take a
// few microseconds may answer on the event loop itself, sparing the two
// thread switches of a worker; anything that may wait (storage, files)
// runs on a worker.
enum class Runs { OnWorker, OnLoop };

// The paths of one service: handlers by method and pattern (the whole
// decoded path must match), and folders of files served as they are.
class Router
{
public:
    // The name starts the log line of each request; an empty one logs nothing.
    explicit Router(std::string name) : m_name(std::move(name)) {}

    // GET routes answer HEAD too.
    void get(const std::string &pattern, Handler handler, Runs runs = Runs::OnWorker);
    void post(const std::string &pattern, Handler handler, Runs runs = Runs::OnWorker);
    // GET prefix/<file> from the folder; names with ".." are refused.
    void mount(const std::string &prefix, const std::string &folder);

private:
    struct Route;

public:
    // Where a request goes, looked up once (its pattern's groups are put
    // into the request). A GET under a file folder is looked for on disk
    // when answered.
    class Match
    {
    public:
        bool runsOnLoop() const;

    private:
        friend class Router;
        const Route *m_route = nullptr;
        bool m_mayBeFile = false;
    };
    Match match(Request &request) const;

    // Files first, then the first route that matches; 404 when none does.
    Response route(Request &request) const { return route(request, match(request)); }
    Response route(Request &request, const Match &match) const;

private:
    struct Route
    {
        std::string method;
        std::regex pattern;
        Handler handler;
        Runs runs;
    };
    bool underMount(const std::string &path) const;
    const Route *find(const std::string &method, Request &request) const;
    bool serveFile(const Request &request, Response &response) const;

    std::string m_name;
    std::vector<Route> m_routes;
    std::vector<std::pair<std::string, std::string>> m_mounts;
};

} // namespace Http
