/*
 * Each accessor returns one fixed list of (name, Kind) pairs, built once as a function-local
 * static, so every caller shares the same vector and the reference stays valid until exit.
 * normalize walks such a list over one uploaded record and builds a fresh object holding only the
 * listed fields, each converted by its Kind through the Values helpers. Members the list does not
 * name are dropped, and listed members that read as null are left out.
 */
#pragma once

#include "Values.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Field lists of the loyalty records the phone uploads, with how each is
// answered: texts stay texts, numbers go out as JSON numbers.
namespace Records {

// Store hours and rest days are kept in the stores' own time (Shanghai, UTC+8, no DST).
constexpr std::int64_t kStoreUtcOffsetMs = 8LL * 3600 * 1000;

// Text goes through Values::textOf, Integer through integerOf and Real through realOf, while Raw
// keeps whatever JSON type arrived. In normalize, all but Text treat an empty string as unset.
enum class Kind { Text, Integer, Real, Raw };
using Field = std::pair<const char *, Kind>;
using Fields = std::vector<Field>;

// The order of the pairs is the order normalize visits the fields. A name listed twice would be
// written twice, and the later conversion would win.
inline const Fields &pointCard()
{
    static const Fields fields{
        {"cardKey", Kind::Text}, {"name", Kind::Text}, {"memberId", Kind::Integer},
        {"member", Kind::Text}, {"eventId", Kind::Integer}, {"point", Kind::Integer},
        {"isUsed", Kind::Integer}, {"isDeleted", Kind::Integer}, {"merchantId", Kind::Integer},
        {"lastUpdatedTime", Kind::Integer}, {"lastUpdatedUserId", Kind::Integer},
        {"lastUpdatedUser", Kind::Text}, {"picture", Kind::Text}, {"detailPic", Kind::Text},
        {"startTime", Kind::Integer}, {"endTime", Kind::Integer}, {"storeName", Kind::Text},
        {"brief", Kind::Text}, {"detail", Kind::Text}, {"totalPoints", Kind::Integer},
        {"storeId", Kind::Integer}, {"enableStoreIds", Kind::Text}};
    return fields;
}

// Log records of a point card carry their own time and user fields (updatedTime, updatedUser)
// rather than the lastUpdated ones of the card itself.
inline const Fields &pointCardLog()
{
    static const Fields fields{
        {"cardKey", Kind::Text}, {"name", Kind::Text}, {"memberId", Kind::Integer},
        {"member", Kind::Text}, {"eventId", Kind::Integer}, {"bPoint", Kind::Integer},
        {"aPoint", Kind::Integer}, {"actionType", Kind::Integer}, {"merchantId", Kind::Integer},
        {"updatedTime", Kind::Integer}, {"updatedUserId", Kind::Integer},
        {"updatedUser", Kind::Text}, {"storeId", Kind::Integer}};
    return fields;
}

inline const Fields &memberCoupons()
{
    static const Fields fields{
        {"couponKey", Kind::Text}, {"name", Kind::Text}, {"memberId", Kind::Integer},
        {"member", Kind::Text}, {"eventId", Kind::Integer}, {"leftCount", Kind::Integer},
        {"isDeleted", Kind::Integer}, {"merchantId", Kind::Integer},
        {"lastUpdatedTime", Kind::Integer}, {"picture", Kind::Text}, {"detailPic", Kind::Text},
        {"storeName", Kind::Text}, {"totalPoints", Kind::Integer}, {"detail", Kind::Text},
        {"brief", Kind::Text}, {"startTime", Kind::Integer}, {"endTime", Kind::Integer},
        {"storeId", Kind::Integer}, {"enableStoreIds", Kind::Text}, {"status", Kind::Integer}};
    return fields;
}

inline const Fields &memberCouponLogs()
{
    static const Fields fields{
        {"logId", Kind::Integer}, {"couponKey", Kind::Text}, {"name", Kind::Text},
        {"memberId", Kind::Integer}, {"member", Kind::Text}, {"eventId", Kind::Integer},
        {"leftCount", Kind::Integer}, {"isDeleted", Kind::Integer},
        {"merchantId", Kind::Integer}, {"updatedTime", Kind::Integer},
        {"storeId", Kind::Integer}};
    return fields;
}

// Only this list has Real fields (the store coordinates). requestTime and requestType are Raw, so
// a number or a text passes through unchanged.
inline const Fields &reservation()
{
    static const Fields fields{
        {"reservationId", Kind::Integer}, {"requestName", Kind::Text},
        {"requestTel", Kind::Text}, {"peopleCount", Kind::Integer},
        {"appointmentTime", Kind::Integer}, {"requestTime", Kind::Raw},
        {"requestMember", Kind::Integer}, {"storeKey", Kind::Text},
        {"merchantId", Kind::Integer}, {"gender", Kind::Text}, {"addInfo", Kind::Text},
        {"requestType", Kind::Raw}, {"isBox", Kind::Integer}, {"storeName", Kind::Text},
        {"storeAddress", Kind::Text}, {"storeTel", Kind::Text}, {"storeLat", Kind::Real},
        {"storeLon", Kind::Real}};
    return fields;
}

// The record's known fields in natural JSON types. An empty text in a number
// field is how the phone uploads an unset value: it stays unset.
inline Values::Json normalize(const Values::Json &record, const Fields &fields)
{
    // Starting from an empty object means a record with none of the fields yields {} rather than
    // null.
    Values::Json out = Values::Json::object();
    for (const auto &[name, kind] : fields) {
        const Values::Json &value = Values::member(record, name);
        if (value.is_null())
            continue;
        switch (kind) {
        case Kind::Text:
            // There is no empty check here, so an empty text stays an empty text in the output.
            out[name] = Values::textOf(value);
            break;
        case Kind::Integer:
            // For example, {"point": ""} leaves point out of the result, while {"point": 0} and
            // {"point": "0"} both reach integerOf.
            if (value.is_string() && value.get<std::string>().empty())
                break;
            out[name] = Values::integerOf(value);
            break;
        case Kind::Real:
            if (value.is_string() && value.get<std::string>().empty())
                break;
            out[name] = Values::realOf(value);
            break;
        case Kind::Raw:
            if (value.is_string() && value.get<std::string>().empty())
                break;
            out[name] = value;
            break;
        }
    }
    return out;
}

} // namespace Records
