// The reference services' request parsing and handlers, from the raw bytes of
// one HTTP request: request line, query, headers, form and JSON bodies, path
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
#include <cstring>
#include <memory>

namespace {

// One request's bytes in, the answer dropped.
class MemoryStream : public httplib::Stream
{
public:
    explicit MemoryStream(std::string bytes) : m_bytes(std::move(bytes)) {}

    bool is_readable() const override { return m_at < m_bytes.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, size_t size) override
    {
        const std::size_t count = std::min(size, m_bytes.size() - m_at);
        std::memcpy(ptr, m_bytes.data() + m_at, count);
        m_at += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char *, size_t size) override { return static_cast<ssize_t>(size); }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 18080;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    std::string m_bytes;
    std::size_t m_at = 0;
};

class FuzzServer : public Http::Server
{
public:
    void serve(std::string request)
    {
        MemoryStream stream(std::move(request));
        bool closed = false;
        process_request(stream, true, closed, nullptr);
    }
};

struct Services
{
    QTemporaryDir dataDir;
    ServiceContext context;
    FuzzServer loyalty;
    FuzzServer catalogue;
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
        || !context.db.createSchema() || !seedDemoData(context, error)) {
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
    (data[0] % 2 == 0 ? services->loyalty : services->catalogue).serve(std::move(request));
    return 0;
}
