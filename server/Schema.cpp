// The numbered schema steps of both engines. A step once released never
// changes: a change of the schema is a new step at the end of both lists.
#include "Storage.h"

namespace {

// SQLite's first step. Every statement is CREATE ... IF NOT EXISTS, so running it over a database
// that already has the tables changes nothing. INTEGER columns hold SQLite's 64-bit integers.
// AUTOINCREMENT keeps numbered rows from reusing the ids of deleted ones, and COLLATE NOCASE makes
// the account columns unique regardless of ASCII case. The UNIQUE constraints on the two log
// tables admit a log line only once. point_card_logs keys it by card, time, action and both point
// values. member_coupon_logs keys it by coupon, time and store. comments allows one row per member
// and store.
const std::vector<std::string> kSqliteTables = {
    "CREATE TABLE IF NOT EXISTS group_info (companyKey TEXT PRIMARY KEY, skey TEXT NOT NULL,"
    " name TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS merchants (merchantId INTEGER PRIMARY KEY, name TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS categories (mainCategoryID INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL, position INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sub_categories (subCategoryID INTEGER PRIMARY KEY,"
    " mainCategoryID INTEGER NOT NULL REFERENCES categories, name TEXT NOT NULL,"
    " position INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS stores (storeID INTEGER PRIMARY KEY, merchantId INTEGER NOT NULL,"
    " mainCategoryID INTEGER NOT NULL, subCategoryID INTEGER NOT NULL, isVip INTEGER NOT NULL,"
    " lat REAL NOT NULL, lon REAL NOT NULL, searchText TEXT NOT NULL, doc TEXT NOT NULL,"
    " reservable INTEGER NOT NULL, openMinute INTEGER NOT NULL, closeMinute INTEGER NOT NULL,"
    " restWeekdays TEXT NOT NULL, seats INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS banners (id INTEGER PRIMARY KEY, doc TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS news (id INTEGER PRIMARY KEY, startTime INTEGER NOT NULL,"
    " doc TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS events (eventId INTEGER PRIMARY KEY, eventType INTEGER NOT NULL,"
    " merchantId INTEGER NOT NULL, storeId INTEGER NOT NULL, enableStoreIds TEXT NOT NULL,"
    " startTime INTEGER NOT NULL, endTime INTEGER NOT NULL, couponUseLimit INTEGER NOT NULL,"
    " doc TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS members (memberID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " account TEXT NOT NULL UNIQUE COLLATE NOCASE, email TEXT NOT NULL, name TEXT NOT NULL,"
    " tel TEXT NOT NULL, salt TEXT NOT NULL, hash TEXT NOT NULL, iterations INTEGER NOT NULL,"
    " picUrl TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS loyalty_members (memberId INTEGER PRIMARY KEY AUTOINCREMENT,"
    " outerMemberId TEXT NOT NULL UNIQUE, account TEXT NOT NULL, phone TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS favourites (memberID INTEGER NOT NULL, storeID INTEGER NOT NULL,"
    " addedAt INTEGER NOT NULL, PRIMARY KEY (memberID, storeID))",
    "CREATE TABLE IF NOT EXISTS comments (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " memberID INTEGER NOT NULL, storeID INTEGER NOT NULL, comment TEXT NOT NULL,"
    " serviceRate INTEGER NOT NULL, qualityRate INTEGER NOT NULL,"
    " enviromentRate INTEGER NOT NULL, cpRate INTEGER NOT NULL, recordTime INTEGER NOT NULL,"
    " UNIQUE (memberID, storeID))",
    "CREATE TABLE IF NOT EXISTS point_cards (cardKey TEXT PRIMARY KEY, memberId INTEGER NOT NULL,"
    " lastUpdatedTime INTEGER NOT NULL, doc TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS point_card_logs (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " cardKey TEXT NOT NULL, memberId INTEGER NOT NULL, updatedTime INTEGER NOT NULL,"
    " actionType INTEGER NOT NULL, bPoint INTEGER NOT NULL, aPoint INTEGER NOT NULL,"
    " storeId INTEGER NOT NULL, doc TEXT NOT NULL, receivedAt INTEGER NOT NULL,"
    " applied INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE (cardKey, updatedTime, actionType, bPoint, aPoint))",
    "CREATE TABLE IF NOT EXISTS member_coupons (couponKey TEXT PRIMARY KEY,"
    " memberId INTEGER NOT NULL, eventId INTEGER NOT NULL, lastUpdatedTime INTEGER NOT NULL,"
    " doc TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS member_coupon_logs (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " couponKey TEXT NOT NULL, memberId INTEGER NOT NULL, updatedTime INTEGER NOT NULL,"
    " storeId INTEGER NOT NULL, applied INTEGER NOT NULL, doc TEXT NOT NULL,"
    " receivedAt INTEGER NOT NULL, UNIQUE (couponKey, updatedTime, storeId))",
    "CREATE TABLE IF NOT EXISTS reservations (reservationId INTEGER PRIMARY KEY AUTOINCREMENT,"
    " requestMember INTEGER NOT NULL, storeID INTEGER NOT NULL,"
    " appointmentTime INTEGER NOT NULL, peopleCount INTEGER NOT NULL, doc TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS versions (bundleId TEXT PRIMARY KEY, iosBuild TEXT NOT NULL,"
    " iosUrl TEXT NOT NULL)",
    // The microblog stand-in: registered apps, accounts, one-use codes,
    // tokens (kept as SHA-256 hashes) and the posts.
    "CREATE TABLE IF NOT EXISTS microblog_apps (clientId TEXT PRIMARY KEY, secret TEXT NOT NULL,"
    " name TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS microblog_accounts (uid INTEGER PRIMARY KEY AUTOINCREMENT,"
    " account TEXT NOT NULL UNIQUE COLLATE NOCASE, screenName TEXT NOT NULL, salt TEXT NOT NULL,"
    " hash TEXT NOT NULL, iterations INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS microblog_codes (codeHash TEXT PRIMARY KEY, clientId TEXT NOT NULL,"
    " uid INTEGER NOT NULL, redirectUri TEXT NOT NULL, challenge TEXT NOT NULL,"
    " expiresAt INTEGER NOT NULL, used INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS microblog_tokens (tokenHash TEXT PRIMARY KEY, kind TEXT NOT NULL,"
    " clientId TEXT NOT NULL, uid INTEGER NOT NULL, codeHash TEXT NOT NULL,"
    " expiresAt INTEGER NOT NULL, revoked INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS microblog_posts (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " uid INTEGER NOT NULL, clientId TEXT NOT NULL, text TEXT NOT NULL, createdAt INTEGER NOT NULL)",
};

