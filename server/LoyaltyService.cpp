// The loyalty service: sales events, point cards, member coupons, their logs,
// reservations, id mappings and the version check.
#include "Crypto.h"
#include "Http.h"
#include "RecordCheck.h"
#include "Records.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_map>

namespace {

using Values::integerOf;
using Values::member;
using Values::realOf;
using Values::textOf;

constexpr const char *kBasePath = "/MerchantApps/service/thirdParty/";
// Bookings of a store within this distance of each other share the seats.
constexpr std::int64_t kSittingMs = 90LL * 60 * 1000;
// A booking repeated within this time is taken for the first one sent again.
constexpr std::int64_t kRepeatedBookingMs = 5LL * 60 * 1000;
constexpr double kShakeRadiusKm = 5.0;
constexpr std::size_t kShakePageSize = 3;

struct StoreInfo
{
    std::int64_t id = 0;
    std::int64_t merchantId = 0;
    double lat = 0;
    double lon = 0;
    Json doc;
    bool reservable = false;
    std::int64_t openMinute = 0;
    std::int64_t closeMinute = 0;
    std::string restWeekdays;
    std::int64_t seats = 0;
};

class Loyalty
{
public:
    explicit Loyalty(ServiceContext &context) : m_ctx(context) {}

    void handle(const Http::Request &req, Http::Response &res);
    void checkVersion(const Http::Request &req, Http::Response &res);
    void admin(const std::string &what, const Http::Request &req, Http::Response &res);

private:
    void requirePassKey(const std::string &passKey) const;
    void requireCompany(const std::string &key) const;

    std::map<std::int64_t, StoreInfo> stores();
    std::vector<Json> activeEvents(std::int64_t eventType);
    Json eventWithStore(const Json &event, const std::map<std::int64_t, StoreInfo> &all,
                        double lat, double lon, bool havePosition, double *distance);

    Json nearbyEvents(const Http::Params &params);
    Json shakeEvents(const Http::Params &params);
    Json reservedStoreIds();
    Json salesEventsByOuterStore(std::int64_t eventType, std::int64_t storeId);
    Json enableReserved(const Http::Params &params);
    std::string mapMemberId(const Http::Params &params);
    std::string mapStoreId(const Http::Params &params);

    bool knownMember(std::int64_t memberId);
    void lockMember(std::int64_t memberId);
    // Refuses the request (413) when the count the query gives for the member passes the limit.
    void requireWithin(const char *countQuery, std::int64_t memberId, std::size_t limit, const char *what);
    // The parsed docs of a member's rows, in the query's order.
    std::string docsOf(const char *query, std::int64_t memberId);
    std::string pointCardsOf(std::int64_t memberId);
    std::string couponsOf(std::int64_t memberId);
    std::string reservationsOf(std::int64_t memberId);
    std::string syncPointCards(std::int64_t memberId, const Http::Request &req);
    std::string syncMemberCoupons(std::int64_t memberId, const Json &body);
    std::int64_t takePointCardLogs(const Json &body);
    std::int64_t takeCouponLogs(const Json &body);
    void applyCouponLog(std::int64_t logId);
    void lockMembersOf(const std::vector<Json> &logs);
    void applyPointCardLog(std::int64_t logId);
    std::int64_t doReservation(const Json &body);

