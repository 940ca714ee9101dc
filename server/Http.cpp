#include "Http.h"


namespace Http {

// Whether arrays and objects nest at most maxDepth deep (texts skipped).
static bool depthWithin(const std::string &text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            if (--depth < 0)
                return false; // not JSON either
        }
    }
    return true;
}

Params::Params(const Request &req)
{
    for (const auto &[name, value] : req.params)
        m_values.emplace(name, value);
    const std::string type = req.header("Content-Type");
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0 || req.body.empty())
        return;
    // A JSON object body carries the parameters as its members; an array
    // body (an upload) is read by its handler.
    const std::size_t first = req.body.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || req.body[first] != '{')
        return;
    if (!depthWithin(req.body, Limits::kJsonDepth))
        throw HttpError{400, "body nested too deep"};
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object())
        return;
    for (const auto &[name, value] : body.items())
        if (!value.is_null())
            m_values.emplace(name, Values::textOf(value));
}

std::optional<std::string> Params::text(const std::string &name) const
{
    const auto it = m_values.find(name);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

std::string Params::requireText(const std::string &name) const
{
    auto value = text(name);
    if (!value)
        throw HttpError{400, "missing parameter " + name};
    return *value;
}

std::int64_t Params::requireInteger(const std::string &name) const
{
    const auto value = Values::strictInteger(requireText(name));
    if (!value)
        throw HttpError{400, "parameter " + name + " is not an integer"};
    return *value;
}

std::int64_t Params::requireIntegerIn(const std::string &name, std::int64_t low, std::int64_t high) const
{
    const std::int64_t value = requireInteger(name);
    if (value < low || value > high)
        throw HttpError{400, "parameter " + name + " must be from " + std::to_string(low) + " to "
                                 + std::to_string(high)};
    return value;
}

double Params::requireReal(const std::string &name) const
{
    const auto value = Values::strictReal(requireText(name));
    if (!value)
        throw HttpError{400, "parameter " + name + " is not a number"};
    return *value;
}

std::int64_t Params::integerOr(const std::string &name, std::int64_t fallback) const
{
    const auto value = text(name);
    return value && !value->empty() ? requireInteger(name) : fallback;
}

double Params::realOr(const std::string &name, double fallback) const
{
    const auto value = text(name);
    return value && !value->empty() ? requireReal(name) : fallback;
}

Json parseJson(const std::string &text)
{
    // The parser builds nested values without limit, and printing or freeing
    // them recurses: a body nested thousands deep would end the process.
    if (!depthWithin(text, Limits::kJsonDepth))
        throw HttpError{400, "JSON nested deeper than " + std::to_string(Limits::kJsonDepth)};
    Json body = Json::parse(text, nullptr, false);
    if (body.is_discarded())
        throw HttpError{400, "body is not JSON"};
    return body;
}

std::int64_t requireId(const std::string &segment, const char *what)
{
    const auto id = Values::strictInteger(segment);
    if (!id || *id <= 0 || segment.find_first_not_of("0123456789") != std::string::npos)
        throw HttpError{400, std::string(what) + " is not a positive integer"};
    return *id;
}

Json requireJsonBody(const Request &req)
{
    return parseJson(req.body);
}

void sendJson(Response &res, const Json &value)
{
    res.status = 200;
    res.setContent(value.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

void sendJsonText(Response &res, std::string text)
{
    res.status = 200;
    res.setContent(std::move(text), "application/json; charset=utf-8");
}

void sendText(Response &res, const std::string &text)
{
    res.status = 200;
    res.setContent(text, "text/plain; charset=utf-8");
}

void sendError(Response &res, const HttpError &error)
{
    res.status = error.status;
    res.setContent(error.message + "\n", "text/plain; charset=utf-8");
}

std::vector<std::string> splitPath(const std::string &path)
{
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        segments.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return segments;
}

std::string baseUrl(const Request &req)
{
    return req.baseUrl;
}

Page pageOf(const Params &params)
{
    // A missing window means the first page; a window is at most 100 long
    // so a wild endIndex cannot ask for the whole table at once.
    // Both lie within 0 to Limits::kMaxIndex, so no sum below can overflow.
    const std::int64_t start = params.has("startIndex") && !params.text("startIndex")->empty()
        ? params.requireIntegerIn("startIndex", 0, Limits::kMaxIndex)
        : 0;
    std::int64_t end = params.has("endIndex") && !params.text("endIndex")->empty()
        ? params.requireIntegerIn("endIndex", -1, Limits::kMaxIndex)
        : start + 15;
    if (end < start)
        return {static_cast<std::size_t>(start), 0};
    end = std::min(end, start + 99);
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end - start + 1)};
}

} // namespace Http