// The same tables: 64-bit integers (times are milliseconds), identity
// columns for the numbered rows, case-blind accounts (citext), and keys
// ordered by their bytes whatever the cluster's locale.
const std::vector<std::string> kPostgresTables = {
    "CREATE EXTENSION IF NOT EXISTS citext",
    "CREATE TABLE IF NOT EXISTS group_info (companyKey TEXT PRIMARY KEY, skey TEXT NOT NULL,"
    " name TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS merchants (merchantId BIGINT PRIMARY KEY, name TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS categories (mainCategoryID BIGINT PRIMARY KEY,"
    " name TEXT NOT NULL, position BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sub_categories (subCategoryID BIGINT PRIMARY KEY,"
    " mainCategoryID BIGINT NOT NULL REFERENCES categories, name TEXT NOT NULL,"
    " position BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS stores (storeID BIGINT PRIMARY KEY, merchantId BIGINT NOT NULL,"
    " mainCategoryID BIGINT NOT NULL, subCategoryID BIGINT NOT NULL, isVip BIGINT NOT NULL,"
    " lat DOUBLE PRECISION NOT NULL, lon DOUBLE PRECISION NOT NULL, searchText TEXT NOT NULL, doc TEXT NOT NULL,"
    " reservable BIGINT NOT NULL, openMinute BIGINT NOT NULL, closeMinute BIGINT NOT NULL,"
    " restWeekdays TEXT NOT NULL, seats BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS banners (id BIGINT PRIMARY KEY, doc TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS news (id BIGINT PRIMARY KEY, startTime BIGINT NOT NULL,"
    " doc TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS events (eventId BIGINT PRIMARY KEY, eventType BIGINT NOT NULL,"
    " merchantId BIGINT NOT NULL, storeId BIGINT NOT NULL, enableStoreIds TEXT NOT NULL,"
    " startTime BIGINT NOT NULL, endTime BIGINT NOT NULL, couponUseLimit BIGINT NOT NULL,"
    " doc TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS members (memberID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    " account CITEXT NOT NULL UNIQUE, email TEXT NOT NULL, name TEXT NOT NULL,"
    " tel TEXT NOT NULL, salt TEXT NOT NULL, hash TEXT NOT NULL, iterations BIGINT NOT NULL,"
    " picUrl TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS loyalty_members (memberId BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    " outerMemberId TEXT NOT NULL UNIQUE, account TEXT NOT NULL, phone TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS favourites (memberID BIGINT NOT NULL, storeID BIGINT NOT NULL,"
    " addedAt BIGINT NOT NULL, PRIMARY KEY (memberID, storeID))",
    "CREATE TABLE IF NOT EXISTS comments (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    " memberID BIGINT NOT NULL, storeID BIGINT NOT NULL, comment TEXT NOT NULL,"
    " serviceRate BIGINT NOT NULL, qualityRate BIGINT NOT NULL,"
    " enviromentRate BIGINT NOT NULL, cpRate BIGINT NOT NULL, recordTime BIGINT NOT NULL,"
    " UNIQUE (memberID, storeID))",
    "CREATE TABLE IF NOT EXISTS point_cards (cardKey TEXT COLLATE \"C\" PRIMARY KEY, memberId BIGINT NOT NULL,"
    " lastUpdatedTime BIGINT NOT NULL, doc TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS point_card_logs (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    " cardKey TEXT COLLATE \"C\" NOT NULL, memberId BIGINT NOT NULL, updatedTime BIGINT NOT NULL,"
    " actionType BIGINT NOT NULL, bPoint BIGINT NOT NULL, aPoint BIGINT NOT NULL,"
    " storeId BIGINT NOT NULL, doc TEXT NOT NULL, receivedAt BIGINT NOT NULL,"
    " applied BIGINT NOT NULL DEFAULT 0,"
    " UNIQUE (cardKey, updatedTime, actionType, bPoint, aPoint))",
    "CREATE TABLE IF NOT EXISTS member_coupons (couponKey TEXT COLLATE \"C\" PRIMARY KEY,"
    " memberId BIGINT NOT NULL, eventId BIGINT NOT NULL, lastUpdatedTime BIGINT NOT NULL,"
    " doc TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS member_coupon_logs (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    " couponKey TEXT COLLATE \"C\" NOT NULL, memberId BIGINT NOT NULL, updatedTime BIGINT NOT NULL,"
    " storeId BIGINT NOT NULL, applied BIGINT NOT NULL, doc TEXT NOT NULL,"
    " receivedAt BIGINT NOT NULL, UNIQUE (couponKey, updatedTime, storeId))",
    "CREATE TABLE IF NOT EXISTS reservations (reservationId BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    " requestMember BIGINT NOT NULL, storeID BIGINT NOT NULL,"
    " appointmentTime BIGINT NOT NULL, peopleCount BIGINT NOT NULL, doc TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS versions (bundleId TEXT PRIMARY KEY, iosBuild TEXT NOT NULL,"
    " iosUrl TEXT NOT NULL)",
    // The microblog stand-in: registered apps, accounts, one-use codes,
    // tokens (kept as SHA-256 hashes) and the posts.
    "CREATE TABLE IF NOT EXISTS microblog_apps (clientId TEXT PRIMARY KEY, secret TEXT NOT NULL,"
    " name TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS microblog_accounts (uid BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    " account CITEXT NOT NULL UNIQUE, screenName TEXT NOT NULL, salt TEXT NOT NULL,"
    " hash TEXT NOT NULL, iterations BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS microblog_codes (codeHash TEXT PRIMARY KEY, clientId TEXT NOT NULL,"
    " uid BIGINT NOT NULL, redirectUri TEXT NOT NULL, challenge TEXT NOT NULL,"
    " expiresAt BIGINT NOT NULL, used BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS microblog_tokens (tokenHash TEXT PRIMARY KEY, kind TEXT NOT NULL,"
    " clientId TEXT NOT NULL, uid BIGINT NOT NULL, codeHash TEXT NOT NULL,"
    " expiresAt BIGINT NOT NULL, revoked BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS microblog_posts (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    " uid BIGINT NOT NULL, clientId TEXT NOT NULL, text TEXT NOT NULL, createdAt BIGINT NOT NULL)",
};

