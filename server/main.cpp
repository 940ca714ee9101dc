// loyalty-server: the loyalty and catalogue services of the demo merchant
// group, each on its own port of 127.0.0.1, and the microblog stand-in
// under /weibo/ on the catalogue port.
#include "DefaultPaths.h"
#include "Http.h"
#include "Migration.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <iostream>
#include <sys/resource.h>

namespace {

// Prints to the stream it is given, so --help goes to standard output and the help after an
// unknown option goes to standard error. The defaults shown are the paths DefaultPaths computed,
// not fixed text.
void usage(std::ostream &out, const std::string &demoDir, const std::string &tilesFile)
{
    out << "usage: loyalty-server [options]\n"
           "  --data-dir DIR        folder of the service database (created and seeded\n"
           "                        from the demo data on first start; default ./loyalty-data)\n"
           "  --database ADDRESS    postgresql://... to keep the data in PostgreSQL (several\n"
           "                        instances may share it); by default SQLite in the data folder\n"
           "  --migrate-from DIR    copy the SQLite database of the data folder DIR into the\n"
           "                        empty PostgreSQL database of --database, check the counts, exit\n"
           "  --demo-dir DIR        folder of the demo seed files and pictures\n"
           "                        (default "
        << demoDir << ")\n"
           "  --loyalty-port N      port of the loyalty service (default 18080, 0 = any free port)\n"
           "  --catalogue-port N    port of the catalogue service (default 18081, 0 = any free port)\n"
           "  --listen ADDRESS      address both services listen on (default 127.0.0.1)\n"
           "  --tiles FILE          MBTiles file of the map tiles the catalogue port serves\n"
           "                        (default "
        << tilesFile << ")\n"
           "  --admin-views         answer GET admin/* on the loyalty port (for tests and\n"
           "                        demos: these views need no key)\n"
           "  --loyalty-url URL     the loyalty service's address in its answers\n"
           "                        (default http://LISTEN:PORT/)\n"
           "  --catalogue-url URL   the catalogue service's address in its answers (likewise)\n"
           "  --request-timeout-ms N  time a request may take to arrive whole (default 10000)\n"
           "  --idle-timeout-ms N   time a kept connection may rest between requests\n"
           "                        (default 5000)\n"
           "  --write-timeout-ms N  time an answer may take to leave (default 5000)\n"
           "  --workers N           handlers running at once, per service (default 16)\n"
           "  --per-address N       requests of one client address in progress at once,\n"
           "                        per service; more are answered 503 (default 24)\n"
           "  --max-connections N   open connections per service (default 8000)\n"
           "  --test-fault NAME     for tests: make the named point fail once\n"
           "                        (sync-throws: a point card sync fails halfway;\n"
           "                        disk-full: every write fails as on a full disk)\n"
           "  --help                this text\n"
           "Prints \"listening loyalty=PORT catalogue=PORT\" once both ports are open.\n";
}

bool parsePort(const char *text, int &port)
{
    char *end = nullptr;
    // Base 10; trailing characters or a value outside 0..65535 refuse the text, and 0 stands for
    // any free port.
    const long value = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

// A number option within [low, high]; false when it is not one.
bool parseNumber(const char *text, long low, long high, long &value)
{
    char *end = nullptr;
    value = std::strtol(text, &end, 10);
    // end != text demands at least one digit and *end == '\0' nothing after it, so "12ms" is
    // refused, as is "2000" for --workers, whose range is 1..256; on failure value holds junk that
    // callers ignore.
    return end && end != text && *end == '\0' && value >= low && value <= high;
}

// Idle connections cost a descriptor each: take what the system allows.
void raiseDescriptorLimit()
{
    rlimit limit{};
    // Only the soft limit is raised, up to the hard one; a failing setrlimit leaves the limit as
    // it was and starting goes on.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Relative, so the data folder lands in the working directory unless --data-dir says
    // otherwise.
    std::string dataDir = "loyalty-data";
    const auto executable = DefaultPaths::currentExecutable();
    const std::string defaultDemoDir = DefaultPaths::demoDir(executable, LOYALTY_DEMO_DIR);
    const std::string defaultTilesFile = DefaultPaths::tilesFile(executable, LOYALTY_DEMO_TILES);
    std::string database;
    std::string migrateFrom;
    std::string demoDir = defaultDemoDir;
    int loyaltyPort = 18080;
    int cataloguePort = 18081;
    std::string listenAddress = "127.0.0.1";
    std::string tilesFile = defaultTilesFile;
    bool adminViews = false;
    std::string fault;
    Http::ConnectionLimits limits;
    std::string loyaltyBase;
    std::string catalogueBase;
    // Each numeric option's allowed range and a setter that writes the parsed value into limits.
    struct NumberOption
    {
        long low;
        long high;
        std::function<void(long)> set;
    };
    // ms and count return setters holding a reference to one field of limits; limits is declared
    // before the map and lives to the end of main, so the references stay valid.
    const auto ms = [](std::chrono::milliseconds &target) { return [&target](long v) { target = std::chrono::milliseconds(v); }; };
    const auto count = [](std::size_t &target) { return [&target](long v) { target = static_cast<std::size_t>(v); }; };
    std::map<std::string, NumberOption> numberOptions{
        {"--request-timeout-ms", {100, 600000, ms(limits.requestTimeout)}},
        {"--idle-timeout-ms", {100, 3600000, ms(limits.idleTimeout)}},
        {"--write-timeout-ms", {100, 600000, ms(limits.writeTimeout)}},
        {"--workers", {1, 256, count(limits.workers)}},
        {"--per-address", {1, 100000, count(limits.perAddress)}},
        {"--max-connections", {1, 1000000, count(limits.connections)}},
    };
    // Options taking a value match only when another argument follows, so "--data-dir" given last
    // falls through to unknown option. Exit status 2 marks a usage error, and 1 marks a failure
    // while starting.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage(std::cout, defaultDemoDir, defaultTilesFile);
            return 0;
        } else if (arg == "--data-dir" && hasValue) {
            dataDir = argv[++i];
        } else if (arg == "--database" && hasValue) {
            database = argv[++i];
            // Checked at once, so a SQLite path given here is refused before anything is opened.
            if (!Database::isPostgresAddress(database)) {
                std::cerr << "--database takes a postgresql:// address\n";
                return 2;
            }
        } else if (arg == "--migrate-from" && hasValue) {
            migrateFrom = argv[++i];
        } else if (arg == "--demo-dir" && hasValue) {
            demoDir = argv[++i];
        } else if (arg == "--loyalty-port" && hasValue) {
            if (!parsePort(argv[++i], loyaltyPort)) {
                std::cerr << "bad port " << argv[i] << '\n';
                return 2;
            }
        } else if (arg == "--catalogue-port" && hasValue) {
            if (!parsePort(argv[++i], cataloguePort)) {
                std::cerr << "bad port " << argv[i] << '\n';
                return 2;
            }
        } else if (arg == "--listen" && hasValue) {
            listenAddress = argv[++i];
        } else if (arg == "--tiles" && hasValue) {
            tilesFile = argv[++i];
        } else if (arg == "--admin-views") {
            adminViews = true;
        } else if (arg == "--test-fault" && hasValue) {
            fault = argv[++i];
            // Only the two fault names the usage text lists are accepted.
            if (fault != "sync-throws" && fault != "disk-full") {
                std::cerr << "unknown fault " << fault << '\n';
                return 2;
            }
        } else if (arg == "--loyalty-url" && hasValue) {
            loyaltyBase = argv[++i];
        } else if (arg == "--catalogue-url" && hasValue) {
            catalogueBase = argv[++i];
        } else if (const auto limit = numberOptions.find(arg); limit != numberOptions.end() && hasValue) {
            // The if's initialiser kept the table entry, whose range checks the value and whose
            // setter stores it.
            long value = 0;
            if (!parseNumber(argv[++i], limit->second.low, limit->second.high, value)) {
                std::cerr << "bad value " << argv[i] << " for " << arg << '\n';
                return 2;
            }
            limit->second.set(value);
        } else {
            std::cerr << "unknown option " << arg << '\n';
            usage(std::cerr, defaultDemoDir, defaultTilesFile);
            return 2;
        }
    }

