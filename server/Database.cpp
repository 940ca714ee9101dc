/*
 * Implements Database on a Storage chosen by the address: a postgres scheme opens PostgreSQL
 * storage, and anything else opens SQLite. Statements go through exec, which reports failure by
 * its return value and records the message and kind in thread-local state. run and runTexts turn
 * the same failure into a thrown Failure. Transactions nest through a depth counter kept on the
 * Storage, and only the outermost one begins, commits or rolls back. migrate applies numbered
 * schema steps, each in its own transaction, and records each version it reaches.
 */
#include "Database.h"

#include "Storage.h"

#include <iostream>

namespace {

// Failures are kept per thread: PostgreSQL request threads run at once.
thread_local std::string t_lastError;
// Kept beside t_lastError so run can rebuild the Failure that exec only recorded.
thread_local Database::Failure::Kind t_lastKind = Database::Failure::Kind::Other;

// Each failure path calls this before it returns false or throws, so lastError always names this
// thread's latest failure; the message also goes to stderr.
void remember(const Storage::Error &error)
{
    t_lastError = error.message;
    t_lastKind = error.kind;
    std::cerr << "sql error: " << error.message << '\n';
}

} // namespace

Database::Database() = default;
Database::~Database() = default;

bool Database::isPostgresAddress(const std::string &where)
{
    // Only the scheme prefix decides; rfind at position 0 works as a starts-with test.
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

bool Database::open(const std::string &where, std::string &error)
{
    // m_storage stays null when opening fails, and the other members dereference it, so open must
    // succeed first.
    m_storage = isPostgresAddress(where) ? openPostgresStorage(where, error) : openSqliteStorage(where, error);
    return m_storage != nullptr;
}

Database::Engine Database::engine() const
{
    return m_storage->engine();
}

std::unique_lock<std::recursive_mutex> Database::lock()
{
    return m_storage->lock();
}

const std::string &Database::lastError() const
{
    // Returns this thread's own copy, so one request thread never sees another thread's error.
    return t_lastError;
}

void Database::setFailWrites(bool on)
{
    m_storage->failWrites = on;
}

int Database::changes()
{
    return m_storage->changes();
}

bool Database::exec(const std::string &sql, const std::vector<Param> &params, std::vector<Row> *rows)
{
    Storage::Sink sink;
    // Without rows, the sink gets no row callback and result rows are dropped.
    if (rows)
        sink.row = [rows](Row &&row) { rows->push_back(std::move(row)); };
    Storage::Error error;
    if (m_storage->exec(sql, params, sink, error))
        return true;
    remember(error);
    return false;
}

void Database::run(const std::string &sql, const std::vector<Param> &params, std::vector<Row> *rows)
{
    // Rebuilds the Failure from the thread-local state that exec has just set.
    if (!exec(sql, params, rows))
        throw Failure(t_lastError, t_lastKind);
}

void Database::runTexts(const std::string &sql, const std::vector<Param> &params, std::vector<std::string> &texts)
{
    Storage::Sink sink;
    // Sets the text callback instead of row, so the first column arrives as raw text.
    sink.text = [&texts](std::string &&text) { texts.push_back(std::move(text)); };
    Storage::Error error;
    if (!m_storage->exec(sql, params, sink, error)) {
        remember(error);
        throw Failure(error.message, error.kind);
    }
}

// The lock is taken in the initializer, before depth is read, so on SQLite no other thread can
// change depth between the check and the increment. Only depth 0 begins a real transaction and
// sets m_open; nested ones only count.
Database::Transaction::Transaction(Database &db) : m_db(db), m_lock(db.lock())
{
    Storage &storage = *m_db.m_storage;
    if (storage.depth() == 0) {
        Storage::Error error;
        if (!storage.begin(error)) {
            remember(error);
            throw Failure(error.message, error.kind);
        }
        m_open = true;
    }
    // Reached only after begin succeeded. If begin throws, the destructor never runs, and depth is
    // left as it was.
    ++storage.depth();
}

Database::Transaction::~Transaction()
{
    Storage &storage = *m_db.m_storage;
    --storage.depth();
    // Rolls back only the outermost transaction, and only while commit has not cleared m_open.
    // Nested ones leave the outcome to the outer one.
    if (m_open)
        storage.rollback();
}

void Database::Transaction::commit()
{
    if (!m_open)
        return; // inside an outer transaction: it commits
    Storage::Error error;
    if (!m_db.m_storage->commit(error)) {
        remember(error);
        throw Failure("commit failed: " + error.message, error.kind); // the destructor rolls back
    }
    // Clearing the flag keeps the destructor from rolling back committed work.
    m_open = false;
}

// A false return skips commit and lets the destructor roll back. A Failure from work or from
// commit propagates after the same rollback.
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
    // A failed query or a missing row both count as empty.
    if (!exec("SELECT COUNT(*) FROM group_info", {}, &rows) || rows.empty())
        return true;
    return rows[0][0].get<std::int64_t>() == 0;
}

bool Database::migrate()
{
    auto guard = lock();
    if (!exec(engine() == Engine::Sqlite ? "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"
                                         : "CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)"))
        return false;
    std::vector<Row> rows;
    if (!exec("SELECT COALESCE(MAX(version), 0) FROM schema_version", {}, &rows) || rows.empty())
        return false;
    // A result that is not an integer, such as a JSON null, counts as version 0.
    const std::int64_t current = rows[0][0].is_number_integer() ? rows[0][0].get<std::int64_t>() : 0;
    const auto &steps = schemaSteps(engine());
    // Stops when the stored version is past this build's steps, for example version 7 when 5 steps
    // are known. The message is left in lastError.
    if (current > static_cast<std::int64_t>(steps.size())) {
        remember({"the database's schema (version " + std::to_string(current)
                      + ") is newer than this build's (" + std::to_string(steps.size()) + ")",
                  Failure::Kind::Other});
        return false;
    }
    // Steps are indexed from 0 and versions from 1. At version 2, steps 0 and 1 are done, so the
    // loop starts at step 2 and records version 3.
    for (std::size_t step = static_cast<std::size_t>(current); step < steps.size(); ++step) {
        try {
            const bool ok = transaction([&] {
                for (const std::string &sql : steps[step])
                    if (!exec(sql))
                        return false;
                return exec("INSERT INTO schema_version (version) VALUES (?)", {std::int64_t(step + 1)});
            });
            if (!ok)
                return false;
        } catch (const Failure &) {
            // A Failure from a commit is caught so migrate reports false. Steps committed earlier
            // stay applied.
            return false;
        }
    }
    if (engine() == Engine::Postgres)
        return true;
    // SQLite folders of builds before the numbered steps: their card logs
    // were counted when they came.
    std::vector<Row> columns;
    if (!exec("SELECT 1 FROM pragma_table_info('point_card_logs') WHERE name = 'applied'", {}, &columns))
        return false;
    // Adding the column gives every existing log the default 1.
    return !columns.empty() || exec("ALTER TABLE point_card_logs ADD COLUMN applied INTEGER NOT NULL DEFAULT 1");
}
