// The embedded engine: one SQLite connection shared by both services; every
// use holds the lock, so the request threads never meet inside SQLite.
#include "Storage.h"

#include <sqlite3.h>

#include <iostream>
#include <unordered_map>

namespace {

// Masks an extended result code down to its primary code, e.g. SQLITE_CONSTRAINT_UNIQUE (2067) &
// 0xff = 19, SQLITE_CONSTRAINT. This is needed because open turns extended codes on.
Database::Failure::Kind kindOf(int code)
{
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        return Database::Failure::Kind::Constraint;
    case SQLITE_FULL:
        return Database::Failure::Kind::Full;
    default:
        return Database::Failure::Kind::Other;
    }
}

class SqliteStorage final : public Storage
{
public:
    // Cached statements are finalized before the close, since SQLite refuses to close a connection
    // that still has unfinalized statements.
    ~SqliteStorage() override
    {
        for (auto &[sql, stmt] : m_statements)
            sqlite3_finalize(stmt);
        if (m_db)
            sqlite3_close(m_db);
    }

    bool open(const std::string &path, std::string &error)
    {
        // SQLite can allocate a handle even when the open fails, so its message is used when
        // present. m_db stays set and the destructor closes it.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            error = m_db ? sqlite3_errmsg(m_db) : "cannot open database";
            return false;
        }
        // A locked database is retried for up to 2000 ms before a call fails as busy.
        sqlite3_busy_timeout(m_db, 2000);
        sqlite3_extended_result_codes(m_db, 1);
        // A file that is not a database shows here, not at the first request.
        // WAL with NORMAL synchronisation: a commit is durable against a crash
        // of this process (kill -9), and the file stays consistent on power loss.
        Error failure;
        for (const char *pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"})
            if (!exec(pragma, {}, {}, failure)) {
                error = failure.message;
                return false;
            }
        return true;
    }

    Database::Engine engine() const override { return Database::Engine::Sqlite; }
    // The mutex is recursive, so a thread already holding it can take it again, as exec does on
    // each call.
    std::unique_lock<std::recursive_mutex> lock() override { return std::unique_lock(m_mutex); }
    int &depth() override { return m_depth; }
    // Counts rows changed by the latest statement on the shared connection, so it only means
    // something while the caller still holds the lock.
    int changes() override { return sqlite3_changes(m_db); }

    bool exec(const std::string &sql, const std::vector<Database::Param> &params, const Sink &sink,
              Error &error) override
    {
        auto guard = lock();
        sqlite3_stmt *stmt = prepared(sql, error);
        return stmt && bindAndStep(stmt, params, sink, error);
    }

    // IMMEDIATE takes the write lock at BEGIN, so later writes in the transaction cannot fail with
    // busy when the lock is upgraded.
    bool begin(Error &error) override { return exec("BEGIN IMMEDIATE", {}, {}, error); }

    bool commit(Error &error) override
    {
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        error = {sqlite3_errmsg(m_db), kindOf(sqlite3_extended_errcode(m_db))};
        return false;
    }

    void rollback() override
    {
        // Rolls back only while a transaction is open (autocommit off); a failed rollback is only
        // logged.
        if (!sqlite3_get_autocommit(m_db) && sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
            std::cerr << "sql: rollback failed: " << sqlite3_errmsg(m_db) << '\n';
    }

private:
    // Statements are cached by their exact SQL text and kept until destruction. A prepare failure
    // returns null with the SQL appended to the message.
    sqlite3_stmt *prepared(const std::string &sql, Error &error)
    {
        const auto it = m_statements.find(sql);
        if (it != m_statements.end())
            return it->second;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            error = {std::string(sqlite3_errmsg(m_db)) + " in " + sql, kindOf(sqlite3_extended_errcode(m_db))};
            sqlite3_finalize(stmt);
            return nullptr;
        }
        m_statements.emplace(sql, stmt);
        return stmt;
    }

    // Text and blob columns both fall to the default case. They are copied using their byte
    // length, so embedded NUL bytes are kept.
    static Database::Row rowOf(sqlite3_stmt *s)
    {
        Database::Row row;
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
        return row;
    }

    bool bindAndStep(sqlite3_stmt *stmt, const std::vector<Database::Param> &params, const Sink &sink, Error &error)
    {
        // A transaction left open by a failure outside any Transaction would
        // swallow every later write: end it before going on.
        if (m_depth == 0 && !sqlite3_get_autocommit(m_db)) {
            std::cerr << "sql: a transaction was left open; rolled back\n";
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        // With failWrites set, any statement that could write fails as Full before binding or
        // running; read-only statements still run.
        if (failWrites && !sqlite3_stmt_readonly(stmt)) {
            error = {"database or disk is full", Database::Failure::Kind::Full};
            return false;
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite parameter indexes start at 1.
            const int index = static_cast<int>(i) + 1;
            const Database::Param &p = params[i];
            if (std::holds_alternative<std::int64_t>(p))
                sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(p));
            else if (std::holds_alternative<double>(p))
                sqlite3_bind_double(stmt, index, std::get<double>(p));
            else if (std::holds_alternative<std::string>(p)) {
                const std::string &s = std::get<std::string>(p);
                // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not
                // outlive the call.
                sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            } else
                sqlite3_bind_null(stmt, index);
        }
        int rc = SQLITE_ROW;
        // If a sink throws, the cached statement is reset and unbound before rethrowing, so its
        // next use starts clean.
        try {
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                // The text sink wins and gets only column 0. Otherwise the row sink gets whole
                // rows; with neither set, rows are stepped and dropped.
                if (sink.text) {
                    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
                    sink.text(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0))));
                } else if (sink.row) {
                    sink.row(rowOf(stmt));
                }
            }
        } catch (...) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            throw;
        }
        // Only SQLITE_DONE counts as success; busy, constraint and other codes become the error.
        const bool ok = rc == SQLITE_DONE;
        if (!ok)
            error = {sqlite3_errmsg(m_db), kindOf(sqlite3_extended_errcode(m_db))};
        // Reset and unbind on both outcomes so the cached statement can be reused.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return ok;
    }

    sqlite3 *m_db = nullptr;
    std::recursive_mutex m_mutex;
    std::unordered_map<std::string, sqlite3_stmt *> m_statements;
    int m_depth = 0;
};

} // namespace

// On a failed open this returns null with error set. The partly opened storage is destroyed, which
// closes any handle it got.
std::unique_ptr<Storage> openSqliteStorage(const std::string &path, std::string &error)
{
    auto storage = std::make_unique<SqliteStorage>();
    if (!storage->open(path, error))
        return nullptr;
    return storage;
}
