/*
 * Maps each loyalty-service operation onto a request through the shared HttpClient clients. Paths
 * are built with the company and pass keys, and the raw answer goes to an Answers helper or to a
 * parser in the callback. reservedStores and mapStoreId pass their results on to OuterRequest for
 * store details. Point cards and coupons go through SyncEngine, while reservation history replaces
 * the member's rows itself; these methods return local rows at once and give fresh rows to the
 * block later. doReservation uses postOnce, so the network layer never resends a booking.
 */
#include "InnerRequest.h"

#include "Answers.h"
#include "BuildConfig.h"
#include "Cipher.h"
#include "EditionConfig.h"
#include "HttpClient.h"
#include "MemberCouponLogs.h"
#include "OuterRequest.h"
#include "PointCardLog.h"
#include "SQLiteHelper.h"
#include "SyncEngine.h"
#include "Tools.h"
#include "UserMgr.h"

#include <QJsonDocument>
#include <QVariantMap>

#include <utility>

namespace {

// Path with the URL parameters, then the company key, then the pass key; no merchant key.
QString loyaltyPath(const QString &method, const std::optional<QVariantList> &urlParams = std::nullopt)
{
    return HttpClient::sharedClientByThirdParty(method, urlParams, true, true);
}

// Puts the value under "array", the only key the ArrayBody encoding sends.
QVariantMap arrayParams(const QJsonValue &array)
{
    return QVariantMap{{QStringLiteral("array"), QVariant::fromValue(array)}};
}

// Only checks that the body is valid JSON; the parsed document is thrown away.
bool parses(const QByteArray &body)
{
    QJsonParseError error{};
    QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError;
}

// Shared by the event list methods: answers go through Answers::recordList<Event>, failures
// through Answers::failTo, and both end in the same block.
void eventList(const QString &method, const QVariantMap &params, InnerRequest::EventsBlock block)
{
    HttpClient::sharedClient().post(loyaltyPath(method), params, Answers::handTo(block, &Answers::recordList<Event>),
                                    Answers::failTo(block));
}

// The member's own records: local ones now, the services' list later. The
// engine replaces only the member's rows, and only when nothing of the member
// changed while the request was out.
template <class T>
QList<T> fetchOwnRecords(SyncLedger::Kind kind, qint64 memberId, std::function<QList<T>()> readLocal,
                         std::function<void(QList<T>)> block)
{
    // When SyncEngine calls back, the local rows are read again, so block sees whatever the engine
    // stored.
    SyncEngine::shared().fetch(kind, memberId, [readLocal, block] {
        if (block)
            block(readLocal());
    });
    // Read now, before any answer, so the caller gets the current rows synchronously.
    return readLocal();
}

} // namespace

bool InnerRequest::checkJSONString(const QByteArray &answer, bool isArray)
{
    return Answers::checkJSONString(answer, isArray);
}

void InnerRequest::getNearbyStoreEventsByCompany(int eventType, int startIndex, int endIndex, EventsBlock block)
{
    // Position is read when the call is made, not when the answer arrives.
    eventList(QStringLiteral("getNearbyStoreEventsByCompany2"),
              {{QStringLiteral("lat"), UserMgr::getCurLat()},
               {QStringLiteral("lon"), UserMgr::getCurLon()},
               {QStringLiteral("startIndex"), startIndex},
               {QStringLiteral("endIndex"), endIndex},
               {QStringLiteral("eventType"), eventType}},
              std::move(block));
}

void InnerRequest::shakeStoreEvents(int eventType, int shakeCount, EventsBlock block)
{
    eventList(QStringLiteral("shakeStoreEvents"),
              {{QStringLiteral("lat"), UserMgr::getCurLat()},
               {QStringLiteral("lon"), UserMgr::getCurLon()},
               {QStringLiteral("eventType"), eventType},
               {QStringLiteral("shakeCount"), shakeCount}},
              std::move(block));
}

void InnerRequest::reservedStoreIds(std::function<void(bool, std::optional<QJsonArray>)> block)
{
    HttpClient::sharedClient().post(
        loyaltyPath(QStringLiteral("reservedStoreIds")), std::nullopt,
        [block](const QByteArray &body) {
            if (!block)
                return;
            // An answer that is not a JSON array still reports true, but with no ids.
            if (Answers::checkJSONString(body, true))
                block(true, QJsonDocument::fromJson(body).array());
            else
                block(true, std::nullopt);
        },
        Answers::failTo(block));
}

