/*
 * Copies an SQLite database table by table into a PostgreSQL one, and provides the startup lock
 * that instances take around schema work. migrateToPostgres opens both sides and takes a
 * StartupTurn on the target. It then migrates both schemas, lists the source tables with tablesOf
 * and refuses a target that already holds rows. Every table is copied inside one Transaction,
 * identity sequences are moved past the copied rows, and after the commit countOf compares both
 * sides. Any Database::Failure ends in the catch with the Transaction uncommitted.
 */
#include "Migration.h"

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

// Any number: the one lock every instance of the services asks for at start.
constexpr std::int64_t kStartupLockKey = 7426001;

// One source table: its name and its column names in cid order, which the copy uses both to select
// and to insert, so the two lists line up position by position.
struct Table
{
    std::string name;
    std::vector<std::string> columns;
};

bool tablesOf(Database &sqlite, std::vector<Table> &tables)
{
    std::vector<Database::Row> rows;
    // In the order they were made, so a referenced table comes first.
    if (!sqlite.exec("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"
                     " AND name <> 'schema_version' ORDER BY rowid",
                     {}, &rows))
        return false;
    for (const auto &row : rows) {
        Table table{row[0].get<std::string>(), {}};
        std::vector<Database::Row> columns;
        if (!sqlite.exec("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table.name}, &columns))
            return false;
        for (const auto &column : columns)
            table.columns.push_back(column[0].get<std::string>());
        tables.push_back(std::move(table));
    }
    return true;
}

std::int64_t countOf(Database &db, const std::string &table)
{
    std::vector<Database::Row> rows;
    db.run("SELECT COUNT(*) FROM " + table, {}, &rows);
    return rows.at(0)[0].get<std::int64_t>();
}

// Turns a value read from SQLite back into a bind parameter. Integers are tested before is_number,
// which is also true for them, so 7 stays an int64 and 7.5 becomes a double; anything else, null
// included, binds as NULL.
Database::Param paramOf(const nlohmann::json &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return value.get<std::string>();
    return nullptr;
}

std::string joined(const std::vector<std::string> &parts, const std::string &between)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? between : std::string()) + parts[i];
    return out;
}

} // namespace

StartupTurn::StartupTurn(Database &db) : m_db(db)
{
    if (m_db.engine() == Database::Engine::Postgres) {
        m_db.run("SELECT pg_advisory_lock(?)", {kStartupLockKey});
        // pg_advisory_lock waits until the key is free, and m_held is set only once it is granted.
        // If run throws, the constructor never finishes, so no destructor unlocks what was never
        // taken.
        m_held = true;
    }
}

StartupTurn::~StartupTurn()
{
    if (m_held)
        m_db.exec("SELECT pg_advisory_unlock(?)", {kStartupLockKey});
}

bool migrateToPostgres(const std::string &sqliteFile, const std::string &address, std::ostream &out,
                       std::ostream &err)
{
    if (!std::filesystem::exists(sqliteFile)) {
        err << "no database at " << sqliteFile << '\n';
        return false;
    }
    Database source;
    Database target;
    std::string error;
    if (!source.open(sqliteFile, error) || !target.open(address, error)) {
        err << "cannot open: " << error << '\n';
        return false;
    }
    try {
        // Held over migrate and the whole copy, so an instance starting against the same target
        // waits rather than migrating or seeding it at the same time.
        StartupTurn turn(target);
        if (!source.migrate() || !target.migrate()) {
            err << "cannot bring the schemas up to date: " << source.lastError() << target.lastError() << '\n';
            return false;
        }
        std::vector<Table> tables;
        if (!tablesOf(source, tables)) {
            err << "cannot list the tables: " << source.lastError() << '\n';
            return false;
        }
        // Runs after migrate, so every listed table exists on the target; a single row in any of
        // them stops the copy before any insert.
        for (const Table &table : tables)
            if (countOf(target, table.name) != 0) {
                err << "the target database is not empty (" << table.name << " holds rows): nothing copied\n";
                return false;
            }
        // Every insert and sequence change goes into this one transaction, and a throw before
        // commit leaves it uncommitted, which the catch reports as nothing kept.
        Database::Transaction transaction(target);
        for (const Table &table : tables) {
            const std::string columns = joined(table.columns, ", ");
            const std::string insert = "INSERT INTO " + table.name + " (" + columns + ") VALUES ("
                + joined(std::vector<std::string>(table.columns.size(), "?"), ", ") + ")";
            // Read in slices by rowid, so a large table never sits in memory whole.
            std::int64_t after = std::numeric_limits<std::int64_t>::min();
            // after starts below any rowid, so the first slice begins at the smallest one. With
            // 2500 rows the slices hold 1000, 1000 and 500; the fourth read comes back empty and
            // ends the loop.
            for (;;) {
                std::vector<Database::Row> rows;
                source.run("SELECT rowid, " + columns + " FROM " + table.name + " WHERE rowid > ? ORDER BY rowid LIMIT 1000",
                           {after}, &rows);
                if (rows.empty())
                    break;
                for (const auto &row : rows) {
                    std::vector<Database::Param> params;
                    // Starts at 1 because column 0 of each row is the rowid used for slicing, not
                    // a column of the table.
                    for (std::size_t i = 1; i < row.size(); ++i)
                        params.push_back(paramOf(row[i]));
                    target.run(insert, params);
                }
                after = rows.back()[0].get<std::int64_t>();
            }
        }
        // Numbered rows made later continue after the copied ones.
        std::vector<Database::Row> identities;
        target.run("SELECT table_name, column_name FROM information_schema.columns"
                   " WHERE table_schema = current_schema() AND is_identity = 'YES'",
                   {}, &identities);
        for (const auto &row : identities) {
            const std::string table = row[0].get<std::string>();
            const std::string column = row[1].get<std::string>();
            // With is_called false, the next value handed out is exactly the one given: a largest
            // id of 41 sets 42, and an empty table sets 1.
            target.run("SELECT setval(pg_get_serial_sequence(?, ?), (SELECT COALESCE(MAX(" + column + "), 0) + 1 FROM "
                           + table + "), false)",
                       {table, column});
        }
        transaction.commit();
        // Counted after the commit on both sides, so the report shows what the target kept; any
        // table whose counts differ makes the result false.
        bool same = true;
        for (const Table &table : tables) {
            const std::int64_t from = countOf(source, table.name);
            const std::int64_t to = countOf(target, table.name);
            out << table.name << ": " << from << " rows, " << to << " copied\n";
            same = same && from == to;
        }
        if (!same)
            err << "the row counts differ\n";
        return same;
    } catch (const Database::Failure &failure) {
        err << "copy failed, nothing kept: " << failure.what() << '\n';
        return false;
    }
}
