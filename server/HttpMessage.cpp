/*
 * Reads and writes the text parts of HTTP messages with no network code. It covers
 * case-insensitive header lookup and replacement on ordered field lists, and percent and query
 * decoding into request parameters. Handlers fill a Response through setContent, setHeader and
 * redirect. serialize then turns whatever they left into HTTP/1.1 bytes, writing Content-Length
 * and Connection itself.
 */
#include "HttpMessage.h"

#include <algorithm>
#include <cctype>

namespace Http {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first so std::equal never reads past b; each char goes through unsigned
    // char because tolower of a negative value is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The first match wins; a missing header and a present empty one both give "".
static std::string headerOf(const Fields &fields, std::string_view name)
{
    for (const auto &[key, value] : fields)
        if (equalsIgnoringCase(key, name))
            return value;
    return {};
}

std::string Request::header(std::string_view name) const
{
    return headerOf(headers, name);
}

std::string Response::header(std::string_view name) const
{
    return headerOf(headers, name);
}

void Response::setContent(std::string content, const std::string &type)
{
    body = std::move(content);
    setHeader("Content-Type", type);
}

// Only the first case-insensitive match is overwritten, keeping its place and original name
// spelling; otherwise the header is appended as given.
void Response::setHeader(const std::string &name, const std::string &value)
{
    for (auto &[key, old] : headers)
        if (equalsIgnoringCase(key, name)) {
            old = value;
            return;
        }
    headers.emplace_back(name, value);
}

void Response::redirect(const std::string &location)
{
    status = 302;
    setHeader("Location", location);
}

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Decodes only when two hex digits follow: "%41" gives 4*16+1 = 65, 'A', while "%zz" or a
        // trailing "%4" copy the percent sign unchanged.
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

void parseQuery(std::string_view text, std::multimap<std::string, std::string> &params)
{
    std::size_t start = 0;
    // The <= reads the piece after the last '&'; find returns npos there and min clamps it to the
    // size, so "a=1&" ends with one empty piece.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('&', start), text.size());
        const std::string_view pair = text.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = pair.find('=');
        const std::string_view name = pair.substr(0, equals);
        // Pieces with no name ("=x", or between "&&") are dropped; a name with no '=' gets an
        // empty value, and repeated names are all kept.
        if (name.empty())
            continue;
        params.emplace(percentDecode(name, true),
                       equals == std::string_view::npos ? std::string() : percentDecode(pair.substr(equals + 1), true));
    }
}

const char *reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Unlisted codes get their class's phrase: 201 gives "OK", 422 "Bad Request", 502 "Internal
    // Server Error".
    default: return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

std::string serialize(const Response &response, bool keepAlive, bool headOnly)
{
    std::string out;
    out.reserve(response.body.size() + 256);
    out += "HTTP/1.1 ";
    out += std::to_string(response.status);
    out += ' ';
    out += reasonPhrase(response.status);
    out += "\r\n";
    for (const auto &[name, value] : response.headers) {
        // Skipped so the Content-Length and Connection written below always match the body and
        // keepAlive.
        if (equalsIgnoringCase(name, "Content-Length") || equalsIgnoringCase(name, "Connection"))
            continue;
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    if (!response.body.empty() && response.header("Content-Type").empty())
        out += "Content-Type: text/plain\r\n";
    out += "Content-Length: ";
    out += std::to_string(response.body.size());
    out += keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    // A HEAD answer still carries the full body's Content-Length but none of its bytes.
    if (!headOnly)
        out += response.body;
    return out;
}

} // namespace Http
