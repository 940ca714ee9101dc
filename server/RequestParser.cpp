/*
 * Builds RequestParser on Boost.Beast's request parser: Impl overrides its callbacks to fill a
 * Request as the head and body arrive, and to refuse anything beyond the ParserLimits with an HTTP
 * status of its own. feed pushes bytes into the parser in a loop. It turns Impl's own refusal, or
 * failing that the parser's error code, into a status and text, and it marks the parser Done at
 * the end of one message. take then moves the request out. The path and parameters are decoded
 * only in on_finish_impl, once the whole body is in.
 */
#include "RequestParser.h"

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>

namespace Http {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using beast::error_code;
using beast::string_view;

class RequestParser::Impl : public http::basic_parser<true>
{
public:
    explicit Impl(const ParserLimits &limits) : m_limits(limits)
    {
        header_limit(static_cast<std::uint32_t>(limits.headerBytes));
        body_limit(limits.bodyBytes);
        // Eager mode lets one put go on from a finished head into the body, so a small request can
        // complete in a single feed.
        eager(true);
    }

    Request request;
    bool expectContinue = false;
    // A refusal of our own, taking precedence over the parser's error.
    int status = 0;
    std::string text;

private:
    // bad_value stops the parser. Because status is set, feed reports this code and text instead
    // of a generic 400.
    void refuse(error_code &ec, int code, std::string why)
    {
        status = code;
        text = std::move(why);
        ec = http::error::bad_value;
    }

    void on_request_impl(http::verb, string_view method, string_view target, int version, error_code &ec) override
    {
        // With the default requestLine of 8192, a 9000-byte target is refused with 414 before any
        // header is read.
        if (method.size() + target.size() > m_limits.requestLine)
            return refuse(ec, 414, "address too long");
        request.method = std::string(method);
        request.target = std::string(target);
        m_version = version;
    }

    void on_response_impl(int, string_view, int, error_code &ec) override { ec = http::error::bad_method; }

    // The count is of lines already stored, so with headerCount 100 the 101st line is refused.
    void on_field_impl(http::field name, string_view nameText, string_view value, error_code &ec) override
    {
        if (request.headers.size() >= m_limits.headerCount)
            return refuse(ec, 431, "too many header lines");
        if (name == http::field::content_length) {
            // Two lengths (even equal ones) or a list of them: two readers of
            // this request could disagree on where it ends.
            if (m_sawLength || value.find(',') != string_view::npos)
                return refuse(ec, 400, "more than one Content-Length");
            m_sawLength = true;
        } else if (name == http::field::transfer_encoding) {
            m_sawEncoding = true;
        } else if (name == http::field::expect) {
            // Only this exact value, compared case-blind, asks for a continue. A later Expect line
            // overwrites an earlier one.
            expectContinue = beast::iequals(value, "100-continue");
        }
        request.headers.emplace_back(std::string(nameText), std::string(value));
    }

    // Runs once the head is complete, before any body byte, so the size limits below refuse a
    // request without reading its body.
    void on_header_impl(error_code &ec) override
    {
        // A body of no announced length would have to be read to learn its size.
        if (m_sawEncoding)
            return refuse(ec, 411, "a body needs a Content-Length");
        // No Content-Length counts as zero, so a request without a body passes both size checks.
        const std::uint64_t length = content_length().value_or(0);
        if (length > m_limits.bodyBytes)
            return refuse(ec, 413, "request over the size limit (" + std::to_string(m_limits.bodyBytes) + " bytes)");
        // With formBytes 8192, a 10000-byte form is refused with 413, while a JSON body of the
        // same size passes.
        if (length > m_limits.formBytes && isForm())
            return refuse(ec, 413, "request over the size limit (" + std::to_string(m_limits.formBytes)
                                       + " bytes for a form)");
        request.keepAlive = keep_alive();
        // The version is numbered as major times ten plus minor, so only 1.0 (10) and 1.1 (11) are
        // accepted.
        if (m_version < 10 || m_version > 11)
            return refuse(ec, 400, "unknown HTTP version");
    }

    void on_body_init_impl(const boost::optional<std::uint64_t> &length, error_code &) override
    {
        // Kept only as the cap for the growth in on_body_impl. Zero when no length was announced.
        m_length = static_cast<std::size_t>(length.value_or(0));
    }