    ServiceContext &m_ctx;
};

// The array body holds a list, or a single map for one record.
std::vector<const Json *> recordsOf(const Json &body)
{
    std::vector<const Json *> records;
    if (body.is_array()) {
        if (body.size() > Limits::kRecords)
            throw HttpError{413, "at most " + std::to_string(Limits::kRecords) + " records per request"};
        records.reserve(body.size());
        for (const Json &record : body)
            records.push_back(&record);
        return records;
    }
    if (body.is_object())
        return {&body};
    throw HttpError{400, "expected a JSON array of records"};
}

Json parseDoc(const Json &text)
{
    Json doc = Json::parse(text.is_string() ? text.get<std::string>() : std::string("{}"), nullptr, false);
    return doc.is_object() ? doc : Json::object();
}

void Loyalty::requirePassKey(const std::string &passKey) const
{
    const auto time = Crypto::passKeyTime(passKey);
    if (!time)
        throw HttpError{403, "pass key refused"};
    const std::int64_t diff = Crypto::nowMs() - *time;
    if (diff > m_ctx.passKeyWindowMs || diff < -m_ctx.passKeyWindowMs)
        throw HttpError{403, "pass key expired"};
}

void Loyalty::requireCompany(const std::string &key) const
{
    if (key != m_ctx.companyKey)
        throw HttpError{403, "unknown company key"};
}

std::map<std::int64_t, StoreInfo> Loyalty::stores()
{
    auto guard = m_ctx.db.lock();
    std::vector<Database::Row> rows;
    m_ctx.db.run("SELECT storeID, merchantId, lat, lon, doc, reservable, openMinute, closeMinute,"
                  " restWeekdays, seats FROM stores",
                  {}, &rows);
    std::map<std::int64_t, StoreInfo> out;
    for (const auto &row : rows) {
        StoreInfo s;
        s.id = integerOf(row[0]);
        s.merchantId = integerOf(row[1]);
        s.lat = realOf(row[2]);
        s.lon = realOf(row[3]);
        s.doc = parseDoc(row[4]);
        s.reservable = integerOf(row[5]) != 0;
        s.openMinute = integerOf(row[6]);
        s.closeMinute = integerOf(row[7]);
        s.restWeekdays = textOf(row[8]);
        s.seats = integerOf(row[9]);
        out.emplace(s.id, std::move(s));
    }
    return out;
}

std::vector<Json> Loyalty::activeEvents(std::int64_t eventType)
{
    auto guard = m_ctx.db.lock();
    std::vector<Database::Row> rows;
    const std::int64_t now = Crypto::nowMs();
    m_ctx.db.run("SELECT doc FROM events WHERE eventType = ? AND startTime <= ? AND endTime >= ?"
                  " ORDER BY eventId",
                  {eventType, now, now}, &rows);
    std::vector<Json> out;
    for (const auto &row : rows)
        out.push_back(parseDoc(row[0]));
    return out;
}

// An event answered with the store it is shown for: its own store, or the
// nearest store of its list (the first one without a position).
Json Loyalty::eventWithStore(const Json &event, const std::map<std::int64_t, StoreInfo> &all,
                             double lat, double lon, bool havePosition, double *distance)
{
    Json out = event;
    std::vector<std::int64_t> candidates;
    const std::int64_t own = integerOf(member(event, "storeId"));
    if (own > 0)
        candidates.push_back(own);
    else
        candidates = Values::storeIdList(textOf(member(event, "enableStoreIds")));
    const StoreInfo *best = nullptr;
    double bestKm = 1e12;
    for (std::int64_t id : candidates) {
        const auto it = all.find(id);
        if (it == all.end())
            continue;
        const double km = havePosition ? Values::distanceKm(lat, lon, it->second.lat, it->second.lon) : 0.0;
        if (!best || km < bestKm) {
            best = &it->second;
            bestKm = km;
        }
    }
    if (best) {
        out["storeName"] = member(best->doc, "storeName");
        out["address"] = member(best->doc, "address");
        out["tel"] = member(best->doc, "tel");
        out["lat"] = best->lat;
        out["lon"] = best->lon;
    }
    if (distance)
        *distance = best ? bestKm : 1e12;
    return out;
}

Json Loyalty::nearbyEvents(const Http::Params &params)
{
    const double lat = params.requireReal("lat");
    const double lon = params.requireReal("lon");
    const std::int64_t type = params.requireInteger("eventType");
    const auto all = stores();
    std::vector<std::pair<double, Json>> found;
    for (const Json &event : activeEvents(type)) {
        double km = 0;
        Json shown = eventWithStore(event, all, lat, lon, true, &km);
        found.emplace_back(km, std::move(shown));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Json> ordered;
    for (auto &item : found)
        ordered.push_back(std::move(item.second));
    return Json(Http::slice(ordered, Http::pageOf(params)));
}

// Each shake shows the next few events within reach, nearest first, and
// starts over when all have been shown.
Json Loyalty::shakeEvents(const Http::Params &params)
{
    const double lat = params.requireReal("lat");
    const double lon = params.requireReal("lon");
    const std::int64_t type = params.requireInteger("eventType");
    const std::int64_t shakeCount = std::max<std::int64_t>(0, params.integerOr("shakeCount", 0));
    const auto all = stores();
    std::vector<std::pair<double, Json>> near;
    for (const Json &event : activeEvents(type)) {
        double km = 0;
        Json shown = eventWithStore(event, all, lat, lon, true, &km);
        if (km <= kShakeRadiusKm)
            near.emplace_back(km, std::move(shown));
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    Json out = Json::array();
    if (near.empty())
        return out;
    const std::size_t pages = (near.size() + kShakePageSize - 1) / kShakePageSize;
    const std::size_t page = static_cast<std::size_t>(shakeCount) % pages;
    for (std::size_t i = page * kShakePageSize; i < near.size() && i < (page + 1) * kShakePageSize; ++i)
        out.push_back(near[i].second);
    return out;
}

Json Loyalty::reservedStoreIds()
{
    Json out = Json::array();
    for (const auto &[id, store] : stores())
        if (store.reservable)
            out.push_back(id);
    return out;
}

Json Loyalty::salesEventsByOuterStore(std::int64_t eventType, std::int64_t storeId)
{
    const auto all = stores();
    const auto it = all.find(storeId);
    Json out = Json::array();
    if (it == all.end())
        return out;
    for (const Json &event : activeEvents(eventType)) {
        const std::int64_t own = integerOf(member(event, "storeId"));
        const auto list = Values::storeIdList(textOf(member(event, "enableStoreIds")));
        const bool here = own > 0 ? own == storeId
                                  : std::find(list.begin(), list.end(), storeId) != list.end();
        if (!here)
            continue;
        Json shown = eventWithStore(event, all, it->second.lat, it->second.lon, true, nullptr);
        out.push_back(std::move(shown));
    }
    return out;
}

Json Loyalty::enableReserved(const Http::Params &params)
{
    const std::int64_t storeId = params.requireInteger("outerStoreId");
    const auto all = stores();
    const auto it = all.find(storeId);
    // An empty object tells the phone the store takes no reservations.
    if (it == all.end() || !it->second.reservable)
        return Json::object();
    const StoreInfo &s = it->second;
    return Json{{"reservationId", 0},
                {"storeKey", std::to_string(s.id)},
                {"merchantId", s.merchantId},
                {"requestType", 1},
                {"isBox", 0},
                {"peopleCount", 0},
                {"storeName", member(s.doc, "storeName")},
                {"storeAddress", member(s.doc, "address")},
                {"storeTel", member(s.doc, "tel")},
                {"storeLat", s.lat},
                {"storeLon", s.lon}};
}

std::string Loyalty::mapMemberId(const Http::Params &params)
{
    const std::int64_t outer = Http::requireId(params.requireText("outerMemberId"), "outerMemberId");
    const std::string account = params.text("account").value_or("");
    const std::string phone = params.text("phone").value_or("");
    Database::Transaction transaction(m_ctx.db);
    std::vector<Database::Row> rows;
    const std::string canonical = std::to_string(outer);
    m_ctx.db.run("SELECT memberId FROM loyalty_members WHERE outerMemberId = ?", {canonical}, &rows);
    if (!rows.empty()) {
        // Keep the account and phone current; empty values do not erase known ones.
        if (!account.empty())
            m_ctx.db.run("UPDATE loyalty_members SET account = ? WHERE outerMemberId = ?", {account, canonical});
        if (!phone.empty())
            m_ctx.db.run("UPDATE loyalty_members SET phone = ? WHERE outerMemberId = ?", {phone, canonical});
        transaction.commit();
        return std::to_string(integerOf(rows[0][0]));
    }
    // Another instance may map the same member at the same time: the unique
    // outer id lets one insert win, the other reads its row.
    m_ctx.db.run("INSERT INTO loyalty_members (outerMemberId, account, phone) VALUES (?, ?, ?)"
                 " ON CONFLICT (outerMemberId) DO NOTHING RETURNING memberId",
                 {canonical, account, phone}, &rows);
    if (rows.empty())
        m_ctx.db.run("SELECT memberId FROM loyalty_members WHERE outerMemberId = ?", {canonical}, &rows);
    if (rows.empty())
        throw HttpError{500, "the member's mapping was not stored"};
    transaction.commit();
    return std::to_string(integerOf(rows[0][0]));
}

std::string Loyalty::mapStoreId(const Http::Params &params)
{
    params.requireText("merchantId");
    const std::int64_t storeId = params.requireInteger("storeId");
    // The loyalty and catalogue services number the stores alike.
    const auto all = stores();
    if (all.find(storeId) == all.end())
        throw HttpError{404, "unknown store"};
    return "\"" + std::to_string(storeId) + "\"";
}

// A member's records change one request at a time, whichever instance
// serves it: the member's row is locked for the transaction on PostgreSQL
// (SQLite's transactions hold the one connection anyway). Called inside a
// transaction; several members are locked in ascending order.
void Loyalty::lockMember(std::int64_t memberId)
{
    if (m_ctx.db.engine() == Database::Engine::Postgres)
        m_ctx.db.run("SELECT 1 FROM loyalty_members WHERE memberId = ? FOR UPDATE", {memberId});
}

bool Loyalty::knownMember(std::int64_t memberId)
{
    auto guard = m_ctx.db.lock();
    std::vector<Database::Row> rows;
    m_ctx.db.run("SELECT 1 FROM loyalty_members WHERE memberId = ?", {memberId}, &rows);
    return !rows.empty();
}

void Loyalty::requireWithin(const char *countQuery, std::int64_t memberId, std::size_t limit, const char *what)
{
    std::vector<Database::Row> rows;
    m_ctx.db.run(countQuery, {memberId}, &rows);
    if (!rows.empty() && integerOf(rows[0][0]) > static_cast<std::int64_t>(limit))
        throw HttpError{413, "member " + std::to_string(memberId) + " would hold more than " + std::to_string(limit)
                                 + " " + what};
}

// The stored documents are the service's own JSON texts: answered as they are.
std::string Loyalty::docsOf(const char *query, std::int64_t memberId)
{
    std::vector<std::string> docs;
    m_ctx.db.runTexts(query, {memberId}, docs);
    std::size_t size = 2;
    for (const auto &doc : docs)
        size += doc.size() + 1;
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < docs.size(); ++i) {
        if (i > 0)
            out += ',';
        out += docs[i].empty() ? std::string("{}") : docs[i];
    }
    out += ']';
    return out;
}

std::string Loyalty::pointCardsOf(std::int64_t memberId)
{
    return docsOf("SELECT doc FROM point_cards WHERE memberId = ? ORDER BY lastUpdatedTime DESC, cardKey", memberId);
}

std::string Loyalty::couponsOf(std::int64_t memberId)
{
    return docsOf("SELECT doc FROM member_coupons WHERE memberId = ? ORDER BY lastUpdatedTime DESC, couponKey",
                  memberId);
}

std::string Loyalty::reservationsOf(std::int64_t memberId)
{
    return docsOf("SELECT doc FROM reservations WHERE requestMember = ?"
                  " ORDER BY appointmentTime DESC, reservationId DESC",
                  memberId);
}

// Cards merge by key: a card the service does not know is taken; a known one
// takes an upload with a later lastUpdatedTime. Records of other members, and
// keys held by another member, are left alone. A card's points and its
// exchange are the service's own: they change only through the card's logs
// (applyPointCardLog), so what two phones of one member added offline adds up
// and a log sent again counts once. A new card starts at no points and not
// exchanged; its logs, sent before it or after, bring it to what the phone shows.
std::string Loyalty::syncPointCards(std::int64_t memberId, const Http::Request &req)
{
    // The usual re-sync (a thousand cards, few or none changed) is read
    // without building the body's document; anything else the strict way.
    std::optional<std::vector<RecordCheck::Uploaded>> uploaded;
    if (Http::quickJsonCheck(req))
        uploaded = RecordCheck::scanUpload(req.body, Records::pointCard(), "cardKey");
    Json body;
    if (!uploaded) {
        body = Http::requireJsonBody(req);
        const auto records = recordsOf(body);
        uploaded.emplace();
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (!records[i]->is_object())
                continue;
            const Json &raw = *records[i];
            RecordCheck::checkRecord(raw, Records::pointCard(), i);
            uploaded->push_back({textOf(member(raw, "cardKey")),
                                 Values::strictInteger(member(raw, "memberId")).value_or(0),
                                 Values::strictInteger(member(raw, "lastUpdatedTime")).value_or(0), {}, &raw});
        }
    }
    Database::Transaction transaction(m_ctx.db);
    lockMember(memberId);
    // The member's cards in one query; a key not among them is looked up
    // alone (it is new, or another member's).
    std::unordered_map<std::string, std::int64_t> held;
    {
        std::vector<Database::Row> rows;
        m_ctx.db.run("SELECT cardKey, lastUpdatedTime FROM point_cards WHERE memberId = ?", {memberId}, &rows);
        for (const auto &row : rows)
            held.emplace(textOf(row[0]), integerOf(row[1]));
    }
    std::size_t written = 0;
    for (const RecordCheck::Uploaded &record : *uploaded) {
        const std::string &key = record.key;
        if (key.empty() || record.memberId != memberId)
            continue;
        const std::int64_t updated = record.updated;
        const auto it = held.find(key);
        if (it != held.end() && updated <= it->second)
            continue; // unchanged: the usual re-sync, nothing to build
        Json card = Records::normalize(record.document(), Records::pointCard());
        if (it != held.end()) {
            std::vector<Database::Row> rows;
            m_ctx.db.run("SELECT doc FROM point_cards WHERE cardKey = ?", {key}, &rows);
            const Json stored = rows.empty() ? Json::object() : parseDoc(rows[0][0]);
            card["point"] = integerOf(member(stored, "point"));
            card["isUsed"] = integerOf(member(stored, "isUsed"));
            m_ctx.db.run("UPDATE point_cards SET lastUpdatedTime = ?, doc = ? WHERE cardKey = ?",
                         {updated, card.dump(), key});
            it->second = updated;
        } else {
            std::vector<Database::Row> rows;
            m_ctx.db.run("SELECT 1 FROM point_cards WHERE cardKey = ?", {key}, &rows);
            if (!rows.empty())
                continue; // another member's card
            card["point"] = 0;
            card["isUsed"] = 0;
            m_ctx.db.run("INSERT INTO point_cards (cardKey, memberId, lastUpdatedTime, doc) VALUES (?, ?, ?, ?)",
                         {key, memberId, updated, card.dump()});
            held.emplace(key, updated);
            std::vector<Database::Row> waiting;
            m_ctx.db.run("SELECT id FROM point_card_logs WHERE cardKey = ? AND applied = 0 ORDER BY id", {key},
                         &waiting);
            for (const auto &row : waiting)
                applyPointCardLog(integerOf(row[0]));
        }
        if (++written == 1)
            m_ctx.injectFault("sync-throws");
    }
    requireWithin("SELECT COUNT(*) FROM point_cards WHERE memberId = ?", memberId, Limits::kCardsPerMember,
                  "point cards");
    transaction.commit();
    // Read after the commit: the answer is built without holding the database.
    return pointCardsOf(memberId);
}

// One change of a card: an exchange marks it used; any other log adds its
// aPoint - bPoint. applied becomes 1 (counted), -1 (kept, not counted: the
// card is another member's, or points came for a card already exchanged) or
// stays 0 (card not known yet).
void Loyalty::applyPointCardLog(std::int64_t logId)
{
    std::vector<Database::Row> logRows;
    m_ctx.db.run("SELECT cardKey, memberId, actionType, bPoint, aPoint FROM point_card_logs"
                 " WHERE id = ?",
                 {logId}, &logRows);
    if (logRows.empty())
        return;
    const std::string key = textOf(logRows[0][0]);
    std::vector<Database::Row> rows;
    m_ctx.db.run(std::string("SELECT memberId, doc FROM point_cards WHERE cardKey = ?") + m_ctx.db.forUpdate(), {key},
                 &rows);
    if (rows.empty())
        return;
    Json card = parseDoc(rows[0][1]);
    const bool exchange = integerOf(logRows[0][2]) == 4;
    const std::int64_t delta = integerOf(logRows[0][4]) - integerOf(logRows[0][3]);
    const bool used = integerOf(member(card, "isUsed")) != 0;
    if (integerOf(rows[0][0]) != integerOf(logRows[0][1]) || (!exchange && used && delta != 0)) {
        m_ctx.db.run("UPDATE point_card_logs SET applied = -1 WHERE id = ?", {logId});
        return;
    }
    if (exchange) {
        card["isUsed"] = 1;
    } else {
        // Saturated: a log cannot wrap a card's count around.
        constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
        constexpr std::int64_t least = std::numeric_limits<std::int32_t>::min();
        card["point"] = std::clamp(integerOf(member(card, "point")) + delta, least, most);
    }
    // The card's own time stays: the upload of the card that follows this log
    // carries the same change's other fields (its store, its staff) and must
    // still count as newer.
    m_ctx.db.run("UPDATE point_cards SET doc = ? WHERE cardKey = ?", {card.dump(), key});
    m_ctx.db.run("UPDATE point_card_logs SET applied = 1 WHERE id = ?", {logId});
}

// Coupons merge by key like cards, but the uses left and the state belong to
// the service: they come from the event when a coupon is first seen and
// change only through the uploaded use logs.
std::string Loyalty::syncMemberCoupons(std::int64_t memberId, const Json &body)
{
    const auto records = recordsOf(body);
    std::vector<Json> coupons;
    coupons.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i]->is_object())
            coupons.push_back(RecordCheck::checkedRecord(*records[i], Records::memberCoupons(), i));
    std::vector<std::string> newKeys;
    Database::Transaction transaction(m_ctx.db);
    lockMember(memberId);
    for (Json &coupon : coupons) {
        const std::string key = textOf(member(coupon, "couponKey"));
        if (key.empty() || integerOf(member(coupon, "memberId")) != memberId)
            continue;
        const std::int64_t updated = integerOf(member(coupon, "lastUpdatedTime"));
        std::vector<Database::Row> rows;
        m_ctx.db.run("SELECT memberId, lastUpdatedTime, doc, eventId FROM member_coupons WHERE couponKey = ?", {key},
                     &rows);
        if (!rows.empty() && (integerOf(rows[0][0]) != memberId || updated <= integerOf(rows[0][1])))
            continue; // another member's coupon, or not newer than the service's copy
        // A coupon belongs to the event it was issued for: a later upload
        // naming another event would take that event's stores.
        const std::int64_t eventId = rows.empty() ? integerOf(member(coupon, "eventId")) : integerOf(rows[0][3]);
        std::vector<Database::Row> event;
        m_ctx.db.run("SELECT merchantId, storeId, enableStoreIds, startTime, endTime, couponUseLimit, doc"
                     " FROM events WHERE eventId = ?",
                     {eventId}, &event);
        // Without its event a coupon has no terms: the upload is refused whole.
        if (event.empty() && rows.empty())
            throw HttpError{400, "coupon " + key + ": unknown event " + std::to_string(eventId)};
        // The coupon's terms are the event's, whatever the phone sends.
        coupon["eventId"] = eventId;
        if (!event.empty()) {
            coupon["merchantId"] = integerOf(event[0][0]);
            if (integerOf(event[0][1]) > 0)
                coupon["storeId"] = integerOf(event[0][1]);
            coupon["enableStoreIds"] = textOf(event[0][2]);
            coupon["startTime"] = integerOf(event[0][3]);
            coupon["endTime"] = integerOf(event[0][4]);
        }
        if (rows.empty()) {
            const std::int64_t limit = integerOf(event[0][5]);
            coupon["leftCount"] = std::max<std::int64_t>(0, limit);
            coupon["status"] = limit > 0 ? 0 : 1;
            // An event may issue only so many coupons (0 or none: no limit).
            const std::int64_t issueLimit = integerOf(member(parseDoc(event[0][6]), "couponIssueLimit"));
            if (issueLimit > 0) {
                // Members collecting the same event on other instances wait
                // here, so the count below includes their coupons.
                m_ctx.db.run(std::string("SELECT 1 FROM events WHERE eventId = ?") + m_ctx.db.forUpdate(), {eventId});
                std::vector<Database::Row> issued;
                m_ctx.db.run("SELECT COUNT(*) FROM member_coupons WHERE eventId = ?", {eventId}, &issued);
                if (!issued.empty() && integerOf(issued[0][0]) >= issueLimit) {
                    coupon["leftCount"] = 0;
                    coupon["status"] = 2;
                }
            }
            m_ctx.db.run("INSERT INTO member_coupons (couponKey, memberId, eventId, lastUpdatedTime, doc)"
                         " VALUES (?, ?, ?, ?, ?)",
                         {key, memberId, eventId, updated, coupon.dump()});
            newKeys.push_back(key);
        } else {
            const Json held = parseDoc(rows[0][2]);
            if (event.empty()) // its event is gone: the terms stay as they were
                for (const char *term : {"merchantId", "storeId", "enableStoreIds", "startTime", "endTime"}) {
                    if (held.contains(term))
                        coupon[term] = held[term];
                    else
                        coupon.erase(term);
                }
            coupon["leftCount"] = member(held, "leftCount");
            coupon["status"] = member(held, "status");
            m_ctx.db.run("UPDATE member_coupons SET lastUpdatedTime = ?, doc = ? WHERE couponKey = ?",
                         {updated, coupon.dump(), key});
        }
    }
    // Uses reported before their coupon arrived count now.
    for (const std::string &key : newKeys) {
        std::vector<Database::Row> pending;
        m_ctx.db.run("SELECT id FROM member_coupon_logs WHERE couponKey = ? AND applied = 0 ORDER BY updatedTime, id",
                     {key}, &pending);
        for (const auto &row : pending)
            applyCouponLog(integerOf(row[0]));
    }
    requireWithin("SELECT COUNT(*) FROM member_coupons WHERE memberId = ?", memberId, Limits::kCouponsPerMember,
                  "coupons");
    transaction.commit();
    return couponsOf(memberId);
}

