#include "Http.h"

#include <simdjson.h>

#include <cstring>


namespace Http {

namespace {

// What the parts of a nlohmann::json document cost, in bytes (64-bit build,
// with the allocator's own share), and what a body may cost.
namespace Cost {
constexpr std::size_t kValue = 16;      // one json value
constexpr std::size_t kArrayValue = 32; // one in a vector, with its growth
constexpr std::size_t kObject = 64;     // the map a value points to
constexpr std::size_t kArray = 40;      // the vector a value points to
constexpr std::size_t kMember = 96;     // a map node: key, value, links
constexpr std::size_t kString = 48;     // the string a value points to
inline std::size_t heapOf(std::size_t length) { return length > 15 ? length + 17 : 0; }
// A member of a short text costs some 140 bytes for its 12 to 15 of JSON:
// records of short fields come to 11 to 14 times their text.
inline std::size_t budgetOf(std::size_t textSize) { return 16 * textSize + 4096; }
} // namespace Cost
using namespace Cost;

// A quick look over a JSON text, at memory speed, before it is parsed: what
// its document would cost (the builder's count; escapes make it a little
// more), and its nesting. A body past either is refused before anything of
// it is built.
struct Scan
{
    std::size_t cost = 0;
    bool trailing = false; // something after the first array or object closed
};

std::optional<HttpError> quickRefusal(const std::string &text, Scan &scan)
{
    const std::size_t budget = budgetOf(text.size());
    std::size_t cost = kValue;
    bool inArray[Limits::kJsonDepth] = {};
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '"': {
            // To the closing quote: the next one not escaped (after an even
            // run of backslashes), found by memchr rather than byte by byte.
            const std::size_t start = i + 1;
            std::size_t end = start;
            while (true) {
                const void *quote = std::memchr(text.data() + end, '"', text.size() - end);
                if (!quote)
                    return std::nullopt; // unterminated: not JSON, the parser says so
                end = static_cast<std::size_t>(static_cast<const char *>(quote) - text.data());
                std::size_t backslashes = 0;
                while (end - backslashes > start && text[end - backslashes - 1] == '\\')
                    ++backslashes;
                if (backslashes % 2 == 0)
                    break;
                ++end;
            }
            cost += kString + heapOf(end - start);
            i = end;
            break;
        }
        case '{':
        case '[':
            if (depth == Limits::kJsonDepth)
                return HttpError{400, "JSON nested deeper than " + std::to_string(Limits::kJsonDepth)};
            inArray[depth++] = c == '[';
            // Its first element's slot is counted here, the others' at their commas.
            cost += (c == '{' ? kObject : kArray) + kArrayValue;
            break;
        case '}':
        case ']':
            depth = depth > 0 ? depth - 1 : 0;
            if (depth == 0 && text.find_first_not_of(" \t\r\n", i + 1) != std::string::npos)
                scan.trailing = true;
            break;
        case ':':
            cost += kMember - kString; // the string before it was a key, not a value
            break;
        case ',':
            if (depth > 0 && inArray[depth - 1])
                cost += kArrayValue;
            break;
        default:
            break;
        }
        if (cost > budget)
            return HttpError{413, "JSON body too costly to read for its size (too many small values)"};
    }
    scan.cost = cost;
    return std::nullopt;
}

namespace od = simdjson::ondemand;

// Copies what simdjson reads into the document; false where simdjson does
// not take the text (integers past 64 bits, malformed JSON, anything else):
// nlohmann's parser then reads it, so that the outcome is always nlohmann's.
// No budget here: quickRefusal has measured this text's document.
bool copyValue(od::value value, Json &out)
{
    od::json_type type;
    if (value.type().get(type) != simdjson::SUCCESS)
        return false;
    switch (type) {
    case od::json_type::array: {
        od::array array;
        if (value.get_array().get(array) != simdjson::SUCCESS)
            return false;
        out = Json::array();
        auto &items = out.get_ref<Json::array_t &>();
        for (auto child : array) {
            od::value item;
            if (child.get(item) != simdjson::SUCCESS)
                return false;
            items.emplace_back();
            if (!copyValue(item, items.back()))
                return false;
        }
        return true;
    }
    case od::json_type::object: {
        od::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            return false;
        out = Json::object();
        auto &members = out.get_ref<Json::object_t &>();
        for (auto field : object) {
            std::string_view key;
            od::value item;
            if (field.unescaped_key().get(key) != simdjson::SUCCESS || field.value().get(item) != simdjson::SUCCESS)
                return false;
            if (!copyValue(item, members[std::string(key)])) // the last of a repeated name wins, as in nlohmann
                return false;
        }
        return true;
    }
    case od::json_type::string: {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS)
            return false;
        out = std::string(text);
        return true;
    }
    case od::json_type::number: {
        od::number_type kind;
        if (value.get_number_type().get(kind) != simdjson::SUCCESS)
            return false;
        if (kind == od::number_type::signed_integer) {
            std::int64_t number = 0;
            if (value.get_int64().get(number) != simdjson::SUCCESS)
                return false;
            // As nlohmann reads them: unsigned unless negative.
            out = number >= 0 ? Json(static_cast<std::uint64_t>(number)) : Json(number);
        } else if (kind == od::number_type::unsigned_integer) {
            std::uint64_t number = 0;
            if (value.get_uint64().get(number) != simdjson::SUCCESS)
                return false;
            out = number;
        } else {
            double number = 0;
            if (value.get_double().get(number) != simdjson::SUCCESS)
                return false;
            out = number;
        }
        return true;
    }
    case od::json_type::boolean: {
        bool flag = false;
        if (value.get_bool().get(flag) != simdjson::SUCCESS)
            return false;
        out = flag;
        return true;
    }
    case od::json_type::null: {
        bool isNull = false;
        if (value.is_null().get(isNull) != simdjson::SUCCESS || !isNull)
            return false;
        out = nullptr;
        return true;
    }
    }
    return false;
}

