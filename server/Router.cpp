/*
 * Routes requests to regex handlers tried in registration order, and to folders mounted under path
 * prefixes. match decides once per request whether it may be a file (a GET or HEAD under a mount)
 * or which route it hits. route then tries the file first and falls back to a late route lookup,
 * or answers 404. When the router has a name, route also writes one log line per request under a
 * mutex shared by every Router.
 */
#include "Router.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sys/stat.h>

namespace Http {

namespace {

// Files of the demo folders are pictures and pages of some kilobytes.
constexpr std::size_t kMaxFileBytes = 8 * 1024 * 1024;

// The extension is whatever follows the last dot of the whole path, compared case-sensitively. So
// "a.PNG", "noext" and "a.d/file" all get application/octet-stream.
const char *contentTypeOf(const std::string &path)
{
    const std::size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    static const std::pair<const char *, const char *> types[] = {
        {"png", "image/png"},   {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},  {"gif", "image/gif"},
        {"svg", "image/svg+xml"}, {"html", "text/html"}, {"htm", "text/html"},   {"css", "text/css"},
        {"js", "text/javascript"}, {"json", "application/json"}, {"txt", "text/plain"}, {"webp", "image/webp"},
    };
    for (const auto &[name, type] : types)
        if (extension == name)
            return type;
    return "application/octet-stream";
}

// Refuses NUL, backslash and any segment exactly "..". So "/img/../x" is refused while "/a..b"
// passes.
bool safeSubPath(const std::string &sub)
{
    if (sub.find('\0') != std::string::npos || sub.find('\\') != std::string::npos)
        return false;
    std::size_t start = 0;
    // The <= makes the last segment count too, including the whole string when it has no slash.
    while (start <= sub.size()) {
        const std::size_t slash = std::min(sub.find('/', start), sub.size());
        if (sub.compare(start, slash - start, "..") == 0)
            return false;
        start = slash + 1;
    }
    return true;
}

} // namespace

void Router::get(const std::string &pattern, Handler handler, Runs runs)
{
    m_routes.push_back({"GET", std::regex(pattern), std::move(handler), runs});
}

void Router::post(const std::string &pattern, Handler handler, Runs runs)
{
    m_routes.push_back({"POST", std::regex(pattern), std::move(handler), runs});
}

void Router::mount(const std::string &prefix, const std::string &folder)
{
    m_mounts.emplace_back(prefix, folder);
}

namespace {

bool under(const std::string &path, const std::string &prefix)
{
    // Needs at least one character after "prefix/". With prefix "/img", "/img/a" matches but
    // "/img", "/img/" and "/imgs/a" do not.
    return path.size() > prefix.size() + 1 && path.compare(0, prefix.size(), prefix) == 0 && path[prefix.size()] == '/';
}

} // namespace

bool Router::underMount(const std::string &path) const
{
    return std::any_of(m_mounts.begin(), m_mounts.end(), [&path](const auto &mount) { return under(path, mount.first); });
}

const Router::Route *Router::find(const std::string &method, Request &request) const
{
    std::smatch match;
    for (const Route &route : m_routes) {
        // The first route in registration order wins, and regex_match requires the pattern to
        // cover the whole decoded path.
        if (route.method == method && std::regex_match(request.path, match, route.pattern)) {
            // matches[0] is the whole path, followed by the pattern's groups.
            request.matches.assign(match.begin(), match.end());
            return &route;
        }
    }
    return nullptr;
}

bool Router::Match::runsOnLoop() const
{
    return m_route && m_route->runs == Runs::OnLoop;
}

Router::Match Router::match(Request &request) const
{
    // HEAD is matched as GET, so GET routes and mounts answer it.
    const std::string method = request.method == "HEAD" ? std::string("GET") : request.method;
    Match match;
    if (method == "GET" && underMount(request.path))
        match.m_mayBeFile = true; // read from disk on a worker, routes after
    else
        match.m_route = find(method, request);
    return match;
}

bool Router::serveFile(const Request &request, Response &response) const
{
    for (const auto &[prefix, folder] : m_mounts) {
        if (!under(request.path, prefix))
            continue;
        const std::string sub = request.path.substr(prefix.size());
        // A refused name does not end the search; later mounts are still tried and then the
        // routes.
        if (!safeSubPath(sub))
            continue;
        const std::string file = folder + sub;
        struct stat info {};
        // A missing entry, a non-regular file or one over kMaxFileBytes (8 MiB) falls through the
        // same way.
        if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)
            || static_cast<std::size_t>(info.st_size) > kMaxFileBytes)
            continue;
        std::ifstream in(file, std::ios::binary);
        std::string content(static_cast<std::size_t>(info.st_size), '\0');
        // A failed or short read also falls through instead of sending a partial file.
        if (!in.read(content.data(), static_cast<std::streamsize>(content.size())))
            continue;
        response.status = 200;
        response.setContent(std::move(content), contentTypeOf(file));
        return true;
    }
    return false;
}

Response Router::route(Request &request, const Match &match) const
{
    Response response;
    const bool head = request.method == "HEAD";
    const std::string method = head ? std::string("GET") : request.method;
    bool handled = match.m_mayBeFile && serveFile(request, response);
    if (!handled) {
        // A mount that found no file is looked up as a route here, with HEAD already turned into
        // GET.
        const Route *route = match.m_mayBeFile ? find(method, request) : match.m_route;
        if (route) {
            route->handler(request, response);
            handled = true;
        }
    }
    if (!handled) {
        response.status = 404;
        response.setContent("not found\n", "text/plain; charset=utf-8");
    }
    // A line reads, for example, "api POST /cards 200 1532B", where the size is that of the
    // request body.
    if (m_name.empty())
        return response;
    // One write per line: the error stream is unbuffered.
    const std::string line = m_name + ' ' + request.method + ' ' + request.path + ' ' + std::to_string(response.status)
        + ' ' + std::to_string(request.body.size()) + "B\n";
    // One static mutex for all Router instances keeps lines written from several threads from
    // interleaving.
    static std::mutex logMutex;
    std::lock_guard guard(logMutex);
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    return response;
}

} // namespace Http
