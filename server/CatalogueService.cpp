// The catalogue service: stores, categories, banners, news, comments,
// favourites, member registration and login.
#include "Crypto.h"
#include "Http.h"
#include "NearestIndex.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace {

using Values::integerOf;
using Values::member;
using Values::realOf;
using Values::textOf;

constexpr int kPasswordIterations = 60000;

// Turns a stored doc column into a JSON object. A non-string column reads as "{}", and text that
// fails to parse (parse runs without exceptions and yields a discarded value) or parses to a
// non-object also gives an empty object, so callers can look up members without checks.
Json parseDoc(const Json &text)
{
    Json doc = Json::parse(text.is_string() ? text.get<std::string>() : std::string("{}"), nullptr, false);
    return doc.is_object() ? doc : Json::object();
}

// Lowers the case byte by byte; the cast to unsigned char keeps bytes above 127 from reaching
// tolower as negative values, which the C library does not allow.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Picture and page names in the seed are relative: the answers give full
// addresses on the port the client used.
bool kept(const std::string &path)
{
    // rfind at position 0 only tests a prefix. An empty path counts as kept, so it never gains the
    // base address.
    return path.empty() || path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0;
}

std::string absolute(const std::string &base, const std::string &path)
{
    if (kept(path))
        return path;
    return base + path;
}

// A comma-separated id list, in its first order without repeats; at most
// Limits::kIds distinct ids, each a positive integer. Read piece by piece:
// a long list is refused without being held whole.
std::vector<std::int64_t> storeIds(const std::string &text)
{
    std::vector<std::int64_t> ids;
    std::size_t start = 0;
    // The loop runs once past the last comma, so the final piece is read. On an empty text the
    // single empty piece is skipped and no ids result; "3,,3,5" gives the pieces 3, empty, 3 and
    // 5, and the ids [3, 5].
    while (start <= text.size()) {
        // Without a further comma the piece runs to the end of the text.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string piece = text.substr(start, comma - start);
        start = comma + 1;
        if (piece.empty())
            continue;
        const auto id = Values::strictInteger(piece);
        // Any non-empty piece that is not a positive integer, such as 0 or -2, fails the whole
        // request rather than being skipped.
        if (!id || *id <= 0)
            throw HttpError{400, "storeID holds something that is not a store id"};
        // A repeat is dropped before the count check, so repeats never use up the Limits::kIds
        // allowance.
        if (std::find(ids.begin(), ids.end(), *id) != ids.end())
            continue;
        if (ids.size() == Limits::kIds)
            throw HttpError{400, "at most " + std::to_string(Limits::kIds) + " store ids per request"};
        ids.push_back(*id);
    }
    return ids;
}

// One store from the seed, with the parts of its answer that do not depend on the request worked
// out in advance.
struct StoreRow
{
    std::int64_t id;
    std::int64_t mainCategoryId;
    std::int64_t subCategoryId;
    // The store's position, given to distanceKm and to the nearest index.
    double lat;
    double lon;
    // The parsed doc column, searched by keyword and read for names and rate.
    Json doc;
    // The answer's JSON text without its picture address and distance, and
    // without the closing brace: those two are added per request.
    std::string answerStart;
    std::string picture; // relative to the service's address
    std::string pictureJson; // the same as a JSON string, quotes included
};

// Builds a StoreRow. storePicUrl and distance are removed from a copy of the doc, and the copy is
// dumped compactly, with invalid UTF-8 replaced rather than thrown on. The closing brace is then
// popped: an object dump always ends in it, and a store with nothing else leaves just "{".
StoreRow storeRow(std::int64_t id, std::int64_t mainId, std::int64_t subId, double lat, double lon, Json doc)
{
    Json rest = doc;
    rest.erase("storePicUrl");
    rest.erase("distance");
    std::string start = rest.dump(-1, ' ', false, Json::error_handler_t::replace);
    start.pop_back();
    std::string picture = textOf(member(doc, "storePicUrl"));
    // The picture is also kept in its JSON form, so an absolute picture is copied as is and a
    // relative one can be spliced after the escaped base.
    std::string pictureJson = Json(picture).dump(-1, ' ', false, Json::error_handler_t::replace);
    return {id, mainId, subId, lat, lon, std::move(doc), std::move(start), std::move(picture), std::move(pictureJson)};
}

