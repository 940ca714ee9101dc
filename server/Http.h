#pragma once

#include "Database.h"
#include "Values.h"

#include "HttpServer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

using Json = nlohmann::json;

// What both services share: the database, the demo folder and the group.
struct ServiceContext
{
    Database db;
    std::string demoDir;
    std::string companyKey;
    std::string skey;
    std::int64_t passKeyWindowMs = 5 * 60 * 1000;
    // admin/* answers only when the services were started with --admin-views.
    bool adminViews = false;
    // For tests (--test-fault NAME): the named point fails once, as a memory
    // failure would ("sync-throws": in the middle of a point card sync).
    std::string fault;
    std::atomic<bool> faultDone{false};
    void injectFault(const char *where)
    {
        if (fault == where && !faultDone.exchange(true))
            throw std::bad_alloc();
    }
};

// What one request may ask for. A request over a limit is refused whole
// (413 for sizes, 400 otherwise) and changes nothing.
namespace Limits {
constexpr std::size_t kBodyBytes = 2 * 1024 * 1024; // a larger body is answered 413 unread
constexpr int kJsonDepth = 32;                       // arrays and objects inside each other
constexpr std::size_t kJsonStringBytes = 1024 * 1024; // one JSON string value
constexpr std::size_t kJsonKeyBytes = 1024;          // one JSON member name
// What one member may hold on the service (413 beyond, nothing stored).
constexpr std::size_t kCardsPerMember = 20000;     // a wallet of 10,000 cards syncs
constexpr std::size_t kCouponsPerMember = 2000;
constexpr std::size_t kLogsPerMember = 100000;       // of each kind: years of scans
constexpr std::size_t kReservationsPerMember = 500;
constexpr std::size_t kCommentsPerMember = 200;
constexpr std::size_t kRecords = 2000;               // records of one sync or log upload
constexpr std::size_t kIds = 100;                    // distinct store ids of getStoreListByID
constexpr std::int64_t kMaxIndex = 1000000;          // startIndex and endIndex
} // namespace Limits

// A request failure with its HTTP status; handlers return it instead of throwing.
struct HttpError
{
    int status;
    std::string message;
};

namespace Http {

// Parameters of a form body, the query, or the members of a JSON object body.
class Params
{
public:
    // A JSON object body is read for its members; one that is not JSON is
    // left alone, one nested too deep is a bad request.
    explicit Params(const Request &req);
    std::optional<std::string> text(const std::string &name) const;
    bool has(const std::string &name) const { return text(name).has_value(); }
    // Required values: a missing one is a bad request.
    std::string requireText(const std::string &name) const;
    std::int64_t requireInteger(const std::string &name) const;
    double requireReal(const std::string &name) const;
    // A missing or empty value gives the fallback; a malformed one is a bad request.
    std::int64_t integerOr(const std::string &name, std::int64_t fallback) const;
    double realOr(const std::string &name, double fallback) const;
    // A required integer within [low, high], else a bad request naming the range.
    std::int64_t requireIntegerIn(const std::string &name, std::int64_t low, std::int64_t high) const;

private:
    std::map<std::string, std::string> m_values;
};

// A JSON text nested at most Limits::kJsonDepth deep; a bad request otherwise.
Json parseJson(const std::string &text);
// The JSON document of an "array" body; a bad request when it does not parse.
Json requireJsonBody(const Request &req);
// What requireJsonBody refuses before it reads a document, refused the same
// way; true when the body may be read in one pass (nothing after its root).
bool quickJsonCheck(const Request &req);
// A path segment that must be a positive integer (a member or store id).
std::int64_t requireId(const std::string &segment, const char *what);

void sendJson(Response &res, const Json &value);
// An answer already written as JSON text.
void sendJsonText(Response &res, std::string text);
void sendText(Response &res, const std::string &text);
void sendError(Response &res, const HttpError &error);

// Splits "a/b//c" into its segments, empty ones included.
std::vector<std::string> splitPath(const std::string &path);

// This service's public address ("http://host:port/"), as configured or as
// it listens; never from the request's Host header.
std::string baseUrl(const Request &req);

// Page window: positions startIndex to endIndex, both included.
struct Page
{
    std::size_t offset = 0;
    std::size_t count = 0;
};
Page pageOf(const Params &params);
template <typename T>
std::vector<T> slice(const std::vector<T> &all, const Page &page)
{
    if (page.offset >= all.size())
        return {};
    const std::size_t end = std::min(all.size(), page.offset + page.count);
    return std::vector<T>(all.begin() + static_cast<std::ptrdiff_t>(page.offset),
                          all.begin() + static_cast<std::ptrdiff_t>(end));
}

// Runs a handler and turns what it throws into the answer: HttpError its
// status; a storage failure 500 (a value the storage refuses 400); a JSON value of the wrong type 400; any
// other failure (memory included) 500. Work done inside a
// Database::Transaction is rolled back as the exception leaves it.
// A transaction that lost to another one (PostgreSQL: a deadlock between
// instances) is run again whole, a few times.
template <typename F>
void answer(Response &res, F &&handler)
{
    constexpr int kAttempts = 5;
    try {
        for (int attempt = 1;; ++attempt) {
            try {
                handler();
                return;
            } catch (const Database::Failure &failure) {
                if (!failure.retryable() || attempt == kAttempts)
                    throw;
            }
        }
    } catch (const HttpError &error) {
        sendError(res, error);
    } catch (const Database::Failure &failure) {
        if (failure.kind == Database::Failure::Kind::BadValue)
            sendError(res, {400, std::string("a value the storage cannot hold: ") + failure.what()});
        else
            sendError(res, {500, std::string("storage failure: ") + failure.what()});
    } catch (const nlohmann::json::exception &error) {
        sendError(res, {400, std::string("bad request: ") + error.what()});
    } catch (const std::exception &error) {
        sendError(res, {500, std::string("server failure: ") + error.what()});
    } catch (...) {
        sendError(res, {500, "server failure"});
    }
}

} // namespace Http

void installLoyaltyService(Http::Router &router, ServiceContext &context);
void installCatalogueService(Http::Router &router, ServiceContext &context);
// The microblog stand-in, under /weibo/ on the catalogue port.
void installMicroblogService(Http::Router &router, ServiceContext &context);
// GET tiles/{z}/{x}/{y}.png from an MBTiles file; every tile answers 404
// when the file cannot be read.
void installMapTiles(Http::Router &router, const std::string &tilesFile);
bool seedDemoData(ServiceContext &context, std::string &error);
// The microblog's app and accounts, when its tables are empty (also in a
// database made before the stand-in existed).
bool seedMicroblog(ServiceContext &context, std::string &error);
