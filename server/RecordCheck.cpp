/*
 * Checks uploaded records against a field list in two ways that share boundOf's ranges.
 * checkRecord works on an already parsed nlohmann Json and throws HttpError 400 at the first bad
 * field. scanUpload walks the raw body with simdjson's on-demand parser without building a tree.
 * It confirms every value with validValue and each known field with takeField, which applies
 * checkRecord's rules. It returns an Uploaded per object holding its raw text, key, memberId and
 * update time, or nullopt at the first thing it cannot confirm. Uploaded::document parses that
 * text only when asked.
 */
#include "RecordCheck.h"

#include "Crypto.h"
#include "Http.h"
#include "Values.h"

#include <simdjson.h>

#include <limits>
#include <unordered_map>

namespace RecordCheck {

namespace {

using Values::member;

// Times a client may send: from 1970 to the year 2100, and a record's own
// update time at most a day ahead of the service's clock (a later one would
// make the record impossible to update).
constexpr std::int64_t kLatestTimeMs = 4102444800000LL;
// 86,400,000 ms; added to the clock when a check starts, it gives the highest own update time
// accepted.
constexpr std::int64_t kClockSkewMs = 24LL * 3600 * 1000;
// Points, uses and counts of a record.
constexpr std::int64_t kMaxCount = 1000000;

// An inclusive range for one integer field; when ownTime is set, high is not read and the
// check-time limit replaces it.
struct Bound
{
    std::int64_t low;
    std::int64_t high;
    bool ownTime = false; // a record's own update time: at most a day ahead of the clock
};

const Bound *boundOf(const char *name)
{
    // Built once on first use, so the pointers returned stay valid for the whole program. memberId
    // only has to be non-negative, peopleCount is bounded only above, and names not listed get no
    // range check.
    static const std::unordered_map<std::string_view, Bound> bounds{
        {"memberId", {0, std::numeric_limits<std::int64_t>::max()}},
        {"lastUpdatedTime", {0, 0, true}},
        {"updatedTime", {0, 0, true}},
        {"startTime", {0, kLatestTimeMs}},
        {"endTime", {0, kLatestTimeMs}},
        {"appointmentTime", {0, kLatestTimeMs}},
        {"point", {0, kMaxCount}},
        {"totalPoints", {0, kMaxCount}},
        {"bPoint", {0, kMaxCount}},
        {"aPoint", {0, kMaxCount}},
        {"leftCount", {0, kMaxCount}},
        {"peopleCount", {std::numeric_limits<std::int64_t>::min(), kMaxCount}},
    };
    const auto it = bounds.find(name);
    return it == bounds.end() ? nullptr : &it->second;
}

namespace od = simdjson::ondemand;

bool failed(simdjson::error_code error)
{
    return error != simdjson::SUCCESS;
}

// Reads a value the way Http's reader does, building nothing: what it takes
// is well-formed JSON as nlohmann reads it too.
bool validValue(od::value value)
{
    od::json_type type;
    if (failed(value.type().get(type)))
        return false;
    // The on-demand parser checks only what is read, so every array element, object key and scalar
    // is read here; a value skipped unread could hide malformed text.
    switch (type) {
    case od::json_type::array: {
        od::array array;
        if (failed(value.get_array().get(array)))
            return false;
        for (auto child : array) {
            od::value item;
            if (failed(child.get(item)) || !validValue(item))
                return false;
        }
        return true;
    }
    case od::json_type::object: {
        od::object object;
        if (failed(value.get_object().get(object)))
            return false;
        for (auto field : object) {
            std::string_view key;
            od::value item;
            if (failed(field.unescaped_key().get(key)) || failed(field.value().get(item)) || !validValue(item))
                return false;
        }
        return true;
    }
    case od::json_type::string: {
        std::string_view text;
        return !failed(value.get_string().get(text));
    }
    case od::json_type::number: {
        od::number_type kind;
        if (failed(value.get_number_type().get(kind)))
            return false;
        if (kind == od::number_type::signed_integer) {
            std::int64_t number = 0;
            return !failed(value.get_int64().get(number));
        }
        if (kind == od::number_type::unsigned_integer) {
            std::uint64_t number = 0;
            return !failed(value.get_uint64().get(number));
        }
        double number = 0;
        return !failed(value.get_double().get(number));
    }
    case od::json_type::boolean: {
        bool flag = false;
        return !failed(value.get_bool().get(flag));
    }
    case od::json_type::null: {
        bool isNull = false;
        return !failed(value.is_null().get(isNull)) && isNull;
    }
    }
    return false;
}

// A plain number as nlohmann holds it, for the Values readers.
std::optional<Json> numberOf(od::value value)
{
    od::number_type kind;
    if (failed(value.get_number_type().get(kind)))
        return std::nullopt;
    if (kind == od::number_type::signed_integer) {
        std::int64_t number = 0;
        if (failed(value.get_int64().get(number)))
            return std::nullopt;
        // nlohmann's parser stores a non-negative integer as unsigned, so 5 is made unsigned and
        // -5 stays signed. This gives the Values readers the same kind of Json they would get from
        // the parsed body.
        return number >= 0 ? Json(static_cast<std::uint64_t>(number)) : Json(number);
    }
    if (kind == od::number_type::unsigned_integer) {
        std::uint64_t number = 0;
        if (failed(value.get_uint64().get(number)))
            return std::nullopt;
        return Json(number);
    }
    double number = 0;
    if (failed(value.get_double().get(number)))
        return std::nullopt;
    return Json(number);
}

// One known field of a record: true when checkRecord would take it, with
// what the merge needs kept.
bool takeField(od::value value, const Records::Field &field, bool isKey, std::int64_t latestOwnTime,
               Uploaded &record)
{
    const auto &[name, kind] = field;
    od::json_type type;
    if (failed(value.type().get(type)))
        return false;
    std::optional<std::int64_t> number;
    switch (type) {
    case od::json_type::array:
    case od::json_type::object:
        return false;
    case od::json_type::null:
        // Null is taken for any field, as checkRecord skips null values.
        return validValue(value);
    case od::json_type::boolean:
        // A boolean is taken only for a Text or Raw field that is not the key.
        return !isKey && (kind == Records::Kind::Text || kind == Records::Kind::Raw) && validValue(value);
    case od::json_type::string: {
        std::string_view text;
        if (failed(value.get_string().get(text)))
            return false;
        if (isKey)
            record.key = std::string(text);
        // An empty text passes for every kind, as in checkRecord; Text and Raw take any text.
        if (kind == Records::Kind::Text || kind == Records::Kind::Raw || text.empty())
            return true;
        if (kind == Records::Kind::Real)
            return Values::strictReal(std::string(text)).has_value();
        number = Values::strictInteger(std::string(text));
        break;
    }
    case od::json_type::number: {
        const std::optional<Json> read = numberOf(value);
        if (!read || isKey) // a key that is a number is written back as text: left to the strict reading
            return false;
        if (kind == Records::Kind::Text || kind == Records::Kind::Raw)
            return true;
        if (kind == Records::Kind::Real)
            return Values::strictReal(*read).has_value();
        number = Values::strictInteger(*read);
        break;
    }
    }
    if (!number)
        return false;
    if (const Bound *bound = boundOf(name)) {
        // Own update times are bounded by the clock plus a day, read when the scan started: a
        // lastUpdatedTime two days ahead fails.
        const std::int64_t high = bound->ownTime ? latestOwnTime : bound->high;
        if (*number < bound->low || *number > high)
            return false;
    }
    // Only these two values are kept from the fields for the merge; the others are checked and
    // dropped.
    if (std::string_view(name) == "memberId")
        record.memberId = *number;
    else if (std::string_view(name) == "lastUpdatedTime")
        record.updated = *number;
    return true;
}

} // namespace

void checkRecord(const Json &raw, const Records::Fields &fields, std::size_t index)
{
    // Each refuse throws, so a failed check never reaches the next line; index names the record in
    // the message.
    const auto refuse = [index](const std::string &why) {
        throw HttpError{400, "record " + std::to_string(index) + ": " + why};
    };
    const std::int64_t latestOwnTime = Crypto::nowMs() + kClockSkewMs;
    for (const auto &[name, kind] : fields) {
        const Json &value = member(raw, name);
        if (value.is_null())
            continue;
        if (value.is_structured())
            refuse(std::string(name) + " is not a plain value");
        // Text and Raw fields take any plain value, and an empty text passes for every kind.
        if (kind == Records::Kind::Text || kind == Records::Kind::Raw
            || (value.is_string() && value.get_ref<const std::string &>().empty()))
            continue;
        if (kind == Records::Kind::Real) {
            if (!Values::strictReal(value))
                refuse(std::string(name) + " is not a number");
            continue;
        }
        const auto number = Values::strictInteger(value);
        if (!number)
            refuse(std::string(name) + " is not an integer");
        if (const Bound *bound = boundOf(name)) {
            const std::int64_t high = bound->ownTime ? latestOwnTime : bound->high;
            // The message carries the range actually applied, so an own time shows the clock-based
            // limit, not the unused high.
            if (*number < bound->low || *number > high)
                refuse(std::string(name) + " out of range (" + std::to_string(bound->low) + " to "
                       + std::to_string(high) + ")");
        }
    }
}

// Checks first, so normalize only sees records that passed every field rule.
Json checkedRecord(const Json &raw, const Records::Fields &fields, std::size_t index)
{
    checkRecord(raw, fields, index);
    return Records::normalize(raw, fields);
}


Json Uploaded::document() const
{
    if (doc)
        return *doc;
    // A text the scan has read whole: nlohmann takes it as well.
    Json parsed = Json::parse(text, nullptr, false);
    // With exceptions off, a failed parse comes back discarded rather than throwing, and it
    // becomes a 400 here.
    if (parsed.is_discarded())
        throw HttpError{400, "body is not JSON"};
    return parsed;
}

std::optional<std::vector<Uploaded>> scanUpload(const std::string &body, const Records::Fields &fields,
                                                const char *keyName)
{
    // The seen mask below has one bit per field in a 64-bit word, so longer field lists are not
    // scanned.
    if (fields.size() > 64)
        return std::nullopt;
    std::unordered_map<std::string_view, std::size_t> known;
    for (std::size_t i = 0; i < fields.size(); ++i)
        known.emplace(fields[i].first, i);
    // simdjson reads from a padded copy of the body, whose bytes sit at the same offsets as in
    // body.
    const simdjson::padded_string padded(body);
    od::parser parser;
    od::document document;
    od::array array;
    if (failed(parser.iterate(padded).get(document)) || failed(document.get_array().get(array)))
        return std::nullopt;
    const std::int64_t latestOwnTime = Crypto::nowMs() + kClockSkewMs;
    std::vector<Uploaded> records;
    std::size_t count = 0;
    for (auto element : array) {
        if (++count > Limits::kRecords)
            return std::nullopt;
        od::value value;
        od::json_type type;
        if (failed(element.get(value)) || failed(value.type().get(type)))
            return std::nullopt;
        // Elements that are not objects are checked for well-formed JSON and yield no record.
        if (type != od::json_type::object) {
            if (!validValue(value))
                return std::nullopt;
            continue;
        }
        od::object object;
        std::string_view text;
        bool any = false;
        // raw_json consumes the object to get its text, and reset rewinds it so its fields can be
        // walked next.
        if (failed(value.get_object().get(object)) || failed(object.raw_json().get(text))
            || failed(object.reset().get(any)))
            return std::nullopt;
        Uploaded record;
        // The view points into the padded copy; its offset from padded.data() maps it back to the
        // same bytes of body.
        record.text = std::string_view(body).substr(std::size_t(text.data() - padded.data()), text.size());
        std::uint64_t seen = 0;
        for (auto field : object) {
            std::string_view name;
            od::value item;
            if (failed(field.unescaped_key().get(name)) || failed(field.value().get(item)))
                return std::nullopt;
            const auto it = known.find(name);
            if (it == known.end()) {
                if (!validValue(item))
                    return std::nullopt;
                continue;
            }
            // nlohmann keeps the last of a repeated member: not worth copying here.
            const std::uint64_t bit = std::uint64_t(1) << it->second;
            if (seen & bit)
                return std::nullopt;
            seen |= bit;
            if (!takeField(item, fields[it->second], it->first == keyName, latestOwnTime, record))
                return std::nullopt;
        }
        records.push_back(std::move(record));
    }
    return records; // text after the array: Http::quickJsonCheck has looked for it
}

} // namespace RecordCheck