// Logs are taken once: a log sent again (its acknowledgement was lost) is
// recognised by its content and counted without being stored twice.
std::int64_t Loyalty::takePointCardLogs(const Json &body)
{
    const auto records = recordsOf(body);
    std::vector<Json> logs;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i]->is_object())
            logs.push_back(RecordCheck::checkedRecord(*records[i], Records::pointCardLog(), i));
    std::int64_t taken = 0;
    std::set<std::int64_t> members;
    const std::int64_t now = Crypto::nowMs();
    Database::Transaction transaction(m_ctx.db);
    lockMembersOf(logs);
    for (const Json &log : logs) {
        const std::string key = textOf(member(log, "cardKey"));
        const std::int64_t memberId = integerOf(member(log, "memberId"));
        if (key.empty() || memberId <= 0)
            continue;
        // The unique content key takes a log once, also when two instances
        // receive it at the same time (the later insert waits, then does nothing).
        std::vector<Database::Row> inserted;
        m_ctx.db.run("INSERT INTO point_card_logs (cardKey, memberId, updatedTime,"
                     " actionType, bPoint, aPoint, storeId, doc, receivedAt, applied)"
                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0) ON CONFLICT DO NOTHING RETURNING id",
                     {key, memberId, integerOf(member(log, "updatedTime")), integerOf(member(log, "actionType")),
                      integerOf(member(log, "bPoint")), integerOf(member(log, "aPoint")),
                      integerOf(member(log, "storeId")), log.dump(), now},
                     &inserted);
        if (!inserted.empty())
            applyPointCardLog(integerOf(inserted[0][0]));
        members.insert(memberId);
        ++taken;
    }
    for (const std::int64_t memberId : members)
        requireWithin("SELECT COUNT(*) FROM point_card_logs WHERE memberId = ?", memberId, Limits::kLogsPerMember,
                      "point card logs");
    transaction.commit();
    return taken;
}

