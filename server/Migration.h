#pragma once

#include "Database.h"

#include <ostream>

// Held while an instance brings the schema up to date and seeds: on
// PostgreSQL a session advisory lock, so instances starting together take
// turns; nothing on SQLite (one process owns the file).
class StartupTurn
{
public:
    explicit StartupTurn(Database &db);
    ~StartupTurn();
    StartupTurn(const StartupTurn &) = delete;
    StartupTurn &operator=(const StartupTurn &) = delete;

private:
    Database &m_db;
    bool m_held = false;
};

// Copies every table of an SQLite database into an empty PostgreSQL
// database (brought to the same schema version first), in one transaction,
// then compares the row counts of each table. Reports on out, problems on
// err; false when nothing or not everything was copied.
bool migrateToPostgres(const std::string &sqliteFile, const std::string &address, std::ostream &out,
                       std::ostream &err);