    // Migration replaces serving: the SQLite file of DIR is copied, and the process exits with 0
    // on success or 1 on failure.
    if (!migrateFrom.empty()) {
        if (database.empty()) {
            std::cerr << "--migrate-from needs --database postgresql://...\n";
            return 2;
        }
        return migrateToPostgres(migrateFrom + "/loyalty-server.db", database, std::cout, std::cerr) ? 0 : 1;
    }

    // The signals are taken by sigwait below, so block them before any
    // server thread exists (threads inherit the mask).
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Ignored so that writing to a closed connection fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    std::error_code ec;
    // The data folder is created even when --database points elsewhere.
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        std::cerr << "cannot create " << dataDir << ": " << ec.message() << '\n';
        return 1;
    }

    ServiceContext context;
    context.demoDir = demoDir;
    context.adminViews = adminViews;
    context.fault = fault;
    std::string error;
    // The SQLite file in the data folder, unless a PostgreSQL address was given.
    const std::string where = database.empty() ? dataDir + "/loyalty-server.db" : database;
    if (!context.db.open(where, error)) {
        // For PostgreSQL the message names the option rather than echoing the address.
        std::cerr << "cannot open the database " << (database.empty() ? "in " + dataDir : std::string("at --database"))
                  << ": " << error << '\n';
        return 1;
    }
    try {
        // Instances starting together on one PostgreSQL database take turns
        // to bring its schema up to date and to seed it.
        StartupTurn turn(context.db);
        // The turn object's scope covers both the schema update and the seeding, and ends with the
        // try block.
        if (!context.db.migrate()) {
            std::cerr << "cannot bring the database's schema up to date: " << context.db.lastError() << '\n';
            return 1;
        }
        // Demo data is seeded only into an empty database; seedMicroblog runs on every start once
        // that step has not failed, and either failure leaves its message in error.
        if ((context.db.isEmpty() && !seedDemoData(context, error)) || !seedMicroblog(context, error)) {
            std::cerr << error << '\n';
            return 1;
        }
    } catch (const std::exception &failure) {
        std::cerr << "cannot seed the database: " << failure.what() << '\n';
        return 1;
    }
    // Set only after seeding, so the seed itself is written and only later writes fail.
    if (fault == "disk-full")
        context.db.setFailWrites(true);
    {
        std::vector<Database::Row> rows;
        // The guard holds the database lock until the closing brace, before any server starts.
        auto guard = context.db.lock();
        context.db.exec("SELECT companyKey, skey FROM group_info LIMIT 1", {}, &rows);
        if (rows.empty()) {
            std::cerr << "the database holds no merchant group\n";
            return 1;
        }
        // textOf reads a NULL column as empty text.
        context.companyKey = Values::textOf(rows[0][0]);
        context.skey = Values::textOf(rows[0][1]);
    }

    Http::Router loyaltyRoutes("loyalty");
    Http::Router catalogueRoutes("catalogue");
    installLoyaltyService(loyaltyRoutes, context);
    installCatalogueService(catalogueRoutes, context);
    installMicroblogService(catalogueRoutes, context);
    installMapTiles(catalogueRoutes, tilesFile);

    // Raised before any connection can be accepted.
    raiseDescriptorLimit();
    Http::Server loyalty(loyaltyRoutes, limits);
    Http::Server catalogue(catalogueRoutes, limits);
    std::string listenError;
    // listen returns the bound port, which differs from the requested one when 0 asked for any
    // free port, or a negative number on failure.
    const int boundLoyalty = loyalty.listen(listenAddress, loyaltyPort, listenError);
    // The catalogue port is tried only after the loyalty port is bound; the message names
    // whichever requested port failed.
    const int boundCatalogue = boundLoyalty < 0 ? -1 : catalogue.listen(listenAddress, cataloguePort, listenError);
    if (boundLoyalty < 0 || boundCatalogue < 0) {
        std::cerr << "cannot listen on " << listenAddress << " port " << (boundLoyalty < 0 ? loyaltyPort : cataloguePort)
                  << ": " << listenError << '\n';
        return 1;
    }
    // Without --loyalty-url the server keeps its own base, which the usage text gives as the
    // listen address and port.
    if (!loyaltyBase.empty())
        loyalty.setPublicBase(loyaltyBase);
    if (!catalogueBase.empty())
        catalogue.setPublicBase(catalogueBase);
    loyalty.start();
    catalogue.start();
    std::printf("listening loyalty=%d catalogue=%d\n", boundLoyalty, boundCatalogue);
    // Flushed because standard output to a pipe is fully buffered, and a waiting parent would
    // otherwise not see the line.
    std::fflush(stdout);

    int signal = 0;
    // Blocks this thread until SIGTERM or SIGINT, which the earlier mask keeps away from every
    // server thread.
    sigwait(&stopSignals, &signal);
    std::cerr << "stopping on signal " << signal << '\n';
    // Both servers are stopped before main returns 0.
    loyalty.stop();
    catalogue.stop();
    return 0;
}