// An array or object text read by simdjson (hundreds of megabytes a second,
// where nlohmann's own parser reads tens); nothing when it does not take it.
// Text after the root is looked for by quickRefusal (simdjson's on-demand
// reader stops at the root's end).
std::optional<Json> fastParse(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || (text[first] != '[' && text[first] != '{'))
        return std::nullopt; // a lone value: small, and read by nlohmann
    const simdjson::padded_string padded(text);
    od::parser parser;
    od::document document;
    od::value root;
    if (parser.iterate(padded).get(document) != simdjson::SUCCESS || document.get_value().get(root) != simdjson::SUCCESS)
        return std::nullopt;
    Json out;
    if (!copyValue(root, out))
        return std::nullopt;
    return out;
}

// Builds the document of a JSON text as the parser reads it, adding up what
// each value costs (sizes of nlohmann::json's parts on a 64-bit build): the
// first value past a limit stops it (a backstop: quickRefusal has refused
// such a body before), and nesting stays within Limits::kJsonDepth.
class BoundedBuilder
{
public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    BoundedBuilder(std::size_t textSize, Json &document) : m_budget(budgetOf(textSize)), m_dom(document, false) {}

    std::optional<HttpError> refusal;
    bool malformed = false;

    bool null() { return value(0) && m_dom.null(); }
    bool boolean(bool v) { return value(0) && m_dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return value(0) && m_dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(0) && m_dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const string_t &text) { return value(0) && m_dom.number_float(v, text); }
    bool string(string_t &text)
    {
        return within(text.size(), Limits::kJsonStringBytes, "a JSON string") && value(kString + heapOf(text))
            && m_dom.string(text);
    }
    bool binary(binary_t &) { return refuse(400, "binary values are not JSON"); }
    bool start_object(std::size_t size) { return value(kObject) && deeper(false) && m_dom.start_object(size); }
    bool key(string_t &name)
    {
        return within(name.size(), Limits::kJsonKeyBytes, "a JSON member name") && spend(kMember + heapOf(name))
            && m_dom.key(name);
    }
    bool end_object() { return shallower() && m_dom.end_object(); }
    bool start_array(std::size_t size) { return value(kArray) && deeper(true) && m_dom.start_array(size); }
    bool end_array() { return shallower() && m_dom.end_array(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        malformed = true;
        return false;
    }

private:
    static std::size_t heapOf(const string_t &text) { return Cost::heapOf(text.size()); }

    bool refuse(int status, std::string why)
    {
        refusal = HttpError{status, std::move(why)};
        return false;
    }
    bool spend(std::size_t bytes)
    {
        if (bytes > m_budget)
            return refuse(413, "JSON body too costly to read for its size (too many small values)");
        m_budget -= bytes;
        return true;
    }
    // A value of its own cost, in an array or an object member (whose node was counted).
    bool value(std::size_t own)
    {
        const bool inArray = !m_inArray.empty() && m_inArray.back();
        return spend(own + (inArray ? kArrayValue : m_inArray.empty() ? kValue : 0));
    }
    bool deeper(bool array)
    {
        // Printing and freeing a document recurse: nesting thousands deep
        // would end the process.
        if (m_inArray.size() >= static_cast<std::size_t>(Limits::kJsonDepth))
            return refuse(400, "JSON nested deeper than " + std::to_string(Limits::kJsonDepth));
        m_inArray.push_back(array);
        return true;
    }
    bool shallower()
    {
        if (!m_inArray.empty())
            m_inArray.pop_back();
        return true;
    }
    bool within(std::size_t size, std::size_t limit, const char *what)
    {
        if (size > limit)
            return refuse(413, std::string(what) + " over " + std::to_string(limit) + " bytes");
        return true;
    }

    std::size_t m_budget;
    std::vector<bool> m_inArray; // per open array or object, whether it is an array
    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
};

// The document of a JSON text within the limits; nothing when the text is
// not JSON. Over a limit it is refused before more of the document is built.
std::optional<Json> boundedParse(const std::string &text)
{
    Scan scan;
    if (auto refusal = quickRefusal(text, scan))
        throw *refusal;
    // simdjson holds some 6 times the text (its copy, an index of its
    // structure, unescaped strings) beside the document it reads: only
    // when both fit the budget.
    if (!scan.trailing && scan.cost + 6 * text.size() <= budgetOf(text.size()))
        if (auto document = fastParse(text))
            return document;
    Json document;
    BoundedBuilder builder(text.size(), document);
    const bool fine = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false);
    if (builder.refusal)
        throw *builder.refusal;
    if (!fine || builder.malformed)
        return std::nullopt;
    return document;
}

} // namespace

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
    const auto body = boundedParse(req.body);
    if (!body || !body->is_object())
        return;
    for (const auto &[name, value] : body->items())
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
    auto body = boundedParse(text);
    if (!body)
        throw HttpError{400, "body is not JSON"};
    return std::move(*body);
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

bool quickJsonCheck(const Request &req)
{
    Scan scan;
    if (auto refusal = quickRefusal(req.body, scan))
        throw *refusal;
    return !scan.trailing;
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