std::int64_t Loyalty::takeCouponLogs(const Json &body)
{
    const auto records = recordsOf(body);
    std::vector<Json> logs;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i]->is_object())
            logs.push_back(RecordCheck::checkedRecord(*records[i], Records::memberCouponLogs(), i));
    std::int64_t taken = 0;
    std::set<std::int64_t> members;
    const std::int64_t now = Crypto::nowMs();
    Database::Transaction transaction(m_ctx.db);
    lockMembersOf(logs);
    for (const Json &log : logs) {
        const std::string key = textOf(member(log, "couponKey"));
        const std::int64_t memberId = integerOf(member(log, "memberId"));
        if (key.empty() || memberId <= 0)
            continue;
        std::vector<Database::Row> inserted;
        m_ctx.db.run("INSERT INTO member_coupon_logs (couponKey, memberId, updatedTime,"
                     " storeId, applied, doc, receivedAt) VALUES (?, ?, ?, ?, 0, ?, ?) ON CONFLICT DO NOTHING"
                     " RETURNING id",
                     {key, memberId, integerOf(member(log, "updatedTime")), integerOf(member(log, "storeId")),
                      log.dump(), now},
                     &inserted);
        if (!inserted.empty())
            applyCouponLog(integerOf(inserted[0][0]));
        members.insert(memberId);
        ++taken;
    }
    for (const std::int64_t memberId : members)
        requireWithin("SELECT COUNT(*) FROM member_coupon_logs WHERE memberId = ?", memberId, Limits::kLogsPerMember,
                      "coupon logs");
    transaction.commit();
    return taken;
}

