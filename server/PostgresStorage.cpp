// PostgreSQL through libpq: one connection per thread that uses it (the
// request workers are long-lived), made on first use and made again after
// the server went away (a fail-over), statements prepared once per
// connection. Nothing is locked in this process: every guarantee that
// several instances share comes from the database (see server/README.md).
#include "Storage.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

namespace {

// Type numbers of pg_type for what the services read and bind.
constexpr Oid kBool = 16;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

struct ResultDeleter
{
    void operator()(PGresult *result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

Database::Failure::Kind kindOf(const PGresult *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!state)
        return Database::Failure::Kind::Other;
    const std::string code(state);
    if (code == "40001" || code == "40P01")
        return Database::Failure::Kind::Conflict;
    if (code == "53100")
        return Database::Failure::Kind::Full;
    if (code.rfind("23", 0) == 0)
        return Database::Failure::Kind::Constraint;
    if (code.rfind("22", 0) == 0)
        return Database::Failure::Kind::BadValue;
    return Database::Failure::Kind::Other;
}

std::string messageOf(PGconn *conn, const PGresult *result)
{
    std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? std::string("PostgreSQL connection failed") : message;
}

// "?" placeholders become "$1", "$2", ... (not inside quoted texts).
std::string numbered(const std::string &sql)
{
    std::string out;
    out.reserve(sql.size() + 16);
    bool quoted = false;
    int next = 0;
    for (const char c : sql) {
        if (c == '\'')
            quoted = !quoted;
        if (c == '?' && !quoted)
            out += '$' + std::to_string(++next);
        else
            out += c;
    }
    return out;
}

bool writes(const std::string &sql)
{
    const auto start = sql.find_first_not_of(" \t\n");
    return start == std::string::npos || strncasecmp(sql.c_str() + start, "SELECT", 6) != 0;
}

nlohmann::json valueOf(const PGresult *result, int row, int column)
{
    if (PQgetisnull(result, row, column))
        return nullptr;
    const char *text = PQgetvalue(result, row, column);
    const auto length = static_cast<std::size_t>(PQgetlength(result, row, column));
    switch (PQftype(result, column)) {
    case kInt8:
    case kInt4:
    case kInt2:
    case kOid: {
        std::int64_t value = 0;
        std::from_chars(text, text + length, value);
        return value;
    }
    case kFloat8:
    case kFloat4:
    case kNumeric:
        return std::strtod(text, nullptr);
    case kBool:
        return std::int64_t(text[0] == 't' ? 1 : 0);
    default:
        return std::string(text, length);
    }
}

struct Connection
{
    PGconn *conn = nullptr;
    std::unordered_map<std::string, std::string> statements; // SQL and parameter types -> prepared name
    int depth = 0;
    int changes = 0;
    ~Connection()
    {
        if (conn)
            PQfinish(conn);
    }
};

class PostgresStorage final : public Storage
{
public:
    explicit PostgresStorage(std::string address) : m_address(std::move(address)) {}

    Database::Engine engine() const override { return Database::Engine::Postgres; }
    std::unique_lock<std::recursive_mutex> lock() override { return {}; }
    int &depth() override { return current().depth; }
    int changes() override { return current().changes; }

    // The first connection shows a wrong address or a server that is down
    // at start, not at the first request.
    bool check(std::string &error)
    {
        Error failure;
        if (!usable(current(), failure)) {
            error = failure.message;
            return false;
        }
        return true;
    }