    std::size_t on_body_impl(string_view body, error_code &) override
    {
        // Grown as the bytes arrive (an announced length costs nothing until
        // sent), never past the announced length.
        const std::size_t needed = request.body.size() + body.size();
        // Capacity doubles but never beyond the announced length. For example, at capacity 4096
        // with 1 MB announced, the next chunk reserves min(1 MB, 8192) = 8192, or more if the
        // chunk alone needs it.
        if (needed > request.body.capacity())
            request.body.reserve(std::max(needed, std::min(m_length, 2 * request.body.capacity())));
        request.body.append(body.data(), body.size());
        // Returning the full size tells the parser every byte was taken.
        return body.size();
    }

    // A chunked body gets the same 411 as a Transfer-Encoding header does.
    void on_chunk_header_impl(std::uint64_t, string_view, error_code &ec) override
    {
        refuse(ec, 411, "a body needs a Content-Length");
    }

    std::size_t on_chunk_body_impl(std::uint64_t, string_view, error_code &ec) override
    {
        refuse(ec, 411, "a body needs a Content-Length");
        return 0;
    }

    void on_finish_impl(error_code &) override
    {
        // The path is everything before the first '?'. Without a '?', npos makes substr take the
        // whole target.
        const std::size_t question = request.target.find('?');
        request.path = percentDecode(std::string_view(request.target).substr(0, question), false);
        if (question != std::string::npos)
            parseQuery(std::string_view(request.target).substr(question + 1), request.params);
        // Form parameters go into the same params as the query ones, after them.
        if (isForm())
            parseQuery(request.body, request.params);
    }

    bool isForm() const
    {
        const std::string type = request.header("Content-Type");
        // rfind at position 0 is a prefix test, so a value like
        // "application/x-www-form-urlencoded; charset=utf-8" still counts as a form.
        return type.rfind("application/x-www-form-urlencoded", 0) == 0;
    }

    const ParserLimits m_limits;
    // Stays at 11 until the request line is read.
    int m_version = 11;
    std::size_t m_length = 0;
    bool m_sawLength = false;
    bool m_sawEncoding = false;
};

RequestParser::RequestParser(const ParserLimits &limits) : m_impl(std::make_unique<Impl>(limits)) {}

RequestParser::~RequestParser() = default;

bool RequestParser::gotSome() const
{
    return m_impl->got_some();
}

bool RequestParser::headerDone() const
{
    return m_impl->is_header_done();
}

bool RequestParser::wantsContinue() const
{
    // Only while NeedMore, so a finished or failed parser never asks for a continue.
    return m_state == State::NeedMore && m_impl->is_header_done() && m_impl->expectContinue;
}

void RequestParser::fail(int status, std::string text)
{
    m_state = State::Failed;
    m_failureStatus = status;
    m_failureText = std::move(text);
}

std::size_t RequestParser::feed(const char *data, std::size_t size)
{
    std::size_t used = 0;
    // put may stop after the head, or after one message, so it is called again until the bytes run
    // out or the state changes. Bytes of a pipelined next request stay unused.
    while (m_state == State::NeedMore && used < size) {
        error_code ec;
        const std::size_t n = m_impl->put(boost::asio::const_buffer(data + used, size - used), ec);
        used += n;
        // need_more means an unfinished head was not taken. The caller offers it again with more
        // bytes behind it.
        if (ec == http::error::need_more)
            break;
        if (ec) {
            // Impl's own refusal wins over the parser's error, which is only bad_value in that
            // case.
            if (m_impl->status != 0)
                fail(m_impl->status, m_impl->text);
            else if (ec == http::error::header_limit)
                fail(431, "request head over the size limit");
            else if (ec == http::error::body_limit)
                fail(413, "request over the size limit");
            else
                fail(400, "bad request");
            break;
        }
        if (m_impl->is_done())
            m_state = State::Done;
        else if (n == 0)
            break;
    }
    return used;
}

Request RequestParser::take()
{
    // Moving leaves the parser's request empty, which is why the parser is spent after take.
    return std::move(m_impl->request);
}

} // namespace Http
