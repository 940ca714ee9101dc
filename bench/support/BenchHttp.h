#pragma once

// What the services' benchmarks share: a kept connection that posts and
// reads the answer whole, and the way a benchmark gives up.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace BenchHttp {

// The demo group's keys, as the reference services seed them.
inline const std::string kCompanyKey = "GRP-DEMO-7Q2X";
inline const std::string kSkey = "skey-demo-4f9a";
inline const std::string kForm = "application/x-www-form-urlencoded";

[[noreturn]] inline void fail(const std::string &what)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::exit(1);
}

struct Exchange
{
    std::string path;
    std::string body;
    std::string type;
};

// One kept connection to 127.0.0.1.
class Client
{
public:
    explicit Client(int port) : m_socket(m_io)
    {
        namespace asio = boost::asio;
        m_socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        m_socket.set_option(asio::ip::tcp::no_delay(true));
    }

    // The answer's body; fails the benchmark on anything but 200.
    std::string post(const Exchange &exchange)
    {
        namespace http = boost::beast::http;
        http::request<http::string_body> request{http::verb::post, exchange.path, 11};
        request.set(http::field::host, "127.0.0.1");
        request.set(http::field::content_type, exchange.type);
        request.body() = exchange.body;
        request.prepare_payload();
        http::write(m_socket, request);
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        http::read(m_socket, m_buffer, parser);
        if (parser.get().result_int() != 200)
            fail("status " + std::to_string(parser.get().result_int()) + " for " + exchange.path + ": "
                 + parser.get().body().substr(0, 200));
        return parser.get().body();
    }

private:
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::socket m_socket;
    boost::beast::flat_buffer m_buffer;
};

} // namespace BenchHttp