// The keys the handlers look rows up by: the same on both engines.
const std::vector<std::string> kIndexes = {
    "CREATE INDEX IF NOT EXISTS point_cards_member ON point_cards (memberId, lastUpdatedTime)",
    "CREATE INDEX IF NOT EXISTS member_coupons_member ON member_coupons (memberId, lastUpdatedTime)",
    "CREATE INDEX IF NOT EXISTS point_card_logs_member ON point_card_logs (memberId)",
    "CREATE INDEX IF NOT EXISTS member_coupon_logs_member ON member_coupon_logs (memberId)",
    "CREATE INDEX IF NOT EXISTS member_coupon_logs_coupon ON member_coupon_logs (couponKey, applied)",
    "CREATE INDEX IF NOT EXISTS reservations_member ON reservations (requestMember, appointmentTime)",
    "CREATE INDEX IF NOT EXISTS reservations_store ON reservations (storeID, appointmentTime)",
    "CREATE INDEX IF NOT EXISTS comments_store ON comments (storeID, recordTime)",
    "CREATE INDEX IF NOT EXISTS events_type ON events (eventType, eventId)",
    "CREATE INDEX IF NOT EXISTS microblog_tokens_code ON microblog_tokens (codeHash)",
};

// Makes one step of an engine's tables followed by the shared indexes. The tables must come first
// because each index names a table that has to exist when it runs. The table list is copied, so
// neither constant is changed.
std::vector<std::string> tablesThenIndexes(const std::vector<std::string> &tables)
{
    std::vector<std::string> statements = tables;
    // With 23 SQLite tables and 10 indexes this gives 33 statements. PostgreSQL has its extension
    // statement as well, which gives 34.
    statements.insert(statements.end(), kIndexes.begin(), kIndexes.end());
    return statements;
}