// Joins already-serialized JSON texts into one array text: {"a":1} and {"b":2} give
// [{"a":1},{"b":2}], and no items give [].
std::string joined(const std::vector<std::string> &items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += items[i];
    }
    return out + ']';
}

// The catalogue's handlers over the shared service context. Stores are cached in memory after the
// first read, while members, comments, favourites, categories, banners, news and events are read
// from the database on each request.
class Catalogue
{
public:
    explicit Catalogue(ServiceContext &context) : m_ctx(context) {}
    void handle(const std::string &method, const Http::Request &req, Http::Response &res);
    // Builds the all-stores category (0, 0), which also loads every store, so the first request
    // pays neither cost.
    void warmUp() { categoryStores(0, 0); }

private:
    const std::map<std::int64_t, StoreRow> &allStores();
    // The stores of a category (0 for all), by id, with their nearest-first index.
    struct CategoryStores
    {
        // Parallel to the index's points: index position i is rows[i], in store id order.
        std::vector<const StoreRow *> rows;
        NearestIndex index;
    };
    const CategoryStores &categoryStores(std::int64_t mainId, std::int64_t subId);
    std::string nearestList(const Http::Params &params, const std::string &base);
    std::vector<const StoreRow *> storesWhere(const std::string &where, const std::vector<Database::Param> &params);
    std::string storeAnswer(const StoreRow &row, const std::string &base, bool withDistance, double lat, double lon);
    std::string storeList(std::vector<const StoreRow *> rows, const Http::Params &params, const std::string &base,
                          bool byDistance, double lat, double lon);
    std::pair<std::string, std::vector<Database::Param>> categoryFilter(const Http::Params &params);

    Json categories(const Http::Params &params);
    Json login(const Http::Params &params);
    Json registerMember(const Http::Params &params);
    Json memberComment(const Http::Params &params);
    std::string editComment(const Http::Params &params);
    Json commentList(const Http::Params &params);
    std::int64_t requireMember(const Http::Params &params);
    void requireStore(std::int64_t storeId);

    ServiceContext &m_ctx;
    // Guards the one-time load of m_stores.
    std::once_flag m_storesRead;
    // Stores by id. The map is filled once and never changed after, so the pointers into it that
    // CategoryStores and the answers hold stay valid.
    std::map<std::int64_t, StoreRow> m_stores;
    // Guards m_categories, which gains an entry at the first request for each category pair.
    std::mutex m_categoriesLock;
    // Keyed by (mainId, subId); a null entry means not yet built.
    std::map<std::pair<std::int64_t, std::int64_t>, std::unique_ptr<CategoryStores>> m_categories;
};

// The stores are seed data that no request changes: read and parsed once.
const std::map<std::int64_t, StoreRow> &Catalogue::allStores()
{
    // call_once runs the read for the first caller only; other callers wait until it ends, and
    // then all share m_stores.
    std::call_once(m_storesRead, [this] {
        std::vector<Database::Row> rows;
        // Columns by position: 0 the id, 1 and 2 the categories, 3 and 4 the position, 5 the doc
        // text.
        m_ctx.db.run("SELECT storeID, mainCategoryID, subCategoryID, lat, lon, doc FROM stores", {}, &rows);
        for (const auto &row : rows)
            m_stores.emplace(integerOf(row[0]), storeRow(integerOf(row[0]), integerOf(row[1]), integerOf(row[2]),
                                                         realOf(row[3]), realOf(row[4]), parseDoc(row[5])));
    });
    return m_stores;
}

// Built at the first request for the category and kept: stores never change.
const Catalogue::CategoryStores &Catalogue::categoryStores(std::int64_t mainId, std::int64_t subId)
{
    // The stores are loaded before the lock is taken, so the load never runs under
    // m_categoriesLock.
    const auto &stores = allStores();
    std::lock_guard guard(m_categoriesLock);
    // operator[] inserts an empty pointer for a new pair, which the check below then fills.
    auto &entry = m_categories[{mainId, subId}];
    if (!entry) {
        std::vector<const StoreRow *> rows;
        std::vector<NearestIndex::Point> points;
        for (const auto &[id, row] : stores) {
            // A zero or negative id matches every category on that level: (3, 0) takes all stores
            // of main category 3.
            if ((mainId > 0 && row.mainCategoryId != mainId) || (subId > 0 && row.subCategoryId != subId))
                continue;
            rows.push_back(&row);
            points.push_back({row.lat, row.lon});
        }
        // The lock is held through the build, so each pair is built at most once.
        entry = std::make_unique<CategoryStores>(CategoryStores{std::move(rows), NearestIndex(points)});
    }
    return *entry;
}

