// The HTTP layer's request parsing from raw bytes: request line, header
// lines and their limits, lengths, bodies, pipelined requests, the query and
// form decoding. The first byte sets how the rest arrives (pieces of 1 to
// 256 bytes, as a slow client would send them); each request taken is
// answered through serialize() so the whole of a request's way is covered.
#include "RequestParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = std::size_t(data[0]) + 1;
    const std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    Http::ParserLimits limits;
    limits.requestLine = 256; // small limits, so the fuzzer reaches them
    limits.headerBytes = 1024;
    limits.headerCount = 8;
    limits.bodyBytes = 2048;
    limits.formBytes = 512;
    auto parser = std::make_unique<Http::RequestParser>(limits);
    std::string pending;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t count = std::min(piece, bytes.size() - at);
        pending.append(bytes, at, count);
        at += count;
        while (true) {
            const std::size_t used = parser->feed(pending.data(), pending.size());
            if (used > pending.size())
                std::abort();
            pending.erase(0, used);
            if (parser->state() == Http::RequestParser::State::Failed) {
                const int status = parser->failureStatus();
                if (status < 400 || status > 431)
                    std::abort();
                return 0;
            }
            if (parser->state() != Http::RequestParser::State::Done)
                break;
            Http::Request request = parser->take();
            if (request.body.size() > limits.bodyBytes || request.headers.size() > limits.headerCount)
                std::abort();
            Http::Response response;
            response.setContent(request.path + "\n" + request.body, "text/plain");
            for (const auto &[name, value] : request.params)
                response.setHeader("X-" + std::to_string(name.size()), value.substr(0, 16));
            Http::serialize(response, request.keepAlive, request.method == "HEAD");
            parser = std::make_unique<Http::RequestParser>(limits);
            if (pending.empty())
                break;
        }
        // A head never held past its limit, whatever the pieces.
        if (pending.size() > limits.headerBytes + piece)
            std::abort();
    }
    return 0;
}
