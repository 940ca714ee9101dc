#pragma once

#include "Records.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What an uploaded record may hold: the checks every upload passes before
// anything of it is stored, and the quick reading of the usual re-sync.
namespace RecordCheck {

using Json = nlohmann::json;

// A malformed or out-of-range known field refuses the whole request
// (HttpError 400, naming the record and the field).
void checkRecord(const Json &raw, const Records::Fields &fields, std::size_t index);
Json checkedRecord(const Json &raw, const Records::Fields &fields, std::size_t index);

// A record of an upload as a merge needs it to decide whether to store it.
struct Uploaded
{
    std::string key;
    std::int64_t memberId = 0; // 0 when absent or empty
    std::int64_t updated = 0;  // lastUpdatedTime, 0 when absent or empty
    std::string_view text;     // the record's JSON text within the body
    const Json *doc = nullptr; // or its document, when the strict reading made one

    // The record's document, for one that is stored.
    Json document() const;
};

// The object records of an array body, read and checked without building
// its document: a re-sync sends a thousand records of which few changed, and
// only those are worth one. Nothing when the body is anything else, or
// unusual (a member twice, a number beyond 64 bits, a key that is no text),
// or checkRecord would refuse a record: the strict reading then answers
// exactly as it always has. The body must have passed Http::quickJsonCheck.
std::optional<std::vector<Uploaded>> scanUpload(const std::string &body, const Records::Fields &fields,
                                                const char *keyName);

} // namespace RecordCheck
