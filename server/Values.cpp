/*
 * Reads numbers and texts out of JSON values and out of strings in two manners. The lenient
 * readers never fail and fall back to zero or to a saturated limit. The strict readers give an
 * empty optional unless the whole input is the number. Each JSON overload dispatches on the
 * value's type and hands strings to the string overload of the same manner. Helpers for
 * comma-separated id lists and for great-circle distance follow.
 */
#include "Values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Values {

// Leading blanks, one optional sign, then digits up to the first other character: "  -12x" gives
// -12, and text with no digits gives 0.
std::int64_t integerOf(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Checked before multiplying, so the value never passes the int64 maximum; overflowing
        // text saturates, and "-9223372036854775808" comes out as INT64_MIN this way.
        if (value > (limit - digit) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min() : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

double realOf(const std::string &text)
{
    const char *start = text.c_str();
    char *end = nullptr;
    const double value = std::strtod(start, &end);
    // Text strtod cannot read at all, or text that overflows to infinity such as "1e999", gives 0.
    if (end == start || !std::isfinite(value))
        return 0.0;
    return value;
}

std::optional<double> strictReal(const std::string &text)
{
    // The character whitelist shuts out blanks, "inf", "nan" and hexadecimal; strtod must then
    // consume everything, so "1-2" passes the whitelist but is refused.
    if (text.empty() || text.size() > 64
        || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return std::nullopt;
    const char *start = text.c_str();
    char *end = nullptr;
    const double value = std::strtod(start, &end);
    if (end != start + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> strictReal(const Json &value)
{
    if (value.is_number()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (value.is_string())
        return strictReal(value.get<std::string>());
    return std::nullopt;
}

// Accepts only whole values up to 2^53, where every integer is exact as a double: 4.0 gives 4,
// while 4.5 and 1e300 give nothing.
static std::optional<std::int64_t> integralReal(double d)
{
    constexpr double limit = 9007199254740992.0; // 2^53
    if (!std::isfinite(d) || std::fabs(d) > limit || std::trunc(d) != d)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

std::optional<std::int64_t> strictInteger(const std::string &text)
{
    std::size_t i = 0;
    // Only '-' is taken here; a leading '+' goes to the real reading below, so "+4" still gives 4.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    if (i == text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            // "4.0" and "4e0" are integers too; anything else is not.
            const auto real = strictReal(text);
            return real ? integralReal(*real) : std::nullopt;
        }
        // A digit run long enough to wrap the unsigned accumulator is refused outright and never
        // reaches the real reading.
        if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10)
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // INT64_MIN's magnitude is one above the int64 maximum and cannot be negated as a signed
    // value, hence its own case.
    if (negative) {
        if (value > max + 1)
            return std::nullopt;
        return value == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
    }
    if (value > max)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> strictInteger(const Json &value)
{
    // Tested first because nlohmann also reports unsigned numbers as integers; above the int64
    // maximum they are refused rather than read as a wrapped value.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float())
        return integralReal(value.get<double>());
    if (value.is_string())
        return strictInteger(value.get<std::string>());
    return std::nullopt;
}

std::int64_t integerOf(const Json &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // Truncates toward zero, so -2.7 gives -2; the 9.2e18 bound keeps the cast inside the int64
    // range.
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            return 0;
        return static_cast<std::int64_t>(d);
    }
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string())
        return integerOf(value.get<std::string>());
    return 0;
}

double realOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return realOf(value.get<std::string>());
    return 0.0;
}

std::string textOf(const Json &value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return {};
    return value.dump();
}

const Json &member(const Json &object, const char *name)
{
    static const Json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(name);
    return it == object.end() ? none : *it;
}

std::vector<std::int64_t> storeIdList(const std::string &text)
{
    std::vector<std::int64_t> ids;
    std::size_t start = 0;
    // The <= lets a trailing comma end cleanly: "1,2," reads 1, 2 and then a skipped empty piece.
    // Unreadable pieces are kept, so "3, x,,5" gives 3, 0, 5. Empty text gives no ids.
    while (start <= text.size() && !text.empty()) {
        const std::size_t comma = text.find(',', start);
        const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!piece.empty())
            ids.push_back(integerOf(piece));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return ids;
}

std::string joinIds(const std::vector<std::int64_t> &ids)
{
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(ids[i]);
    }
    return out;
}

// Haversine formula; one degree of latitude along a meridian gives about 111.2 km. The min keeps
// rounding from handing asin a value above 1.
double distanceKm(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double radius = 6371.0088;
    constexpr double toRad = 3.14159265358979323846 / 180.0;
    const double dLat = (lat2 - lat1) * toRad;
    const double dLon = (lon2 - lon1) * toRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(lat1 * toRad) * std::cos(lat2 * toRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * radius * std::asin(std::min(1.0, std::sqrt(a)));
}

} // namespace Values
