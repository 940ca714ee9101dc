// Fills an empty database from the JSON files of the demo folder.
#include "Crypto.h"
#include "Http.h"
#include "Records.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using Values::integerOf;
using Values::member;
using Values::realOf;
using Values::textOf;

// PBKDF2 iteration count for every seeded member; it is also written to each row's iterations
// column, so the stored hash can later be recomputed with the same count.
constexpr int kSeedIterations = 60000;

// Reads the whole file, then parses it with exceptions turned off. A parse failure therefore
// yields a discarded value instead of throwing. On failure, error names the file and the function
// returns false; on success, error is left untouched.
bool readJson(const std::string &path, Json &out, std::string &error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    out = Json::parse(text.str(), nullptr, false);
    if (out.is_discarded()) {
        error = path + " is not valid JSON";
        return false;
    }
    return true;
}

// A demo member's coupon, made from its event as the phone makes it, with
// the uses left it has in the demo.
Json heldCoupon(const Json &held, const Json &event, const std::string &account, std::int64_t loyaltyId)
{
    // Copies the listed event fields so the coupon carries the event's display, timing and store
    // data. The member-specific fields are then laid over them.
    Json coupon = Json::object();
    for (const char *name : {"eventId", "name", "picture", "detailPic", "startTime", "endTime", "brief", "detail",
                             "merchantId", "storeId", "enableStoreIds"})
        coupon[name] = member(event, name);
    const std::int64_t left = integerOf(member(held, "leftCount"));
    coupon["couponKey"] = member(held, "couponKey");
    coupon["leftCount"] = left;
    // Status follows the remaining uses: leftCount 2 gives status 0, while leftCount 0 or below
    // gives status 1.
    coupon["status"] = left > 0 ? 0 : 1;
    coupon["lastUpdatedTime"] = member(held, "lastUpdatedTime");
    coupon["memberId"] = loyaltyId;
    coupon["member"] = account;
    coupon["isDeleted"] = 0;
    // The returned document is the one passed through Records::normalize with the member-coupon
    // description, and that is what the caller stores and reads keys from.
    return Records::normalize(coupon, Records::memberCoupons());
}

// A demo booking, placed relative to the day of seeding in store time so
// that a fresh demo always has bookings both past and ahead.
bool seedReservation(Database &db, const Json &booking, const Json &stores, std::int64_t loyaltyId)
{
    // The booking's store must be in the demo stores; a booking naming an unknown store returns
    // false, which aborts the whole seeding.
    const std::int64_t storeId = integerOf(member(booking, "storeID"));
    const auto store = std::find_if(stores.begin(), stores.end(),
                                    [&](const Json &s) { return integerOf(member(s, "storeID")) == storeId; });
    if (store == stores.end())
        return false;
    const std::int64_t dayMs = 86400000;
    // Shifts now into store time before dividing, so today is the store's calendar day number, not
    // the UTC one.
    const std::int64_t today = (Crypto::nowMs() + Records::kStoreUtcOffsetMs) / dayMs;
    // Start of the store's day, plus daysFromSeed days, plus minute minutes, shifted back to UTC
    // milliseconds. For example, daysFromSeed -2 and minute 1110 give 18:30 store time two days
    // before seeding.
    const std::int64_t when = (today + integerOf(member(booking, "daysFromSeed"))) * dayMs
        + integerOf(member(booking, "minute")) * 60000 - Records::kStoreUtcOffsetMs;
    Json r = Json::object();
    for (const char *name : {"requestName", "requestTel", "peopleCount", "isBox", "addInfo"})
        r[name] = member(booking, name);
    r["appointmentTime"] = when;
    // The request is dated three days before its appointment.
    r["requestTime"] = when - 3 * dayMs;
    r["requestMember"] = loyaltyId;
    r["storeKey"] = std::to_string(storeId);
    r["merchantId"] = member(*store, "merchantId");
    r["requestType"] = 1;
    r["storeName"] = member(*store, "storeName");
    r["storeAddress"] = member(*store, "address");
    r["storeTel"] = member(*store, "tel");
    r["storeLat"] = member(*store, "lat");
    r["storeLon"] = member(*store, "lon");
    std::vector<Database::Row> inserted;
    // The row goes in with a placeholder doc because the document must hold reservationId, which
    // only RETURNING yields. The UPDATE below then writes the real doc. A failed insert, or one
    // returning no row, gives false.
    if (!db.exec("INSERT INTO reservations (requestMember, storeID, appointmentTime, peopleCount, doc)"
                 " VALUES (?, ?, ?, ?, '{}') RETURNING reservationId",
                 {loyaltyId, storeId, when, integerOf(member(booking, "peopleCount"))}, &inserted)
        || inserted.empty())
        return false;
    const std::int64_t id = integerOf(inserted[0][0]);
    r["reservationId"] = id;
    r = Records::normalize(r, Records::reservation());
    return db.exec("UPDATE reservations SET doc = ? WHERE reservationId = ?", {r.dump(), id});
}