    bool exec(const std::string &sql, const std::vector<Database::Param> &params, const Sink &sink,
              Error &error) override
    {
        Connection &c = current();
        if (!usable(c, error))
            return false;
        // A transaction left open by a failure outside any Transaction would
        // swallow every later write: end it before going on.
        if (c.depth == 0 && PQtransactionStatus(c.conn) != PQTRANS_IDLE)
            command(c, "ROLLBACK", error);
        if (failWrites && writes(sql)) {
            error = {"database or disk is full", Database::Failure::Kind::Full};
            return false;
        }
        std::vector<Oid> types;
        std::vector<std::string> texts(params.size());
        std::vector<const char *> values(params.size(), nullptr);
        std::string key = sql;
        key += '\x1f';
        types.reserve(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Database::Param &p = params[i];
            if (const auto *number = std::get_if<std::int64_t>(&p)) {
                types.push_back(kInt8);
                texts[i] = std::to_string(*number);
            } else if (const auto *real = std::get_if<double>(&p)) {
                types.push_back(kFloat8);
                char buffer[64];
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, *real).ptr;
                texts[i].assign(buffer, end);
            } else if (const auto *text = std::get_if<std::string>(&p)) {
                // libpq takes texts up to their first NUL: the rest would be lost unseen.
                if (text->find('\0') != std::string::npos) {
                    error = {"a text with a NUL character", Database::Failure::Kind::BadValue};
                    return false;
                }
                types.push_back(0); // the column's type
                texts[i] = *text;
            } else {
                types.push_back(0);
            }
            key += std::to_string(types.back()) + ',';
            if (!std::holds_alternative<std::nullptr_t>(p))
                values[i] = texts[i].c_str();
        }
        auto found = c.statements.find(key);
        if (found == c.statements.end()) {
            const std::string name = "s" + std::to_string(c.statements.size() + 1);
            Result prepared(PQprepare(c.conn, name.c_str(), numbered(sql).c_str(), static_cast<int>(types.size()),
                                      types.data()));
            if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
                error = {messageOf(c.conn, prepared.get()) + " in " + sql, kindOf(prepared.get())};
                if (c.depth > 0 || !writes(sql))
                    lost(c, error);
                return false;
            }
            found = c.statements.emplace(key, name).first;
        }
        Result result(PQexecPrepared(c.conn, found->second.c_str(), static_cast<int>(values.size()), values.data(),
                                     nullptr, nullptr, 0));
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            error = {messageOf(c.conn, result.get()), kindOf(result.get())};
            if (c.depth > 0 || !writes(sql)) // a lone write may have taken before the cut
                lost(c, error);
            return false;
        }
        c.changes = std::atoi(PQcmdTuples(result.get()));
        const int rowCount = PQntuples(result.get());
        const int columns = PQnfields(result.get());
        for (int r = 0; r < rowCount; ++r) {
            if (sink.text) {
                sink.text(std::string(PQgetvalue(result.get(), r, 0),
                                      static_cast<std::size_t>(PQgetlength(result.get(), r, 0))));
            } else if (sink.row) {
                Database::Row row;
                row.reserve(static_cast<std::size_t>(columns));
                for (int column = 0; column < columns; ++column)
                    row.push_back(valueOf(result.get(), r, column));
                sink.row(std::move(row));
            }
        }
        return true;
    }

    bool begin(Error &error) override
    {
        // As SQLite's BEGIN IMMEDIATE: a transaction is taken to write.
        if (failWrites) {
            error = {"database or disk is full", Database::Failure::Kind::Full};
            return false;
        }
        Connection &c = current();
        if (usable(c, error) && command(c, "BEGIN", error))
            return true;
        lost(c, error);
        return false;
    }

    bool commit(Error &error) override
    {
        Connection &c = current();
        // COMMIT of a transaction a failed statement spoiled answers ROLLBACK
        // without an error: it must not pass for a commit.
        if (PQtransactionStatus(c.conn) != PQTRANS_INTRANS) {
            error = {"the transaction was aborted", Database::Failure::Kind::Other};
            return false;
        }
        return command(c, "COMMIT", error);
    }

    void rollback() override
    {
        Connection &c = current();
        Error ignored;
        if (c.conn && PQstatus(c.conn) == CONNECTION_OK && PQtransactionStatus(c.conn) != PQTRANS_IDLE)
            command(c, "ROLLBACK", ignored);
    }

private:
    Connection &current()
    {
        std::lock_guard guard(m_mutex);
        auto &slot = m_connections[std::this_thread::get_id()];
        if (!slot)
            slot = std::make_unique<Connection>();
        return *slot;
    }

    // Connects, or connects again after the server went away; not inside a
    // transaction, whose work died with the old connection.
    bool usable(Connection &c, Error &error)
    {
        if (c.conn && PQstatus(c.conn) == CONNECTION_OK)
            return true;
        if (c.depth > 0) {
            error = {"the database connection was lost in a transaction", Database::Failure::Kind::Other};
            return false;
        }
        c.statements.clear();
        if (c.conn)
            PQreset(c.conn);
        else
            c.conn = PQconnectdb(m_address.c_str());
        if (!c.conn || PQstatus(c.conn) != CONNECTION_OK) {
            error = {messageOf(c.conn, nullptr), Database::Failure::Kind::Other};
            return false;
        }
        PQsetNoticeProcessor(c.conn, [](void *, const char *) {}, nullptr);
        return true;
    }

    // A statement cut by a lost connection (the server restarted, a
    // fail-over) did nothing: its transaction died with the connection, so
    // the request may run again whole on a new one. A lost COMMIT is not
    // marked so: whether it took is unknown.
    static void lost(const Connection &c, Error &error)
    {
        if (PQstatus(c.conn) == CONNECTION_BAD)
            error.kind = Database::Failure::Kind::Conflict;
    }

    static bool command(Connection &c, const char *sql, Error &error)
    {
        Result result(PQexec(c.conn, sql));
        if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
            error = {messageOf(c.conn, result.get()), kindOf(result.get())};
            return false;
        }
        return true;
    }

    const std::string m_address;
    std::mutex m_mutex;
    std::unordered_map<std::thread::id, std::unique_ptr<Connection>> m_connections;
};

} // namespace

std::unique_ptr<Storage> openPostgresStorage(const std::string &address, std::string &error)
{
    auto storage = std::make_unique<PostgresStorage>(address);
    if (!storage->check(error))
        return nullptr;
    return storage;
}
