#include "Database.h"

#include <sqlite3.h>

#include <iostream>

Database::~Database()
{
    for (auto &[sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    if (m_db)
        sqlite3_close(m_db);
}

bool Database::Failure::constraint() const
{
    return (code & 0xff) == SQLITE_CONSTRAINT;
}

bool Database::open(const std::string &path, std::string &error)
{
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        error = m_db ? sqlite3_errmsg(m_db) : "cannot open database";
        return false;
    }
    sqlite3_busy_timeout(m_db, 2000);
    sqlite3_extended_result_codes(m_db, 1);
    // A file that is not a database shows here, not at the first request.
    // WAL with NORMAL synchronisation: a commit is durable against a crash
    // of this process (kill -9), and the file stays consistent on power loss.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL")
        || !exec("PRAGMA foreign_keys=ON")) {
        error = m_lastError;
        return false;
    }
    return true;
}

void Database::fail(const std::string &message, int code)
{
    m_lastError = message;
    m_lastErrorCode = code;
    std::cerr << "sql error: " << message << '\n';
}

sqlite3_stmt *Database::prepared(const std::string &sql)
{
    const auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        fail(std::string(sqlite3_errmsg(m_db)) + " in " + sql, sqlite3_extended_errcode(m_db));
        sqlite3_finalize(stmt);
        return nullptr;
    }
    m_statements.emplace(sql, stmt);
    return stmt;
}

bool Database::bindAndStep(sqlite3_stmt *stmt, const std::vector<Param> &params,
                           const std::function<void(sqlite3_stmt *)> &onRow)
{
    // A transaction left open by a failure outside any Transaction would
    // swallow every later write: end it before going on.
    if (m_transactionDepth == 0 && !sqlite3_get_autocommit(m_db)) {
        std::cerr << "sql: a transaction was left open; rolled back\n";
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (m_failWrites && !sqlite3_stmt_readonly(stmt)) {
        fail("database or disk is full", SQLITE_FULL);
        return false;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const Param &p = params[i];
        if (std::holds_alternative<std::int64_t>(p))
            sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(p));
        else if (std::holds_alternative<double>(p))
            sqlite3_bind_double(stmt, index, std::get<double>(p));
        else if (std::holds_alternative<std::string>(p)) {
            const std::string &s = std::get<std::string>(p);
            sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        } else
            sqlite3_bind_null(stmt, index);
    }
    int rc = SQLITE_ROW;
    try {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            if (onRow)
                onRow(stmt);
    } catch (...) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        throw;
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        fail(sqlite3_errmsg(m_db), sqlite3_extended_errcode(m_db));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return ok;
}

bool Database::exec(const std::string &sql, const std::vector<Param> &params, std::vector<Row> *rows)
{
    auto guard = lock();
    sqlite3_stmt *stmt = prepared(sql);
    if (!stmt)
        return false;
    if (!rows)
        return bindAndStep(stmt, params, nullptr);
    return bindAndStep(stmt, params, [rows](sqlite3_stmt *s) {
        Row row;
        const int count = sqlite3_column_count(s);
        row.reserve(static_cast<std::size_t>(count));
        for (int c = 0; c < count; ++c) {
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(s, c)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(s, c));
                break;
            case SQLITE_NULL:
                row.emplace_back(nullptr);
                break;
            default: {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, c));
                row.emplace_back(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, c))));
            }
            }
        }
        rows->push_back(std::move(row));
    });
}

void Database::run(const std::string &sql, const std::vector<Param> &params, std::vector<Row> *rows)
{
    if (!exec(sql, params, rows))
        throw Failure(m_lastError, m_lastErrorCode);
}

void Database::runTexts(const std::string &sql, const std::vector<Param> &params, std::vector<std::string> &texts)
{
    auto guard = lock();
    sqlite3_stmt *stmt = prepared(sql);
    if (!stmt || !bindAndStep(stmt, params, [&texts](sqlite3_stmt *s) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
            texts.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        }))
        throw Failure(m_lastError, m_lastErrorCode);
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

Database::Transaction::Transaction(Database &db) : m_db(db), m_lock(db.lock())
{
    if (m_db.m_transactionDepth == 0) {
        m_db.run("BEGIN IMMEDIATE");
        m_open = true;
    }
    ++m_db.m_transactionDepth;
}

Database::Transaction::~Transaction()
{
    --m_db.m_transactionDepth;
    if (m_open && !sqlite3_get_autocommit(m_db.m_db)
        && sqlite3_exec(m_db.m_db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::cerr << "sql: rollback failed: " << sqlite3_errmsg(m_db.m_db) << '\n';
}

void Database::Transaction::commit()
{
    if (!m_open)
        return; // inside an outer transaction: it commits
    if (sqlite3_exec(m_db.m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(m_db.m_db);
        const int code = sqlite3_extended_errcode(m_db.m_db);
        throw Failure("commit failed: " + message, code); // the destructor rolls back
    }
    m_open = false;
}

bool Database::transaction(const std::function<bool()> &work)
{
    Transaction transaction(*this);
    if (!work())
        return false;
    transaction.commit();
    return true;
}

bool Database::isEmpty()
{
    auto guard = lock();
    std::vector<Row> rows;
    if (!exec("SELECT COUNT(*) FROM group_info", {}, &rows) || rows.empty())
        return true;
    return rows[0][0].get<std::int64_t>() == 0;
}

bool Database::createSchema()
{
    static const char *const statements[] = {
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
        // The keys the handlers look rows up by.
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
    auto guard = lock();
    for (const char *sql : statements)
        if (!exec(sql))
            return false;
    // Folders of earlier builds: their card logs were counted when they came.
    std::vector<Row> columns;
    if (!exec("SELECT 1 FROM pragma_table_info('point_card_logs') WHERE name = 'applied'", {}, &columns))
        return false;
    if (columns.empty()
        && !exec("ALTER TABLE point_card_logs ADD COLUMN applied INTEGER NOT NULL DEFAULT 1"))
        return false;
    return true;
}
