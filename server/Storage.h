#pragma once

#include "Database.h"

#include <atomic>

// What Database asks of an engine. Each call works on the calling thread's
// connection (SQLite: the one shared connection, under lock()).
class Storage
{
public:
    struct Error
    {
        std::string message;
        Database::Failure::Kind kind = Database::Failure::Kind::Other;
    };
    // One result row: either as values, or only its first column as text.
    struct Sink
    {
        std::function<void(Database::Row &&)> row;
        std::function<void(std::string &&)> text;
    };

    virtual ~Storage() = default;
    virtual Database::Engine engine() const = 0;
    virtual bool exec(const std::string &sql, const std::vector<Database::Param> &params, const Sink &sink,
                      Error &error) = 0;
    virtual int changes() = 0;
    virtual std::unique_lock<std::recursive_mutex> lock() = 0;
    // Transactions of the calling thread's connection; depth() counts the
    // nested Database::Transaction scopes, only the outermost begins and ends.
    virtual int &depth() = 0;
    virtual bool begin(Error &error) = 0;
    virtual bool commit(Error &error) = 0;
    virtual void rollback() = 0;

    std::atomic<bool> failWrites{false};
};

std::unique_ptr<Storage> openSqliteStorage(const std::string &path, std::string &error);
std::unique_ptr<Storage> openPostgresStorage(const std::string &address, std::string &error);
// The schema steps of each engine, oldest first; step N brings version N.
const std::vector<std::vector<std::string>> &schemaSteps(Database::Engine engine);