// A page of a category's stores nearest a position first, from the index:
// only the page and what lies before it are measured and sorted.
std::string Catalogue::nearestList(const Http::Params &params, const std::string &base)
{
    // mainCategoryID is required; subCategoryID defaults to 0, which means all sub categories.
    const std::int64_t mainId = params.requireInteger("mainCategoryID");
    const std::int64_t subId = params.integerOr("subCategoryID", 0);
    const double lat = params.requireReal("baseLat");
    const double lon = params.requireReal("baseLon");
    const Http::Page page = Http::pageOf(params);
    const CategoryStores &category = categoryStores(mainId, subId);
    // The index is asked for offset + count positions. With offset 20 and count 10 it returns up
    // to 30, and entries 20 to 29 form the page; a category with fewer stores than the offset
    // gives an empty list.
    const std::vector<std::size_t> nearest = category.index.nearest(lat, lon, page.offset + page.count);
    std::vector<std::string> out;
    for (std::size_t i = page.offset; i < nearest.size(); ++i)
        out.push_back(storeAnswer(*category.rows[nearest[i]], base, true, lat, lon));
    return joined(out);
}

// The stores a condition on the stores table selects, by id.
std::vector<const StoreRow *> Catalogue::storesWhere(const std::string &where, const std::vector<Database::Param> &params)
{
    // An empty condition takes all cached stores in id order without a query.
    const auto &stores = allStores();
    std::vector<const StoreRow *> out;
    if (where.empty()) {
        for (const auto &[id, row] : stores)
            out.push_back(&row);
        return out;
    }
    std::vector<Database::Row> rows;
    // The condition is joined into the SQL text, and every caller shown passes fixed fragments
    // with values bound through params. Only ids come back, and the cached rows supply the rest.
    m_ctx.db.run("SELECT storeID FROM stores WHERE " + where + " ORDER BY storeID", params, &rows);
    for (const auto &row : rows) {
        const auto it = stores.find(integerOf(row[0]));
        // An id the table has but the cache lacks is skipped.
        if (it != stores.end())
            out.push_back(&it->second);
    }
    return out;
}

// Written as text: the stored part is dumped once, at the first read.
std::string Catalogue::storeAnswer(const StoreRow &row, const std::string &base, bool withDistance, double lat,
                                   double lon)
{
    // The answer starts from the cached object text without its closing brace. A store whose doc
    // held nothing else is just "{" and needs no comma.
    std::string out = row.answerStart;
    if (out.size() > 1)
        out += ',';
    out += "\"storePicUrl\":";
    if (kept(row.picture)) {
        // An absolute or empty picture is copied in its cached JSON form.
        out += row.pictureJson;
    } else {
        // Escaping goes character by character: the address's escaped text
        // followed by the picture's, kept from the first read.
        thread_local std::string lastBase;
        // Each thread caches the escaped text of the last base with its closing quote popped, and
        // recomputes it only when the base changes.
        thread_local std::string baseJson;
        if (baseJson.empty() || base != lastBase) {
            lastBase = base;
            baseJson = Json(base).dump(-1, ' ', false, Json::error_handler_t::replace);
            baseJson.pop_back();
        }
        out += baseJson;
        out.append(row.pictureJson, 1);
    }
    if (withDistance)
        out += ",\"distance\":" + Json(std::round(Values::distanceKm(lat, lon, row.lat, row.lon) * 100.0) / 100.0).dump();
    return out + '}';
}

