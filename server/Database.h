#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection shared by both services; every use holds the lock,
// so the request threads of the two servers never meet inside SQLite.
// Statements are prepared once and kept.
class Database
{
public:
    using Param = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
    using Row = std::vector<nlohmann::json>;

    // A statement that failed (run() throws it): the storage did not do what
    // was asked, so the request must not be answered as done.
    struct Failure : std::runtime_error
    {
        Failure(const std::string &message, int errorCode) : std::runtime_error(message), code(errorCode) {}
        int code;
        // A UNIQUE, NOT NULL or foreign key rule refused the row.
        bool constraint() const;
    };

    // A transaction that rolls back unless commit() was reached: leaving its
    // scope by an exception, or by any return, undoes the work. Holds the lock.
    class Transaction
    {
    public:
        explicit Transaction(Database &db);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        // Throws Failure when the commit does not take (the work is rolled back).
        void commit();

    private:
        Database &m_db;
        std::unique_lock<std::recursive_mutex> m_lock;
        bool m_open = false;
    };

    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool open(const std::string &path, std::string &error);
    bool createSchema();
    bool isEmpty();

    // Runs one statement; rows, when given, receive the result rows
    // (integers, reals, texts or null). False on failure (lastError()).
    bool exec(const std::string &sql, const std::vector<Param> &params = {},
              std::vector<Row> *rows = nullptr);
    // The same, but a failure throws Failure.
    void run(const std::string &sql, const std::vector<Param> &params = {},
             std::vector<Row> *rows = nullptr);
    // The first column of the result rows as texts, without JSON values
    // in between (stored documents are answered as they are).
    void runTexts(const std::string &sql, const std::vector<Param> &params, std::vector<std::string> &texts);
    std::int64_t lastInsertId() const;
    int changes() const;

    // Runs work inside a transaction; rolls back when it returns false or throws.
    bool transaction(const std::function<bool()> &work);

    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_mutex); }
    const std::string &lastError() const { return m_lastError; }

    // For tests: every statement that writes fails as on a full disk.
    void setFailWrites(bool on) { m_failWrites = on; }

private:
    sqlite3_stmt *prepared(const std::string &sql);
    bool bindAndStep(sqlite3_stmt *stmt, const std::vector<Param> &params,
                     const std::function<void(sqlite3_stmt *)> &onRow);
    void fail(const std::string &message, int code);

    sqlite3 *m_db = nullptr;
    std::recursive_mutex m_mutex;
    std::unordered_map<std::string, sqlite3_stmt *> m_statements;
    int m_transactionDepth = 0;
    std::string m_lastError;
    int m_lastErrorCode = 0;
    std::atomic<bool> m_failWrites{false};
};