// The members of an upload's logs, so that a log and its record's sync on
// another instance never miss each other (the log would wait for ever).
void Loyalty::lockMembersOf(const std::vector<Json> &logs)
{
    std::set<std::int64_t> members;
    for (const Json &log : logs)
        members.insert(integerOf(member(log, "memberId")));
    for (const std::int64_t memberId : members)
        if (memberId > 0)
            lockMember(memberId);
}

// One use: the coupon loses a use when the log's member holds it, the store
// is one of its stores and uses are left; applied becomes 1 (counted),
// -1 (refused) or stays 0 (coupon not known yet).
void Loyalty::applyCouponLog(std::int64_t logId)
{
    std::vector<Database::Row> logRows;
    m_ctx.db.run("SELECT couponKey, memberId, storeId, updatedTime FROM member_coupon_logs WHERE id = ?",
                  {logId}, &logRows);
    if (logRows.empty())
        return;
    const std::string key = textOf(logRows[0][0]);
    std::vector<Database::Row> rows;
    m_ctx.db.run(std::string("SELECT memberId, doc, lastUpdatedTime FROM member_coupons WHERE couponKey = ?")
                     + m_ctx.db.forUpdate(),
                 {key}, &rows);
    if (rows.empty())
        return;
    Json coupon = parseDoc(rows[0][1]);
    const auto stores = Values::storeIdList(textOf(member(coupon, "enableStoreIds")));
    const std::int64_t store = integerOf(logRows[0][2]);
    const std::int64_t left = integerOf(member(coupon, "leftCount"));
    const bool allowed = integerOf(rows[0][0]) == integerOf(logRows[0][1])
        && std::find(stores.begin(), stores.end(), store) != stores.end() && left > 0;
    if (!allowed) {
        m_ctx.db.run("UPDATE member_coupon_logs SET applied = -1 WHERE id = ?", {logId});
        return;
    }
    coupon["leftCount"] = left - 1;
    if (left - 1 == 0)
        coupon["status"] = 1;
    const std::int64_t updated = std::max(integerOf(rows[0][2]), integerOf(logRows[0][3]));
    coupon["lastUpdatedTime"] = updated;
    m_ctx.db.run("UPDATE member_coupons SET doc = ?, lastUpdatedTime = ? WHERE couponKey = ?",
                  {coupon.dump(), updated, key});
    m_ctx.db.run("UPDATE member_coupon_logs SET applied = 1 WHERE id = ?", {logId});
}