// The point cards and coupons a demo member already holds, made from their
// events as the phone makes them: the member is given a loyalty id, as at a
// first login.
bool seedHeldCards(Database &db, const Json &members, const Json &events, const Json &stores)
{
    // Finds a held item's event by eventId; it yields events.end() when no event matches, and both
    // callers treat that as failure.
    const auto eventOf = [&events](const Json &held) {
        const std::int64_t eventId = integerOf(member(held, "eventId"));
        return std::find_if(events.begin(), events.end(),
                            [&](const Json &e) { return integerOf(member(e, "eventId")) == eventId; });
    };
    for (const Json &m : members) {
        const Json &cards = member(m, "pointCards");
        const Json &coupons = member(m, "memberCoupons");
        const Json &bookings = member(m, "reservations");
        const bool holdsCards = cards.is_array() && !cards.empty();
        const bool holdsCoupons = coupons.is_array() && !coupons.empty();
        const bool holdsBookings = bookings.is_array() && !bookings.empty();
        // Members holding nothing are skipped, so they get no loyalty_members row here.
        if (!holdsCards && !holdsCoupons && !holdsBookings)
            continue;
        const std::string account = textOf(member(m, "account"));
        std::vector<Database::Row> rows;
        // The members row was inserted earlier in the same seeding transaction. An account missing
        // from it stops the seeding.
        if (!db.exec("SELECT memberID FROM members WHERE account = ?", {account}, &rows) || rows.empty())
            return false;
        std::vector<Database::Row> inserted;
        // The loyalty row links back to the members id, stored as text in outerMemberId. The
        // returned memberId becomes the loyalty id used by all this member's coupons, cards and
        // bookings.
        if (!db.exec("INSERT INTO loyalty_members (outerMemberId, account, phone) VALUES (?, ?, ?) RETURNING memberId",
                     {std::to_string(integerOf(rows[0][0])), account, textOf(member(m, "tel"))}, &inserted)
            || inserted.empty())
            return false;
        const std::int64_t loyaltyId = integerOf(inserted[0][0]);
        // When the member has no coupons, the loop runs over a temporary empty array, which lives
        // until the loop ends. A coupon whose event is missing aborts the seeding.
        for (const Json &held : holdsCoupons ? coupons : Json::array()) {
            const auto event = eventOf(held);
            if (event == events.end())
                return false;
            const Json coupon = heldCoupon(held, *event, account, loyaltyId);
            if (!db.exec("INSERT INTO member_coupons (couponKey, memberId, eventId, lastUpdatedTime, doc)"
                         " VALUES (?, ?, ?, ?, ?)",
                         {textOf(member(coupon, "couponKey")), loyaltyId, integerOf(member(coupon, "eventId")),
                          integerOf(member(coupon, "lastUpdatedTime")), coupon.dump()}))
                return false;
        }
        for (const Json &held : holdsCards ? cards : Json::array()) {
            const auto event = eventOf(held);
            if (event == events.end())
                return false;
            // Like a coupon, a card starts from its event's fields, here including totalPoints.
            Json card = Json::object();
            for (const char *name : {"eventId", "name", "picture", "detailPic", "startTime", "endTime", "brief",
                                     "detail", "totalPoints", "merchantId", "storeId", "enableStoreIds"})
                card[name] = member(*event, name);
            // Takes storeName from the store whose storeID matches the event's storeId. With
            // several matches the last one wins; with none, the card has no storeName key.
            const std::int64_t storeId = integerOf(member(*event, "storeId"));
            for (const Json &store : stores)
                if (integerOf(member(store, "storeID")) == storeId)
                    card["storeName"] = member(store, "storeName");
            card["cardKey"] = member(held, "cardKey");
            card["point"] = member(held, "point");
            card["lastUpdatedTime"] = member(held, "lastUpdatedTime");
            card["memberId"] = loyaltyId;
            card["member"] = account;
            card["isUsed"] = 0;
            card["isDeleted"] = 0;
            card = Records::normalize(card, Records::pointCard());
            // Key, owner and time go into their own columns for lookup, with the whole normalized
            // card kept in doc.
            if (!db.exec("INSERT INTO point_cards (cardKey, memberId, lastUpdatedTime, doc) VALUES (?, ?, ?, ?)",
                         {textOf(member(card, "cardKey")), loyaltyId, integerOf(member(card, "lastUpdatedTime")),
                          card.dump()}))
                return false;
        }
        // Bookings are seeded last for each member, each one through seedReservation with the same
        // loyalty id.
        for (const Json &booking : holdsBookings ? bookings : Json::array()) {
            if (!seedReservation(db, booking, stores, loyaltyId))
                return false;
        }
    }
    return true;
}

} // namespace

