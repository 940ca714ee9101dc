// The reference services' handlers behind the HTTP layer, from the raw bytes
// of one HTTP request: request line, query, headers, form and JSON bodies, path
// segments. The first byte picks the loyalty or the catalogue service; "@PK@"
// in the request stands for a pass key of the current time, so the fuzzer
// gets past the key check. The services run over a seeded database of their
// own.
#include "Crypto.h"
#include "Http.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Services
{
    QTemporaryDir dataDir;
    ServiceContext context;
    // Unnamed: no log line per request.
    Http::Router loyalty{""};
    Http::Router catalogue{""};
};

Services *services = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    services = new Services;
    ServiceContext &context = services->context;
    context.demoDir = LOYALTY_DEMO_DIR;
    context.adminViews = true;
    std::string error;
    if (!context.db.open(services->dataDir.filePath(QStringLiteral("fuzz.db")).toStdString(), error)
        || !context.db.migrate() || !seedDemoData(context, error)) {
        std::fprintf(stderr, "cannot seed the services: %s\n", error.c_str());
        std::abort();
    }
    context.companyKey = "GRP-DEMO-7Q2X";
    context.skey = "skey-demo-4f9a";
    installLoyaltyService(services->loyalty, context);
    installCatalogueService(services->catalogue, context);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string request(reinterpret_cast<const char *>(data) + 1, size - 1);
    static const std::string placeholder = "@PK@";
    for (std::size_t at = request.find(placeholder); at != std::string::npos; at = request.find(placeholder, at))
        request.replace(at, placeholder.size(), Crypto::passKeyFor(Crypto::nowMs()));
    Http::RequestParser parser{Http::ParserLimits{}};
    parser.feed(request.data(), request.size());
    if (parser.state() != Http::RequestParser::State::Done)
        return 0;
    Http::Request taken = parser.take();
    taken.remoteAddress = "127.0.0.1";
    taken.baseUrl = "http://127.0.0.1:18080/";
    const Http::Response answer = (data[0] % 2 == 0 ? services->loyalty : services->catalogue).route(taken);
    Http::serialize(answer, taken.keepAlive, taken.method == "HEAD");
    return 0;
}
