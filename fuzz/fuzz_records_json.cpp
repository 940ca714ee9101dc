// The one JSON-to-record rule on any answer: every record type, as a list
// answer or a single map, then written back as a map.
#include "Banner.h"
#include "Comment.h"
#include "Entity.h"
#include "Event.h"
#include "MemberCouponLogs.h"
#include "MemberCoupons.h"
#include "News.h"
#include "PointCard.h"
#include "PointCardLog.h"
#include "Reservation.h"
#include "Store.h"
#include "StoreCategory.h"
#include "StoreEvent.h"
#include "StoreSubCategory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

// Reads the document as records of T. An array goes through the list reader and an object through
// the single-record reader, and each result is written back as a map. Anything else, such as the
// null document from unparsable bytes, reads nothing.
template <typename T>
void readAs(const QJsonDocument &document)
{
    if (document.isArray()) {
        for (const T &record : EntityRecords::listFromJson<T>(document.array()))
            EntityRecords::toMap(record);
    } else if (document.isObject()) {
        EntityRecords::toMap(EntityRecords::fromJson<T>(document.object()));
    }
}

// A fold over the comma operator calls readAs once for each listed type, in the order given.
template <typename... T>
void readAsEach(const QJsonDocument &document)
{
    (readAs<T>(document), ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // fromRawData wraps the fuzzer's bytes without copying them, which is sound because the
    // document is only used within this call.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    readAsEach<Banner, Comment, Event, MemberCouponLogs, MemberCoupons, News, PointCard, PointCardLog, Reservation,
               Store, StoreCategory, StoreEvent, StoreSubCategory>(document);
    return 0;
}