// All seven files are read before any write, so a missing or malformed file fails with its name in
// error and the database untouched.
bool seedDemoData(ServiceContext &ctx, std::string &error)
{
    Json group, categories, stores, banners, news, events, comments;
    const std::string dir = ctx.demoDir + "/";
    if (!readJson(dir + "group.json", group, error) || !readJson(dir + "categories.json", categories, error)
        || !readJson(dir + "stores.json", stores, error) || !readJson(dir + "banners.json", banners, error)
        || !readJson(dir + "news.json", news, error) || !readJson(dir + "events.json", events, error)
        || !readJson(dir + "comments.json", comments, error))
        return false;

    Database &db = ctx.db;
    // Every insert runs inside one db.transaction. Each step returns false on its first failed
    // statement, and ok reports the lambda's result.
    const bool ok = db.transaction([&] {
        if (!db.exec("INSERT INTO group_info (companyKey, skey, name) VALUES (?, ?, ?)",
                     {textOf(member(group, "companyKey")), textOf(member(group, "skey")), textOf(member(group, "name"))}))
            return false;
        for (const Json &m : member(group, "merchants"))
            if (!db.exec("INSERT INTO merchants (merchantId, name) VALUES (?, ?)",
                         {integerOf(member(m, "merchantId")), textOf(member(m, "name"))}))
                return false;
        for (const Json &v : member(group, "versions"))
            if (!db.exec("INSERT INTO versions (bundleId, iosBuild, iosUrl) VALUES (?, ?, ?)",
                         {textOf(member(v, "bundleId")), textOf(member(v, "iosBuild")), textOf(member(v, "iosUrl"))}))
                return false;
        for (const Json &m : member(group, "members")) {
            // Each member gets a fresh random salt, so equal demo passwords still produce
            // different hashes.
            const std::string salt = Crypto::randomHex(16);
            if (!db.exec("INSERT INTO members (account, email, name, tel, salt, hash, iterations, picUrl)"
                         " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                         {textOf(member(m, "account")), textOf(member(m, "email")), textOf(member(m, "name")), textOf(member(m, "tel")), salt,
                          Crypto::pbkdf2Hex(textOf(member(m, "password")), salt, kSeedIterations),
                          std::int64_t(kSeedIterations), textOf(member(m, "picUrl"))}))
                return false;
        }
        // Positions record file order: the second category gets position 1. Sub-category positions
        // restart at 0 under each main category.
        std::int64_t position = 0;
        for (const Json &c : categories) {
            if (!db.exec("INSERT INTO categories (mainCategoryID, name, position) VALUES (?, ?, ?)",
                         {integerOf(member(c, "mainCategoryID")), textOf(member(c, "mainCategoryName")), position++}))
                return false;
            std::int64_t subPosition = 0;
            for (const Json &s : member(c, "subCategories"))
                if (!db.exec("INSERT INTO sub_categories (subCategoryID, mainCategoryID, name, position)"
                             " VALUES (?, ?, ?, ?)",
                             {integerOf(member(s, "subCategoryID")), integerOf(member(c, "mainCategoryID")),
                              textOf(member(s, "subCategoryName")), subPosition++}))
                    return false;
        }
        // Only these keys, and only where the store has them, go into the stored document; absent
        // keys are left out rather than set.
        static const char *const storeFields[] = {"storeID", "storeName", "rate", "discount", "cost",
                                                  "storePicUrl", "lat", "lon", "address", "tel", "intro"};
        for (const Json &s : stores) {
            Json doc = Json::object();
            for (const char *name : storeFields)
                if (s.contains(name))
                    doc[name] = s[name];
            // A store counts as reservable only when its reservation member is an object. Opening
            // hours, rest days and seats are read from that member either way.
            const Json &r = member(s, "reservation");
            if (!db.exec("INSERT INTO stores (storeID, merchantId, mainCategoryID, subCategoryID, isVip, lat, lon,"
                         " searchText, doc, reservable, openMinute, closeMinute, restWeekdays, seats)"
                         " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         {integerOf(member(s, "storeID")), integerOf(member(s, "merchantId")), integerOf(member(s, "mainCategoryID")),
                          integerOf(member(s, "subCategoryID")), integerOf(member(s, "isVip")), realOf(member(s, "lat")),
                          realOf(member(s, "lon")), textOf(member(s, "storeName")), doc.dump(), std::int64_t(r.is_object() ? 1 : 0),
                          integerOf(member(r, "openMinute")), integerOf(member(r, "closeMinute")),
                          textOf(member(r, "restWeekdays")), integerOf(member(r, "seats"))}))
                return false;
        }
        // Banners and then news get ids 1, 2, 3… in file order; the counter is reset between the
        // two.
        std::int64_t id = 0;
        for (const Json &b : banners)
            if (!db.exec("INSERT INTO banners (id, doc) VALUES (?, ?)", {++id, b.dump()}))
                return false;
        id = 0;
        for (const Json &n : news)
            if (!db.exec("INSERT INTO news (id, startTime, doc) VALUES (?, ?, ?)",
                         {++id, integerOf(member(n, "startTime")), n.dump()}))
                return false;
        for (const Json &e : events)
            if (!db.exec("INSERT INTO events (eventId, eventType, merchantId, storeId, enableStoreIds, startTime,"
                         " endTime, couponUseLimit, doc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         {integerOf(member(e, "eventId")), integerOf(member(e, "eventType")), integerOf(member(e, "merchantId")),
                          integerOf(member(e, "storeId")), textOf(member(e, "enableStoreIds")),
                          integerOf(member(e, "startTime")), integerOf(member(e, "endTime")),
                          integerOf(member(e, "couponUseLimit")), e.dump()}))
                return false;
        // The INSERT … SELECT resolves the commenter's memberID by account. A comment whose
        // account matches no member inserts no row instead of failing.
        for (const Json &c : comments)
            if (!db.exec("INSERT INTO comments (memberID, storeID, comment, serviceRate, qualityRate,"
                         " enviromentRate, cpRate, recordTime) SELECT memberID, ?, ?, ?, ?, ?, ?, ?"
                         " FROM members WHERE account = ?",
                         {integerOf(member(c, "storeID")), textOf(member(c, "comment")), integerOf(member(c, "serviceRate")),
                          integerOf(member(c, "qualityRate")), integerOf(member(c, "enviromentRate")), integerOf(member(c, "cpRate")),
                          integerOf(member(c, "recordTime")), textOf(member(c, "account"))}))
                return false;
        // Held cards come last because they need the member rows, events and stores inserted
        // above.
        return seedHeldCards(db, member(group, "members"), events, stores);
    });
    // Only transaction failures reach here; file errors returned earlier with their own message.
    if (!ok)
        error = "seeding failed: " + db.lastError();
    return ok;
}
