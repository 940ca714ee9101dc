// The quick reading of a card upload against the strict one: whatever the
// strict reading refuses, the quick one leaves to it; whatever the quick one
// takes, it reads as the strict one does.
#include "Http.h"
#include "RecordCheck.h"

#include <QTest>

#include <optional>
#include <string>
#include <vector>

// Lets std::string serve as a QTest data column type.
Q_DECLARE_METATYPE(std::string)

namespace {

// The fields both readings must produce for each record; the defaulted == compares all three.
struct Read
{
    std::string key;
    std::int64_t memberId = 0;
    std::int64_t updated = 0;
    bool operator==(const Read &) const = default;
};

// The strict reading as the sync takes it; nothing when it refuses the body.
std::optional<std::vector<Read>> strictly(const std::string &body)
{
    try {
        const Json doc = Http::parseJson(body);
        // A body that is not an array, or that holds more than Limits::kRecords entries, is
        // refused as a whole.
        if (!doc.is_array() || doc.size() > Limits::kRecords)
            return std::nullopt;
        std::vector<Read> records;
        for (std::size_t i = 0; i < doc.size(); ++i) {
            // Entries that are not objects are passed over, so "[1,\"x\",[2],{...},null]" reads as
            // one record.
            if (!doc[i].is_object())
                continue;
            // checkRecord refuses a record by throwing HttpError, which the catch below turns into
            // no result for the whole body.
            RecordCheck::checkRecord(doc[i], Records::pointCard(), i);
            // A memberId or lastUpdatedTime that is missing or not a strict integer reads as 0.
            // The quick reading has to give the same 0.
            records.push_back({Values::textOf(Values::member(doc[i], "cardKey")),
                               Values::strictInteger(Values::member(doc[i], "memberId")).value_or(0),
                               Values::strictInteger(Values::member(doc[i], "lastUpdatedTime")).value_or(0)});
        }
        return records;
    } catch (const HttpError &) {
        return std::nullopt;
    }
}

// The quick path without a parsed document. quickJsonCheck returning false, or throwing, means the
// body is left to the strict path, as does scanUpload returning nothing. Each record's own text
// must then parse on its own, since that text is what gets stored.
std::optional<std::vector<Read>> quickly(const std::string &body)
{
    Http::Request req;
    req.body = body;
    try {
        if (!Http::quickJsonCheck(req))
            return std::nullopt;
    } catch (const HttpError &) {
        return std::nullopt;
    }
    const auto scanned = RecordCheck::scanUpload(body, Records::pointCard(), "cardKey");
    // No scan result means the quick reading declined; the test counts that the same as a refusal.
    if (!scanned)
        return std::nullopt;
    std::vector<Read> records;
    for (const RecordCheck::Uploaded &record : *scanned) {
        // The scanner reports each record's key, member and time directly, with no document built.
        records.push_back({record.key, record.memberId, record.updated});
        // The text handed on for storing is the record itself.
        if (Json::parse(record.text, nullptr, false).is_discarded())
            return std::nullopt;
    }
    return records;
}

// count point cards keyed k0, k1, … with memberId "7". manyCards(2) gives
// [{"cardKey":"k0","memberId":"7"},{"cardKey":"k1","memberId":"7"}], and manyCards(0) gives "[]".
std::string manyCards(int count)
{
    std::string body = "[";
    for (int i = 0; i < count; ++i)
        body += (i ? "," : "") + std::string("{\"cardKey\":\"k") + std::to_string(i) + "\",\"memberId\":\"7\"}";
    return body + "]";
}

} // namespace

class TestRecordCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quickReadingAgreesWithTheStrictOne_data()
    {
        QTest::addColumn<std::string>("body");
        QTest::addColumn<bool>("accepted"); // by the strict reading
        QTest::addColumn<bool>("quick");    // read without a document

        // Adds one data row: a name, the body, and the two expected outcomes.
        const auto row = [](const char *name, std::string body, bool accepted, bool quick) {
            QTest::newRow(name) << std::move(body) << accepted << quick;
        };
        row("as the phone uploads", "[{\"cardKey\":\"k1\",\"name\":\"Noodles\",\"memberId\":\"7\",\"point\":\"3\","
                                    "\"lastUpdatedTime\":\"1700000000000\",\"lastUpdatedUserId\":\"\"}]", true, true);
        // Numbers in place of strings, including 1.7e12 written with an exponent, must read the
        // same on both paths.
        row("numbers as numbers", "[{\"cardKey\":\"k1\",\"memberId\":7,\"point\":3,\"lastUpdatedTime\":1.7e12}]", true, true);
        row("escaped key and text", "[{\"cardKey\":\"k\\u00e9\\\"\",\"name\":\"a\\nb\",\"memberId\":\"7\"}]", true, true);
        row("no member, null time", "[{\"cardKey\":\"k1\",\"lastUpdatedTime\":null}]", true, true);
        // An unknown member holding nested arrays and objects must be skipped whole by the scanner
        // without losing its place.
        row("unknown nested member", "[{\"cardKey\":\"k1\",\"extra\":{\"a\":[1,{\"b\":null}]},\"memberId\":\"7\"}]", true, true);
        row("other values between records", "[1,\"x\",[2],{\"cardKey\":\"k1\"},null]", true, true);
        row("an empty list", "[]", true, true);
        row("a thousand records", manyCards(1000), true, true);
        // One record past the limit, refused by both paths.
        row("more records than allowed", manyCards(int(Limits::kRecords) + 1), false, false);
        row("not an integer", "[{\"cardKey\":\"k1\",\"point\":\"2abc\"}]", false, false);
        // "2000000" is a well-formed integer that the point card record still refuses as out of
        // range.
        row("out of range", "[{\"cardKey\":\"k1\",\"point\":\"2000000\"}]", false, false);
        row("updated far ahead", "[{\"cardKey\":\"k1\",\"lastUpdatedTime\":\"4000000000000\"}]", false, false);
        row("a flag for a count", "[{\"cardKey\":\"k1\",\"point\":true}]", false, false);
        row("a structured known member", "[{\"cardKey\":\"k1\",\"name\":{\"x\":1}}]", false, false);
        // Too large for 64 bits: both paths have to refuse it rather than wrap it or round it.
        row("beyond 64 bits", "[{\"cardKey\":\"k1\",\"memberId\":123456789012345678901234}]", false, false);
        // An escape that is not valid JSON inside a member nobody reads must still be refused. The
        // quick path may not skip over it unchecked.
        row("bad escape where nobody looks", "[{\"cardKey\":\"k1\",\"extra\":\"\\q\"}]", false, false);
        row("broken inside an unknown member", "[{\"cardKey\":\"k1\",\"extra\":[1,,2]}]", false, false);
        row("text after the list", "[{\"cardKey\":\"k1\"}] x", false, false);
        // 40 opening and 40 closing brackets: refused for depth by both paths.
        row("nested too deep", std::string(40, '[') + std::string(40, ']'), false, false);
        // Taken by the strict reading, left to it by the quick one.
        row("a member twice", "[{\"cardKey\":\"k1\",\"point\":\"1\",\"point\":\"2\"}]", true, false);
        // A numeric key and, below, a lone object are taken by the sync, but the quick path
        // declines them.
        row("a key that is a number", "[{\"cardKey\":5,\"memberId\":\"7\"}]", true, false);
        row("one record, no list", "{\"cardKey\":\"k1\"}", true, false);
    }

    void quickReadingAgreesWithTheStrictOne()
    {
        QFETCH(std::string, body);
        QFETCH(bool, accepted);
        QFETCH(bool, quick);
        const auto strict = strictly(body);
        const auto fast = quickly(body);
        // strictly() refuses anything that is not an array, so for the lone-object row its result
        // would not match the accepted column. There only the quick outcome is checked.
        if (body.front() == '[')
            QCOMPARE(strict.has_value(), accepted);
        QCOMPARE(fast.has_value(), quick);
        // Whenever the quick path takes a body, its records must equal the strict ones, field for
        // field and in order.
        if (fast)
            QVERIFY(*fast == *strict);
    }
};

QTEST_APPLESS_MAIN(TestRecordCheck)
#include "tst_recordcheck.moc"