void InnerRequest::reservedStores(std::function<void(bool, std::optional<QList<Store>>)> block)
{
    reservedStoreIds([block](bool ok, std::optional<QJsonArray> ids) {
        // A failure, a non-array answer and an empty array all give false with no stores.
        if (!ok || !ids || ids->isEmpty()) {
            if (block)
                block(false, std::nullopt);
            return;
        }
        QList<Field> storeIds;
        for (const QJsonValue &id : std::as_const(*ids))
            storeIds.append(Field(id));
        // The OuterRequest lookup answers the block directly.
        OuterRequest::getStoreListByID(storeIds, block);
    });
}

QList<PointCard> InnerRequest::getPointCardsByCompany(qint64 memberId, std::function<void(QList<PointCard>)> block)
{
    return fetchOwnRecords<PointCard>(
        SyncLedger::Kind::PointCards, memberId,
        [memberId] { return SQLiteHelper::getInstance().getAllPointCard(memberId); }, std::move(block));
}

void InnerRequest::refreshPointCardsByCompany(qint64 memberId, std::function<void()> block)
{
    SyncEngine::shared().fetch(SyncLedger::Kind::PointCards, memberId, std::move(block));
}

QList<MemberCoupons> InnerRequest::getMemberCouponsByCompany(qint64 memberId,
                                                             std::function<void(QList<MemberCoupons>)> block)
{
    return fetchOwnRecords<MemberCoupons>(
        SyncLedger::Kind::Coupons, memberId,
        [memberId] { return SQLiteHelper::getInstance().getAllMemberCoupons(memberId); }, std::move(block));
}

QList<Reservation> InnerRequest::reservationHistory(qint64 memberId, std::function<void(QList<Reservation>)> block)
{
    // The company key comes before the member id here.
    const QString path =
        HttpClient::sharedClientByThirdParty(QStringLiteral("reservationHistory"), true, QVariantList{memberId}, true);
    auto readLocal = [memberId] { return SQLiteHelper::getInstance().getAllReservationHistory(memberId); };
    // No failure callback is passed, so a failed request never calls block; the caller keeps the
    // rows returned below.
    HttpClient::sharedClient().post(path, std::nullopt, [memberId, readLocal, block](const QByteArray &body) {
        // Only this member's bookings: another member's stay on the phone.
        if (!body.isEmpty() && parses(body))
            SQLiteHelper::getInstance().replaceMemberRows<Reservation>(memberId, body);
        if (block)
            block(readLocal());
    });
    return readLocal();
}

void InnerRequest::syncPointCard(qint64 memberId, std::function<void(bool)> block)
{
    SyncEngine::shared().sync(SyncLedger::Kind::PointCards, memberId, std::move(block));
}

void InnerRequest::syncMemberCoupon(qint64 memberId, std::function<void(bool)> block)
{
    SyncEngine::shared().sync(SyncLedger::Kind::Coupons, memberId, std::move(block));
}

// Both log syncs make the same resumeAll call; the engine decides which kinds are waiting.
void InnerRequest::syncPointCardLog()
{
    SyncEngine::shared().resumeAll();
}

void InnerRequest::syncMemberCouponLog()
{
    SyncEngine::shared().resumeAll();
}

void InnerRequest::mapMemberId(const QString &outerMemberId, const std::optional<QString> &account,
                               const std::optional<QString> &phone,
                               std::function<void(bool, std::optional<qint64>)> block, EmptyAnswerBlock emptyAnswer)
{
    const QVariantMap params{{QStringLiteral("outerMemberId"), outerMemberId},
                             {QStringLiteral("account"), account.value_or(QString())},
                             {QStringLiteral("phone"), phone.value_or(QString())}};
    HttpClient::sharedClient().post(
        loyaltyPath(QStringLiteral("mapMemberId")), params,
        [block, emptyAnswer](const QByteArray &body) {
            // An empty body goes only to emptyAnswer, never to block.
            if (body.isEmpty()) {
                if (emptyAnswer)
                    emptyAnswer();
                return;
            }
            if (block)
                block(true, Answers::integer(body));
        },
        Answers::failTo(block));
}