std::string Catalogue::storeList(std::vector<const StoreRow *> rows, const Http::Params &params, const std::string &base,
                          bool byDistance, double lat, double lon)
{
    // When asked, the rows are sorted by distance from (lat, lon), with stable_sort keeping id
    // order among equal distances. They are rewritten in place, which is possible because rows is
    // taken by value.
    if (byDistance) {
        std::vector<std::pair<double, const StoreRow *>> near;
        near.reserve(rows.size());
        for (const StoreRow *row : rows)
            near.emplace_back(Values::distanceKm(lat, lon, row->lat, row->lon), row);
        std::stable_sort(near.begin(), near.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (std::size_t i = 0; i < near.size(); ++i)
            rows[i] = near[i].second;
    }
    std::vector<std::string> out;
    // Sorting covers all rows, but only the requested page is serialized.
    for (const StoreRow *row : Http::slice(rows, Http::pageOf(params)))
        out.push_back(storeAnswer(*row, base, byDistance, lat, lon));
    return joined(out);
}

// Category 0 and sub category 0 stand for "all".
std::pair<std::string, std::vector<Database::Param>> Catalogue::categoryFilter(const Http::Params &params)
{
    const std::int64_t mainId = params.requireInteger("mainCategoryID");
    const std::int64_t subId = params.integerOr("subCategoryID", 0);
    // The fragment starts from 1 = 1, so conditions can always be appended with AND, and values
    // follow the order of their placeholders. mainCategoryID 2 with no subCategoryID gives "1 = 1
    // AND mainCategoryID = ?" with [2].
    std::string where = "1 = 1";
    std::vector<Database::Param> values;
    if (mainId > 0) {
        where += " AND mainCategoryID = ?";
        values.emplace_back(mainId);
    }
    if (subId > 0) {
        where += " AND subCategoryID = ?";
        values.emplace_back(subId);
    }
    return {where, values};
}

Json Catalogue::categories(const Http::Params &params)
{
    // isVIP 1 lists the brand store categories only, with their counts.
    const bool vip = params.integerOr("isVIP", 0) == 1;
    // The database lock covers the category query and every sub category query of this answer.
    auto guard = m_ctx.db.lock();
    std::vector<Database::Row> mains;
    // The vip flag is bound into the count. With 0 the "? = 0" test counts every store of the
    // category; with 1 only brand stores are counted.
    m_ctx.db.run("SELECT c.mainCategoryID, c.name, (SELECT COUNT(*) FROM stores s WHERE"
                  " s.mainCategoryID = c.mainCategoryID AND (? = 0 OR s.isVip = 1))"
                  " FROM categories c ORDER BY c.position, c.mainCategoryID",
                  {std::int64_t(vip ? 1 : 0)}, &mains);
    Json out = Json::array();
    for (const auto &row : mains) {
        const std::int64_t count = integerOf(row[2]);
        // In vip mode a category without brand stores is left out; otherwise empty categories are
        // listed with a count of 0.
        if (vip && count == 0)
            continue;
        std::vector<Database::Row> subs;
        m_ctx.db.run("SELECT subCategoryID, name FROM sub_categories WHERE mainCategoryID = ?"
                      " ORDER BY position, subCategoryID",
                      {integerOf(row[0])}, &subs);
        Json subList = Json::array();
        for (const auto &sub : subs)
            subList.push_back({{"subCategoryID", sub[0]}, {"subCategoryName", sub[1]}});
        out.push_back({{"mainCategoryID", row[0]}, {"mainCategoryName", row[1]}, {"storeCount", count},
                       {"subCategories", subList}});
    }
    return out;
}

Json Catalogue::login(const Http::Params &params)
{
    const std::string account = params.requireText("account");
    const std::string password = params.requireText("password");
    std::vector<Database::Row> rows;
    {
        auto guard = m_ctx.db.lock();
        // Only the lookup holds the database lock.
        m_ctx.db.run("SELECT memberID, salt, hash, iterations, tel FROM members WHERE account = ?", {account},
                     &rows);
    }
    // The hash is computed outside the database lock, and for an unknown
    // account too (against a stand-in salt), so that neither the time of an
    // answer nor a slow login tells anyone which accounts exist.
    static const std::string standInSalt = Crypto::randomHex(16);
    const bool known = !rows.empty();
    const std::int64_t iterations = known ? integerOf(rows[0][3]) : kPasswordIterations;
    const std::string hash = Crypto::pbkdf2Hex(
        password, known ? textOf(rows[0][1]) : standInSalt,
        static_cast<int>(std::clamp<std::int64_t>(iterations, 1, 10 * kPasswordIterations)));
    // For an unknown account the hash is compared against dashes of its own length, so a
    // comparison still runs; the result does not matter there, as known is false.
    const bool matches = Crypto::constantTimeEquals(hash, known ? textOf(rows[0][2]) : std::string(hash.size(), '-'));
    // Both failures give the same answer, with memberID 0 as a number. A success gives the id as
    // text, and phone is null when no tel is stored.
    if (!known || !matches)
        return Json{{"memberID", 0}, {"msg", "Wrong account or password."}, {"phone", nullptr}};
    const std::string tel = textOf(rows[0][4]);
    return Json{{"memberID", std::to_string(integerOf(rows[0][0]))},
                {"msg", "Welcome back, " + account + "!"},
                {"phone", tel.empty() ? Json(nullptr) : Json(tel)}};
}

// Status 0 registered; 1 the nickname is taken; 2 a value is missing or malformed.
Json Catalogue::registerMember(const Http::Params &params)
{
    const std::string email = params.requireText("email");
    const std::string name = params.text("name").value_or("");
    const std::string nickname = params.requireText("nickname");
    const std::string password = params.requireText("password");
    const std::string tel = params.requireText("tel");
    const auto at = email.find('@');
    if (nickname.empty() || password.size() < 5 || password.size() > 12 || tel.empty()
        || at == std::string::npos || at == 0 || email.find('.', at) == std::string::npos)
        return Json{{"status", 2}, {"msg", "Please check the nickname, password, e-mail and mobile number."}};
    // Salt and hash are made before the transaction starts, so the slow hashing does not run
    // inside it.
    const std::string salt = Crypto::randomHex(16);
    const std::string hash = Crypto::pbkdf2Hex(password, salt, kPasswordIterations);
    if (salt.empty() || hash.empty())
        throw HttpError{500, "cannot hash the password"};
    const Json taken{{"status", 1}, {"msg", "The nickname " + nickname + " is already taken."}};
    // The nickname check and the insert share one transaction, which is committed only after the
    // insert succeeds.
    Database::Transaction transaction(m_ctx.db);
    std::vector<Database::Row> rows;
    m_ctx.db.run("SELECT 1 FROM members WHERE account = ?", {nickname}, &rows);
    if (!rows.empty())
        return taken;
    try {
        m_ctx.db.run("INSERT INTO members (account, email, name, tel, salt, hash, iterations)"
                     " VALUES (?, ?, ?, ?, ?, ?, ?)",
                     {nickname, email, name.empty() ? nickname : name, tel, salt, hash,
                      std::int64_t(kPasswordIterations)});
    } catch (const Database::Failure &failure) {
        // Only the account's uniqueness makes the nickname taken; anything
        // else (a full disk) is a failure of the service.
        if (failure.constraint())
            return taken;
        // A rethrown failure leaves the transaction uncommitted.
        throw;
    }
    transaction.commit();
    return Json{{"status", 0}, {"msg", "Welcome, " + nickname + "! You can log in now."}};
}

std::int64_t Catalogue::requireMember(const Http::Params &params)
{
    // Returns the id only for a member in the table; an unknown id throws 404 before the caller
    // writes anything.
    const std::int64_t memberId = params.requireInteger("memberID");
    auto guard = m_ctx.db.lock();
    std::vector<Database::Row> rows;
    m_ctx.db.run("SELECT 1 FROM members WHERE memberID = ?", {memberId}, &rows);
    if (rows.empty())
        throw HttpError{404, "unknown member"};
    return memberId;
}

void Catalogue::requireStore(std::int64_t storeId)
{
    // Throws 404 for an id not in the stores table; favourites and comments call it before
    // writing.
    auto guard = m_ctx.db.lock();
    std::vector<Database::Row> rows;
    m_ctx.db.run("SELECT 1 FROM stores WHERE storeID = ?", {storeId}, &rows);
    if (rows.empty())
        throw HttpError{404, "unknown store"};
}

// Follows the column order of kCommentColumns: row[0] is the account, given as the nickname,
// through row[9], the storeID.
Json commentJson(const Database::Row &row)
{
    return Json{{"memberNickname", row[0]}, {"memberPicUrl", row[1]}, {"comment", row[2]},
                {"serviceRate", row[3]},    {"qualityRate", row[4]},  {"enviromentRate", row[5]},
                {"cpRate", row[6]},         {"recordTime", row[7]},   {"memberID", row[8]},
                {"storeID", row[9]}};
}

// The shared SELECT for comments joined with their authors; callers append the WHERE clause.
constexpr const char *kCommentColumns =
    "SELECT m.account, m.picUrl, c.comment, c.serviceRate, c.qualityRate, c.enviromentRate, c.cpRate,"
    " c.recordTime, c.memberID, c.storeID FROM comments c JOIN members m ON m.memberID = c.memberID";

Json Catalogue::memberComment(const Http::Params &params)
{
    const std::int64_t memberId = params.requireInteger("memberID");
    const std::int64_t storeId = params.requireInteger("storeID");
    auto guard = m_ctx.db.lock();
    std::vector<Database::Row> rows;
    m_ctx.db.run(std::string(kCommentColumns) + " WHERE c.memberID = ? AND c.storeID = ?", {memberId, storeId},
                  &rows);
    // A member without a comment on the store gets an empty object, not an error.
    return rows.empty() ? Json::object() : commentJson(rows[0]);
}

// "1" saved, "0" refused (an empty text or a rating outside 1 to 5). A member
// has one comment per store: writing again replaces it.
std::string Catalogue::editComment(const Http::Params &params)
{
    // Member and store are checked first, so an unknown one gives a 404 even with bad ratings.
    const std::int64_t memberId = requireMember(params);
    const std::int64_t storeId = params.requireInteger("storeID");
    requireStore(storeId);
    const std::string text = params.requireText("comment");
    std::int64_t rates[4];
    const char *names[4] = {"serviceRate", "qualityRate", "enviromentRate", "cpRate"};
    for (int i = 0; i < 4; ++i) {
        // A missing rating counts as 3. Any rating outside 1 to 5 refuses the comment before the
        // text is looked at.
        rates[i] = params.integerOr(names[i], 3);
        if (rates[i] < 1 || rates[i] > 5)
            return "0";
    }
    if (text.empty())
        return "0";
    // One comment per store already bounds a member's; this holds should stores be many.
    std::vector<Database::Row> held;
    // Only comments on other stores are counted, so replacing this store's comment never trips the
    // limit, and a member at the limit can still rewrite existing ones.
    m_ctx.db.run("SELECT COUNT(*) FROM comments WHERE memberID = ? AND storeID <> ?", {memberId, storeId}, &held);
    if (!held.empty() && integerOf(held[0][0]) >= static_cast<std::int64_t>(Limits::kCommentsPerMember))
        throw HttpError{413, "a member keeps at most " + std::to_string(Limits::kCommentsPerMember) + " comments"};
    // The upsert on (memberID, storeID) replaces the text, ratings and time of an existing
    // comment.
    m_ctx.db.run(
        "INSERT INTO comments (memberID, storeID, comment, serviceRate, qualityRate, enviromentRate, cpRate,"
        " recordTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (memberID, storeID) DO UPDATE SET"
        " comment = excluded.comment, serviceRate = excluded.serviceRate, qualityRate = excluded.qualityRate,"
        " enviromentRate = excluded.enviromentRate, cpRate = excluded.cpRate, recordTime = excluded.recordTime",
        {memberId, storeId, text, rates[0], rates[1], rates[2], rates[3], Crypto::nowMs()});
    return "1";
}

Json Catalogue::commentList(const Http::Params &params)
{
    const std::int64_t storeId = params.requireInteger("storeID");
    auto guard = m_ctx.db.lock();
    std::vector<Database::Row> rows;
    // Newest first; equal times fall back to the higher row id.
    m_ctx.db.run(std::string(kCommentColumns) + " WHERE c.storeID = ? ORDER BY c.recordTime DESC, c.id DESC",
                  {storeId}, &rows);
    Json out = Json::array();
    for (const auto &row : rows)
        out.push_back(commentJson(row));
    return out;
}

void Catalogue::handle(const std::string &method, const Http::Request &req, Http::Response &res)
{
    // Every method needs SKEY equal to the context's skey; a missing SKEY is compared as an empty
    // text.
    const Http::Params params(req);
    if (params.text("SKEY").value_or("") != m_ctx.skey)
        throw HttpError{403, "SKEY refused"};
    const std::string base = Http::baseUrl(req);

    if (method == "getStoreListBySearch") {
        // Matching is a case-folded substring search over name, address, intro and discount joined
        // by spaces, so an empty keyword matches every store. With isVIP 1 only brand stores are
        // searched.
        const std::string keyword = lower(params.requireText("keyword"));
        const double lat = params.realOr("baseLat", 0);
        const double lon = params.realOr("baseLon", 0);
        const bool vip = params.integerOr("isVIP", 0) == 1;
        std::vector<const StoreRow *> found;
        for (const StoreRow *row : storesWhere(vip ? "isVip = 1" : "", {})) {
            const std::string haystack = lower(textOf(member(row->doc, "storeName")) + " "
                                               + textOf(member(row->doc, "address")) + " "
                                               + textOf(member(row->doc, "intro")) + " "
                                               + textOf(member(row->doc, "discount")));
            if (haystack.find(keyword) != std::string::npos)
                found.push_back(row);
        }
        // The phone sends whole degrees here: near enough to order by, and
        // no position at all (0, 0) keeps the catalogue order.
        return Http::sendJsonText(res, storeList(found, params, base, lat != 0 || lon != 0, lat, lon));
    }
    if (method == "getStoreInfo") {
        // The id goes through the database, so a store is found only when both the table and the
        // cache hold it.
        const auto rows = storesWhere("storeID = ?", {params.requireInteger("storeID")});
        if (rows.empty())
            throw HttpError{404, "unknown store"};
        return Http::sendJsonText(res, storeAnswer(*rows[0], base, false, 0, 0));
    }
    if (method == "getStoreListByID") {
        std::vector<std::string> out;
        const auto &stores = allStores();
        // Ids keep the order of the request, and unknown ids are skipped instead of failing.
        for (std::int64_t id : storeIds(params.requireText("storeID"))) {
            const auto it = stores.find(id);
            if (it != stores.end())
                out.push_back(storeAnswer(it->second, base, false, 0, 0));
        }
        return Http::sendJsonText(res, joined(out));
    }
    if (method == "getStoreEventList") {
        const std::int64_t storeId = params.requireInteger("storeID");
        auto guard = m_ctx.db.lock();
        std::vector<Database::Row> rows;
        // An event belongs to a store by its storeId or by its enableStoreIds list. Wrapping the
        // list in commas makes "12,13" read ",12,13,", which "%,13,%" matches and "%,1,%" does
        // not.
        m_ctx.db.run("SELECT doc FROM events WHERE storeId = ? OR ',' || enableStoreIds || ',' LIKE ?"
                      " ORDER BY eventId",
                      {storeId, "%," + std::to_string(storeId) + ",%"}, &rows);
        const auto stores = storesWhere("storeID = ?", {storeId});
        Json out = Json::array();
        for (const auto &row : rows) {
            const Json event = parseDoc(row[0]);
            // couponID is the event id as text, and storeName is empty for an unknown store. The
            // picture always gets the eventImgs/ prefix, which is mounted at install.
            out.push_back({{"couponID", std::to_string(integerOf(member(event, "eventId")))},
                           {"storeName", stores.empty() ? Json("") : member(stores[0]->doc, "storeName")},
                           {"title", member(event, "name")},
                           {"content", member(event, "brief")},
                           {"startTime", member(event, "startTime")},
                           {"endTime", member(event, "endTime")},
                           {"eventPicUrl", base + "eventImgs/" + textOf(member(event, "picture"))}});
        }
        return Http::sendJson(res, out);
    }
    if (method == "addToMyFavor" || method == "removeMyFavor") {
        const std::int64_t memberId = requireMember(params);
        const std::int64_t storeId = params.requireInteger("storeID");
        auto guard = m_ctx.db.lock();
        if (method == "addToMyFavor") {
            requireStore(storeId);
            // ON CONFLICT DO NOTHING makes a repeated add harmless, and removing a store that is
            // not a favourite deletes nothing; both answer "1".
            m_ctx.db.run("INSERT INTO favourites (memberID, storeID, addedAt) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                          {memberId, storeId, Crypto::nowMs()});
        } else {
            m_ctx.db.run("DELETE FROM favourites WHERE memberID = ? AND storeID = ?", {memberId, storeId});
        }
        return Http::sendText(res, "1");
    }
    if (method == "getMyFavorList") {
        const std::int64_t memberId = requireMember(params);
        std::vector<std::string> out;
        // Favourites come back in store id order, not in the order they were added.
        for (const StoreRow *row : storesWhere("storeID IN (SELECT storeID FROM favourites WHERE memberID = ?)",
                                               {memberId}))
            out.push_back(storeAnswer(*row, base, false, 0, 0));
        return Http::sendJsonText(res, joined(out));
    }
    if (method == "getStoreMainCategoryList")
        return Http::sendJson(res, categories(params));
    if (method == "getEventStoreListByMainCategory")
        return Http::sendJsonText(res, nearestList(params, base));
    if (method == "getBrandStoreList") {
        const auto [where, values] = categoryFilter(params);
        // The category's brand stores, highest rate first; stable_sort keeps id order among equal
        // rates.
        auto rows = storesWhere(where + " AND isVip = 1", values);
        std::stable_sort(rows.begin(), rows.end(), [](const StoreRow *a, const StoreRow *b) {
            return integerOf(member(a->doc, "rate")) > integerOf(member(b->doc, "rate"));
        });
        return Http::sendJsonText(res, storeList(rows, params, base, false, 0, 0));
    }
    if (method == "getBannerList") {
        auto guard = m_ctx.db.lock();
        std::vector<Database::Row> rows;
        m_ctx.db.run("SELECT doc FROM banners ORDER BY id", {}, &rows);
        Json out = Json::array();
        for (const auto &row : rows) {
            Json banner = parseDoc(row[0]);
            // Banner addresses become absolute. clickUrl is rewritten only when the banner has
            // one, so none is added.
            banner["imgUrl"] = absolute(base, textOf(member(banner, "imgUrl")));
            if (banner.contains("clickUrl"))
                banner["clickUrl"] = absolute(base, textOf(banner["clickUrl"]));
            out.push_back(std::move(banner));
        }
        return Http::sendJson(res, out);
    }
    if (method == "getEventList") {
        auto guard = m_ctx.db.lock();
        std::vector<Database::Row> rows;
        m_ctx.db.run("SELECT doc FROM news ORDER BY startTime DESC, id DESC", {}, &rows);
        std::vector<Json> all;
        for (const auto &row : rows) {
            Json item = parseDoc(row[0]);
            item["bImgUrl"] = absolute(base, textOf(member(item, "bImgUrl")));
            all.push_back(std::move(item));
        }
        // All news is read and made absolute, and then only the page is sent.
        return Http::sendJson(res, Json(Http::slice(all, Http::pageOf(params))));
    }
    if (method == "memberLogin")
        return Http::sendJson(res, login(params));
    if (method == "memberRegister")
        return Http::sendJson(res, registerMember(params));
    if (method == "getMemberComment")
        return Http::sendJson(res, memberComment(params));
    if (method == "editMemberComment")
        return Http::sendText(res, editComment(params));
    if (method == "getStoreCommentList")
        return Http::sendJson(res, commentList(params));
    // Any other name, though it matched the route pattern, is a 404.
    throw HttpError{404, "unknown method " + method};
}

} // namespace

void installCatalogueService(Http::Router &router, ServiceContext &context)
{
    // The handler holds the catalogue by shared_ptr, so it lives as long as the router keeps the
    // handler.
    auto catalogue = std::make_shared<Catalogue>(context);
    const auto handler = [catalogue](const Http::Request &req, Http::Response &res) {
        // matches[1] is the name captured by the route's pattern: /catalogue/getStoreInfo.json
        // gives getStoreInfo.
        Http::answer(res, [&] { catalogue->handle(req.matches[1], req, res); });
    };
    // The nearest stores are answered from memory on the event loop; the
    // stores and the index of all categories are read before the first request.
    catalogue->warmUp();
    // The nearest-stores method is registered to run on the loop, ahead of the general pattern,
    // which also matches its name.
    router.post(R"(/catalogue/(getEventStoreListByMainCategory)\.json)", handler, Http::Runs::OnLoop);
    router.get(R"(/catalogue/(getEventStoreListByMainCategory)\.json)", handler, Http::Runs::OnLoop);
    router.post(R"(/catalogue/([A-Za-z0-9]+)\.json)", handler);
    router.get(R"(/catalogue/([A-Za-z0-9]+)\.json)", handler);
    router.mount("/img", context.demoDir + "/img");
    router.mount("/news", context.demoDir + "/news");
    // Event pictures are served under /eventImgs from salesEventImgs, the prefix getStoreEventList
    // puts on their addresses.
    router.mount("/eventImgs", context.demoDir + "/salesEventImgs");
}
