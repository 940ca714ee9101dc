#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Values arrive as JSON numbers or as texts (the phone uploads everything it
// read from its store as text); these read them the way the phone does:
// leading blanks, a sign, the digits up to the first other character.
namespace Values {

using Json = nlohmann::json;

std::int64_t integerOf(const std::string &text);
double realOf(const std::string &text);

// Strict readings of what a client sent: the whole text must be the number
// ("2abc", "", " 2", 2^63 and beyond are not integers). An integer may also
// be written as an integral real ("4.0", 4.0) of at most 2^53.
std::optional<std::int64_t> strictInteger(const std::string &text);
std::optional<std::int64_t> strictInteger(const Json &value);
// Finite decimal reals only (no "inf", "nan" or hexadecimal).
std::optional<double> strictReal(const std::string &text);
std::optional<double> strictReal(const Json &value);

std::int64_t integerOf(const Json &value);
double realOf(const Json &value);
// Text form: strings as they are, numbers in decimal, null/absent empty.
std::string textOf(const Json &value);

// Member of an object, or null when absent (or the value is no object).
const Json &member(const Json &object, const char *name);

std::vector<std::int64_t> storeIdList(const std::string &text);
std::string joinIds(const std::vector<std::int64_t> &ids);

// Kilometres over the earth's surface.
double distanceKm(double lat1, double lon1, double lat2, double lon2);

} // namespace Values