// The answer is the new reservation's id, or a refusal: -1 the store takes no
// reservations (or the booking is incomplete), -2 the store is closed at that
// hour, -3 the time has passed, -4 the store rests that day, -5 no seats left.
std::int64_t Loyalty::doReservation(const Json &body)
{
    if (!body.is_object())
        throw HttpError{400, "expected one reservation"};
    Json r = RecordCheck::checkedRecord(body, Records::reservation(), 0);
    if (!r.contains("appointmentTime") || !r.contains("storeKey") || !r.contains("requestMember"))
        throw HttpError{400, "reservation needs appointmentTime, storeKey and requestMember"};
    const auto storeKey = Values::strictInteger(textOf(r["storeKey"]));
    if (!storeKey)
        throw HttpError{400, "storeKey is not a store id"};
    const std::int64_t storeId = *storeKey;
    const std::int64_t memberId = integerOf(r["requestMember"]);
    const std::int64_t when = integerOf(r["appointmentTime"]);
    const std::int64_t people = integerOf(member(r, "peopleCount"));
    const auto all = stores();
    const auto it = all.find(storeId);
    if (it == all.end() || !it->second.reservable || people <= 0 || memberId <= 0 || !knownMember(memberId)
        || textOf(member(r, "requestName")).empty() || textOf(member(r, "requestTel")).empty())
        return -1;
    const StoreInfo &s = it->second;
    const std::int64_t now = Crypto::nowMs();
    if (when <= now)
        return -3;
    const std::int64_t local = when + Records::kStoreUtcOffsetMs;
    const std::int64_t day = local >= 0 ? local / 86400000 : (local - 86399999) / 86400000;
    const std::int64_t minute = (local - day * 86400000) / 60000;
    // 1970-01-01 was a Thursday; weekdays count from Monday = 1 to Sunday = 7.
    const std::int64_t weekday = ((day % 7) + 7 + 3) % 7 + 1;
    if (s.restWeekdays.find(std::to_string(weekday)) != std::string::npos)
        return -4;
    if (minute < s.openMinute || minute >= s.closeMinute)
        return -2;
    // A party larger than the house never fits. The sum is taken as a real
    // (TOTAL) so that no stored count can make it overflow.
    if (people > s.seats)
        return -5;
    Database::Transaction transaction(m_ctx.db);
    std::vector<Database::Row> rows;
    // Bookings of one store are decided one at a time, on every instance:
    // the seats counted below are then all the seats taken.
    m_ctx.db.run(std::string("SELECT 1 FROM stores WHERE storeID = ?") + m_ctx.db.forUpdate(), {storeId});
    // The same booking sent again (its answer was lost on the way) is the
    // one already stored: same member, store, time and party, made within
    // the last few minutes.
    const bool postgres = m_ctx.db.engine() == Database::Engine::Postgres;
    m_ctx.db.run(postgres ? "SELECT reservationId FROM reservations WHERE requestMember = ? AND storeID = ?"
                            " AND appointmentTime = ? AND peopleCount = ?"
                            " AND CAST(CAST(doc AS JSON)->>'requestTime' AS BIGINT) >= ?"
                          : "SELECT reservationId FROM reservations WHERE requestMember = ? AND storeID = ?"
                            " AND appointmentTime = ? AND peopleCount = ? AND json_extract(doc, '$.requestTime') >= ?",
                 {memberId, storeId, when, people, now - kRepeatedBookingMs}, &rows);
    if (!rows.empty())
        return integerOf(rows[0][0]);
    m_ctx.db.run(postgres ? "SELECT COALESCE(SUM(peopleCount), 0) FROM reservations WHERE storeID = ?"
                            " AND appointmentTime > ? AND appointmentTime < ?"
                          : "SELECT TOTAL(peopleCount) FROM reservations WHERE storeID = ?"
                            " AND appointmentTime > ? AND appointmentTime < ?",
                 {storeId, when - kSittingMs, when + kSittingMs}, &rows);
    const double booked = rows.empty() ? 0.0 : realOf(rows[0][0]);
    if (booked > static_cast<double>(s.seats - people))
        return -5;
    r["requestTime"] = now;
    r["merchantId"] = s.merchantId;
    r["storeName"] = member(s.doc, "storeName");
    r["storeAddress"] = member(s.doc, "address");
    r["storeTel"] = member(s.doc, "tel");
    r["storeLat"] = s.lat;
    r["storeLon"] = s.lon;
    r.erase("reservationId");
    requireWithin("SELECT COUNT(*) + 1 FROM reservations WHERE requestMember = ?", memberId,
                  Limits::kReservationsPerMember, "reservations");
    std::vector<Database::Row> inserted;
    m_ctx.db.run("INSERT INTO reservations (requestMember, storeID, appointmentTime, peopleCount, doc)"
                 " VALUES (?, ?, ?, ?, '{}') RETURNING reservationId",
                 {memberId, storeId, when, people}, &inserted);
    const std::int64_t id = integerOf(inserted.at(0)[0]);
    r["reservationId"] = id;
    m_ctx.db.run("UPDATE reservations SET doc = ? WHERE reservationId = ?", {r.dump(), id});
    transaction.commit();
    return id;
}