void InnerRequest::mapStoreId(const Field &merchantId, const Field &storeId,
                              std::function<void(bool, std::optional<Store>)> block)
{
    const QVariantMap params{{QStringLiteral("merchantId"), merchantId.text()},
                             {QStringLiteral("storeId"), storeId.text()}};
    HttpClient::sharedClient().post(
        loyaltyPath(QStringLiteral("mapStoreId")), params,
        [block](const QByteArray &body) {
            // With no block, the answer is not parsed and no store lookup starts.
            if (!block || body.isEmpty())
                return;
            QString text = Answers::text(body);
            // Quotes are removed so that an answer sent as a JSON string reads as an integer.
            text.remove(u'"');
            // Only a found store reaches block; a failed lookup leaves block uncalled.
            OuterRequest::getStoreInfo(Field(NumberRule::readInteger(text)),
                                       [block](bool ok, std::optional<Store> store) {
                                           if (ok && store)
                                               block(true, std::move(store));
                                       });
        },
        Answers::failTo(block));
}

void InnerRequest::salesEventsByOuterStore(int eventType, const Field &outStoreId, EventsBlock block)
{
    // The company key travels here as a URL parameter, between event type and store id, and the
    // path builder adds none.
    const QVariantList urlParams{eventType, EditionConfig::text(QStringLiteral("COMPANY_KEY")), outStoreId.text()};
    const QString path =
        HttpClient::sharedClientByThirdParty(QStringLiteral("salesEventsByOuterStore"), urlParams, false, true);
    HttpClient::sharedClient().post(path, std::nullopt, Answers::handTo(block, &Answers::recordList<Event>),
                                    Answers::failTo(block));
}

void InnerRequest::enableReserved(const Field &outerStoreId,
                                  std::function<void(bool, std::optional<Reservation>)> block)
{
    HttpClient::sharedClient().post(
        loyaltyPath(QStringLiteral("enableReserved")), QVariantMap{{QStringLiteral("outerStoreId"), outerStoreId.text()}},
        Answers::handTo(block, &Answers::record<Reservation>), Answers::failTo(block));
}

void InnerRequest::doReservation(const Reservation &reservation,
                                 std::function<void(qint64, std::optional<Reservation>)> block,
                                 EmptyAnswerBlock emptyAnswer)
{
    // Never sent twice by the network layer: the member decides whether to book again.
    HttpClient::sharedClient2().postOnce(
        loyaltyPath(QStringLiteral("doReservation")), arrayParams(Tools::dictionaryWithEntity(reservation)),
        [reservation, block, emptyAnswer](const QByteArray &body) {
            if (body.isEmpty()) {
                if (emptyAnswer)
                    emptyAnswer();
                return;
            }
            // Only a positive id counts as accepted. For example, with id 57 the booking is copied
            // with reservationId 57 and stored; zero or a negative id reaches block with the
            // booking as sent.
            const qint64 reservationId = Answers::integer(body);
            if (!block)
                return;
            Reservation accepted = reservation;
            if (reservationId > 0) {
                accepted.reservationId = reservationId;
                SQLiteHelper::getInstance().insertWithEntity(accepted);
            }
            block(reservationId, accepted);
        },
        [block](int) {
            if (block)
                block(0, std::nullopt);
        });
}

void InnerRequest::checkVersion(std::function<void(bool, Field, Field)> block)
{
    // The full address is built from the base URL text rather than as a path relative to the
    // client.
    const QString url = BuildConfig::loyaltyBaseUrl() + u"appsmgr/vxm"_qs + u"/checkVersion/"_qs
        + EditionConfig::text(u"CFBundleIdentifier"_qs) + u'/' + Cipher::generatePassKey();
    HttpClient::sharedClient().get(
        url, std::nullopt,
        [block](const QByteArray &body) {
            if (!block)
                return;
            const std::optional<QJsonObject> answer = Answers::object(body);
            // A body that is not a JSON object leaves block uncalled.
            if (!answer)
                return;
            block(true, Field(answer->value(u"iosBuild"_qs)), Field(answer->value(u"iosUrl"_qs)));
        },
        [block] {
            if (block)
                block(false, Field(), Field());
        });
}