// Namespace-scope constants of one translation unit are initialised in order of definition, so
// kSqliteTables, kPostgresTables and kIndexes above are already built when these two run.
const std::vector<std::string> kSqliteFirst = tablesThenIndexes(kSqliteTables);
// On PostgreSQL, the extension statement leads the step because the account tables declare CITEXT
// columns. BIGINT GENERATED BY DEFAULT AS IDENTITY lets an insert that names the id keep it, while
// one that leaves the id out takes the next number. COLLATE "C" on the card and coupon keys also
// applies to their uniqueness and to the indexes built on those columns.
const std::vector<std::string> kPostgresFirst = tablesThenIndexes(kPostgresTables);

// Counting an event's coupons against its issue limit.
const std::vector<std::string> kCouponsByEvent = {
    "CREATE INDEX IF NOT EXISTS member_coupons_event ON member_coupons (eventId)",
};

} // namespace

// Returns one engine's steps in order, each a list of statements. Both engines have two steps, and
// the second is the same index statement on both because its syntax is common to them. The two
// lists are function-local statics, built on the first call under C++11's thread-safe
// initialisation. They therefore copy constants that are already initialised, and the returned
// reference stays valid for the life of the program.
const std::vector<std::vector<std::string>> &schemaSteps(Database::Engine engine)
{
    // Each static holds its own copies of the step vectors, so the outer lists do not refer back
    // to the namespace constants.
    static const std::vector<std::vector<std::string>> sqlite{kSqliteFirst, kCouponsByEvent};
    static const std::vector<std::vector<std::string>> postgres{kPostgresFirst, kCouponsByEvent};
    // Any engine value other than Sqlite gets the PostgreSQL steps.
    return engine == Database::Engine::Sqlite ? sqlite : postgres;
}
