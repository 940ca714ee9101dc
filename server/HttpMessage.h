#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One HTTP request as the handlers see it and the answer they fill in; no
// network code here, so the parser and the handlers can run on bytes alone.
namespace Http {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Request
{
    std::string method; // as sent ("GET", "POST", ...)
    std::string target; // as sent, query included
    std::string path;   // percent-decoded, without the query
    // Query parameters, then those of a form body ('+' read as a space).
    std::multimap<std::string, std::string> params;
    Fields headers; // in their order, names as sent
    std::string body;
    bool keepAlive = true;
    // Set by the router: the groups of the route's pattern ([0] the whole path).
    std::vector<std::string> matches;
    // Set by the server: the client's address and this service's public
    // address ("http://host:port/"), never taken from the request.
    std::string remoteAddress;
    std::string baseUrl;

    // The first header of that name (case-insensitive), "" when there is none.
    std::string header(std::string_view name) const;
};

struct Response
{
    int status = 200;
    std::string body;
    Fields headers; // Content-Type among them; Content-Length and Connection are the server's

    void setContent(std::string content, const std::string &type);
    // Replaces a header of that name (case-insensitive).
    void setHeader(const std::string &name, const std::string &value);
    void redirect(const std::string &location);
    std::string header(std::string_view name) const;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);
// "%41+b" to "A b" (plusIsSpace) or "A+b"; malformed escapes stay as they are.
std::string percentDecode(std::string_view text, bool plusIsSpace);
// "a=1&b=2" into params, names and values decoded.
void parseQuery(std::string_view text, std::multimap<std::string, std::string> &params);
const char *reasonPhrase(int status);
// The answer as it goes on the wire; a HEAD answer keeps its length but not its body.
std::string serialize(const Response &response, bool keepAlive, bool headOnly);

} // namespace Http