void Loyalty::handle(const Http::Request &req, Http::Response &res)
{
    const std::string rest = req.path.substr(std::string(kBasePath).size());
    const auto segments = Http::splitPath(rest);
    const std::string &method = segments[0];
    const std::vector<std::string> args(segments.begin() + 1, segments.end());
    // The pass key is checked first: without a valid one nothing is told,
    // not even whether the method exists.
    if (args.empty())
        throw HttpError{403, "pass key missing"};
    requirePassKey(args.back());
    const auto expect = [&](std::size_t count) {
        if (args.size() != count)
            throw HttpError{404, "unknown path for " + method};
    };
    const Http::Params params(req);

    if (method == "getNearbyStoreEventsByCompany2" || method == "shakeStoreEvents"
        || method == "reservedStoreIds" || method == "getPointCardsByCompany"
        || method == "getMemberCouponsByCompany" || method == "mapMemberId"
        || method == "mapStoreId" || method == "enableReserved" || method == "doReservation") {
        expect(2);
        requireCompany(args[0]);
        if (method == "getNearbyStoreEventsByCompany2")
            return Http::sendJson(res, nearbyEvents(params));
        if (method == "shakeStoreEvents")
            return Http::sendJson(res, shakeEvents(params));
        if (method == "reservedStoreIds")
            return Http::sendJson(res, reservedStoreIds());
        if (method == "getPointCardsByCompany")
            return Http::sendJsonText(res, pointCardsOf(params.requireInteger("memberId")));
        if (method == "getMemberCouponsByCompany")
            return Http::sendJsonText(res, couponsOf(params.requireInteger("memberId")));
        if (method == "mapMemberId")
            return Http::sendText(res, mapMemberId(params));
        if (method == "mapStoreId")
            return Http::sendText(res, mapStoreId(params));
        if (method == "enableReserved")
            return Http::sendJson(res, enableReserved(params));
        return Http::sendText(res, std::to_string(doReservation(Http::requireJsonBody(req))));
    }
    if (method == "syncPointCards" || method == "syncMemberCoupons") {
        expect(3);
        requireCompany(args[1]);
        const std::int64_t memberId = Http::requireId(args[0], "member id");
        if (!knownMember(memberId))
            throw HttpError{404, "unknown member"};
        if (method == "syncPointCards")
            return Http::sendJsonText(res, syncPointCards(memberId, req));
        return Http::sendJsonText(res, syncMemberCoupons(memberId, Http::requireJsonBody(req)));
    }
    if (method == "syncPointCardLogs" || method == "syncMemberCouponLogs") {
        expect(1);
        const Json body = Http::requireJsonBody(req);
        const std::int64_t taken = method == "syncPointCardLogs" ? takePointCardLogs(body) : takeCouponLogs(body);
        return Http::sendText(res, std::to_string(taken));
    }
    if (method == "salesEventsByOuterStore") {
        expect(4);
        requireCompany(args[1]);
        const auto eventType = Values::strictInteger(args[0]);
        if (!eventType)
            throw HttpError{400, "event type is not an integer"};
        return Http::sendJson(res, salesEventsByOuterStore(*eventType, Http::requireId(args[2], "store id")));
    }
    if (method == "reservationHistory") {
        expect(3);
        requireCompany(args[0]);
        return Http::sendJsonText(res, reservationsOf(Http::requireId(args[1], "member id")));
    }
    throw HttpError{404, "unknown method " + method};
}

