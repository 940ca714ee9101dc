#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

class Storage;

// The services' database: SQLite in the data folder (one connection shared
// by both services behind one lock, the embedded default) or PostgreSQL
// (one connection per request thread, no process lock: the limits are held
// by the database itself, see server/README.md). Statements are prepared
// once per connection and kept.
class Database
{
public:
    enum class Engine { Sqlite, Postgres };
    using Param = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
    using Row = std::vector<nlohmann::json>;

    // A statement that failed (run() throws it): the storage did not do what
    // was asked, so the request must not be answered as done.
    struct Failure : std::runtime_error
    {
        enum class Kind {
            Other,
            Constraint, // a UNIQUE, NOT NULL or foreign key rule refused the row
            Full,       // no room left
            Conflict,   // another transaction won (serialization failure, deadlock): run it again
            BadValue,   // a value the storage cannot hold (a text that is not UTF-8)
        };
        Failure(const std::string &message, Kind failureKind) : std::runtime_error(message), kind(failureKind) {}
        Kind kind;
        bool constraint() const { return kind == Kind::Constraint; }
        bool retryable() const { return kind == Kind::Conflict; }
    };

    // A transaction that rolls back unless commit() was reached: leaving its
    // scope by an exception, or by any return, undoes the work. On SQLite it
    // holds the lock.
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

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // An SQLite file, or a postgresql:// (postgres://) connection address.
    bool open(const std::string &where, std::string &error);
    // Brings the schema to this build's version (numbered steps, each in
    // one transaction, recorded in schema_version).
    bool migrate();
    bool isEmpty();
    Engine engine() const;
    static bool isPostgresAddress(const std::string &where);
    // " FOR UPDATE" on PostgreSQL, to end a SELECT of rows the transaction
    // decides on and changes (other instances wait for its end); empty on
    // SQLite, whose transactions hold the one connection.
    const char *forUpdate() const { return engine() == Engine::Postgres ? " FOR UPDATE" : ""; }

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
    // Rows the last statement of this thread's connection changed.
    int changes();

    // Runs work inside a transaction; rolls back when it returns false or throws.
    bool transaction(const std::function<bool()> &work);

    // Holds the SQLite connection for statements that belong together; on
    // PostgreSQL each thread has its own connection and nothing is held.
    std::unique_lock<std::recursive_mutex> lock();
    // The last failure of this thread.
    const std::string &lastError() const;

    // For tests: every statement that writes fails as on a full disk.
    void setFailWrites(bool on);

private:
    friend class Transaction;
    std::unique_ptr<Storage> m_storage;
};