void Loyalty::checkVersion(const Http::Request &req, Http::Response &res)
{
    const std::string bundle = req.matches[1];
    requirePassKey(req.matches[2]);
    auto guard = m_ctx.db.lock();
    std::vector<Database::Row> rows;
    m_ctx.db.run("SELECT iosBuild, iosUrl FROM versions WHERE bundleId = ?", {bundle}, &rows);
    if (rows.empty())
        throw HttpError{404, "unknown application"};
    // The download page is named relative to this server, on the address the
    // client used (databases seeded before kept it on the catalogue's default port).
    std::string url = textOf(rows[0][1]);
    const std::string oldBase = "http://127.0.0.1:18081/";
    if (url.rfind(oldBase, 0) == 0)
        url = url.substr(oldBase.size());
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        url = Http::baseUrl(req) + url;
    Http::sendJson(res, Json{{"iosBuild", rows[0][0]}, {"iosUrl", url}});
}

void Loyalty::admin(const std::string &what, const Http::Request &req, Http::Response &res)
{
    if (!m_ctx.adminViews)
        throw HttpError{404, "not found"};
    const Http::Params params(req);
    const std::int64_t memberId = params.requireInteger("memberId");
    if (what == "pointCards")
        return Http::sendJsonText(res, pointCardsOf(memberId));
    if (what == "memberCoupons")
        return Http::sendJsonText(res, couponsOf(memberId));
    if (what == "reservations")
        return Http::sendJsonText(res, reservationsOf(memberId));
    const bool cards = what == "pointCardLogs";
    if (!cards && what != "memberCouponLogs")
        throw HttpError{404, "unknown admin view"};
    auto guard = m_ctx.db.lock();
    std::vector<Database::Row> rows;
    m_ctx.db.run(cards ? "SELECT doc, receivedAt, applied FROM point_card_logs WHERE memberId = ? ORDER BY id"
                        : "SELECT doc, receivedAt, applied FROM member_coupon_logs WHERE memberId = ? ORDER BY id",
                  {memberId}, &rows);
    Json out = Json::array();
    for (const auto &row : rows) {
        Json log = parseDoc(row[0]);
        log["receivedAt"] = row[1];
        log["applied"] = row[2];
        out.push_back(std::move(log));
    }
    Http::sendJson(res, out);
}

template <typename F>
Http::Handler guarded(F f)
{
    return [f](const Http::Request &req, Http::Response &res) { Http::answer(res, [&] { f(req, res); }); };
}

} // namespace

void installLoyaltyService(Http::Router &router, ServiceContext &context)
{
    auto loyalty = std::make_shared<Loyalty>(context);
    router.post(R"(/MerchantApps/service/thirdParty/[^/]+(/.*)?)",
                guarded([loyalty](const Http::Request &req, Http::Response &res) { loyalty->handle(req, res); }));
    router.get(R"(/appsmgr/vxm/checkVersion/([^/]+)/([^/]*))",
               guarded([loyalty](const Http::Request &req, Http::Response &res) { loyalty->checkVersion(req, res); }));
    router.get(R"(/admin/([A-Za-z]+))",
               guarded([loyalty](const Http::Request &req, Http::Response &res) {
                   loyalty->admin(req.matches[1], req, res);
               }));
    router.mount("/merchantImgs/salesEventImgs", context.demoDir + "/salesEventImgs");
    // The version check's download page.
    router.mount("/news", context.demoDir + "/news");
}
