/*
 * Sends the app's store, favourite, member and comment calls as POST requests to the client from
 * HttpClient::sharedClientByKorvani, and hands each answer to a caller block. Every call builds a
 * parameter map, and the parameters pass through setPostParams before they go out. Most calls go
 * through listRequest or recordRequest, which decode the body with Answers and send failures
 * through Answers::failTo. Login, register, the favourite calls and the event list decode their
 * answers by hand. getMyFavorList goes through the SQLite store, and editMemberComment uses
 * postOnce so a comment is sent only one time.
 */
#include "OuterRequest.h"

#include "Answers.h"
#include "EditionConfig.h"
#include "HttpClient.h"
#include "NumberRule.h"
#include "SQLiteHelper.h"
#include "UserMgr.h"

#include <QJsonDocument>
#include <QStringList>

#include <utility>

namespace {

// Every call below except editMemberComment goes through here. Both routes pass the parameters
// through setPostParams, so SKEY is added whenever the edition config gives a non-empty one.
void post(const QString &method, const QVariantMap &params, HttpClient::Success success,
          HttpClient::Failure failure)
{
    HttpClient::sharedClientByKorvani().post(HttpClient::pathByKorvani(method), OuterRequest::setPostParams(params),
                                             std::move(success), std::move(failure));
}

// The body goes to Answers::recordList<T> and the result to the block through Answers::handTo. A
// failed request reaches the block through Answers::failTo; recordRequest below does the same with
// Answers::record<T> for a single record.
template <Entity T>
void listRequest(const QString &method, const QVariantMap &params, OuterRequest::ListBlock<T> block)
{
    post(method, params, Answers::handTo(block, &Answers::recordList<T>), Answers::failTo(block));
}

template <Entity T>
void recordRequest(const QString &method, const QVariantMap &params, OuterRequest::RecordBlock<T> block)
{
    post(method, params, Answers::handTo(block, &Answers::record<T>), Answers::failTo(block));
}

// The text form of a named answer value; "(null)" when the key is missing.
QString textOrNullMarker(const QJsonObject &object, const QString &key)
{
    const Field value(object.value(key));
    // memberLogin and memberRegister use this, so a missing key gives their block the literal
    // marker text rather than no value.
    return value.isSet() ? value.text() : QStringLiteral("(null)");
}

// Joins the id texts with commas and no spaces: ids 12 and 7 give "12,7", and an empty list gives
// an empty string.
QString storeIdsText(const QList<Field> &storeIds)
{
    QStringList texts;
    for (const Field &id : storeIds)
        texts << id.text();
    return texts.join(u',');
}

} // namespace

// A missing map starts empty. QVariantMap::insert replaces, so a non-empty configured SKEY
// overrides any SKEY the caller passed. An empty one leaves the map, including a caller's SKEY, as
// it is.
QVariantMap OuterRequest::setPostParams(const std::optional<QVariantMap> &params)
{
    QVariantMap result = params.value_or(QVariantMap());
    const QString skey = EditionConfig::text(QStringLiteral("SKEY"));
    if (!skey.isEmpty())
        result.insert(QStringLiteral("SKEY"), skey);
    return result;
}

bool OuterRequest::checkJSONString(const QByteArray &answer, bool isArray)
{
    return Answers::checkJSONString(answer, isArray);
}

// The coordinates pass through NumberRule::truncateToInteger here, while
// getEventStoreListByMainCategory sends them as UserMgr gives them.
void OuterRequest::getStoreListBySearch(const QString &keyword, int startIndex, int endIndex, int isVIP,
                                        ListBlock<Store> block)
{
    listRequest<Store>(QStringLiteral("getStoreListBySearch"),
                       {{QStringLiteral("keyword"), keyword},
                        {QStringLiteral("baseLat"), NumberRule::truncateToInteger(UserMgr::getCurLat())},
                        {QStringLiteral("baseLon"), NumberRule::truncateToInteger(UserMgr::getCurLon())},
                        {QStringLiteral("startIndex"), startIndex},
                        {QStringLiteral("endIndex"), endIndex},
                        {QStringLiteral("isVIP"), isVIP}},
                       std::move(block));
}

void OuterRequest::getStoreInfo(const Field &storeId, RecordBlock<Store> block)
{
    recordRequest<Store>(QStringLiteral("getStoreInfo"), {{QStringLiteral("storeID"), storeId.text()}},
                         std::move(block));
}

void OuterRequest::getStoreEventList(const Field &storeId, ListBlock<StoreEvent> block)
{
    post(
        QStringLiteral("getStoreEventList"), {{QStringLiteral("storeID"), storeId.text()}},
        [block](const QByteArray &body) {
            // Unlike listRequest, a body that does not decode into a list reaches no block at all:
            // the block runs only when recordList returns a value.
            std::optional<QList<StoreEvent>> events = Answers::recordList<StoreEvent>(body);
            if (block && events)
                block(true, std::move(events));
        },
        Answers::failTo(block));
}

void OuterRequest::addToMyFavor(const Field &memberId, const Field &storeId, TextBlock block)
{
    post(
        QStringLiteral("addToMyFavor"),
        {{QStringLiteral("memberID"), memberId.text()}, {QStringLiteral("storeID"), storeId.text()}},
        [block](const QByteArray &body) {
            if (!block)
                return;
            // Both branches report success. An empty body gives no text, and any other body gives
            // its text as read by Answers::text.
            if (body.isEmpty())
                block(true, std::nullopt);
            else
                block(true, Answers::text(body));
        },
        Answers::failTo(block));
}

void OuterRequest::removeMyFavor(const Field &memberId, const Field &storeId, FlagBlock block)
{
    post(
        QStringLiteral("removeMyFavor"),
        {{QStringLiteral("memberID"), memberId.text()}, {QStringLiteral("storeID"), storeId.text()}},
        [block](const QByteArray &) {
            if (block)
                block(true);
        },
        [block] {
            if (block)
                block(false);
        });
}

QList<Store> OuterRequest::getMyFavorList(const Field &memberId, std::function<void(QList<Store>)> block)
{
    // The request starts here and the function returns the stored stores at once, before any
    // answer arrives. The block is captured only by the success handler, so a failed request
    // leaves it uncalled.
    post(
        QStringLiteral("getMyFavorList"), {{QStringLiteral("memberID"), memberId.text()}},
        [block](const QByteArray &body) {
            QJsonParseError error{};
            // Only the parse error is used. A non-empty body that parses refreshes the stored
            // Store rows, and the block gets every stored Store row, whether or not the refresh
            // ran.
            QJsonDocument::fromJson(body, &error);
            if (!body.isEmpty() && error.error == QJsonParseError::NoError)
                SQLiteHelper::getInstance().refreshDataWithJSON<Store>(body);
            if (block)
                block(SQLiteHelper::getInstance().getAllEntities<Store>());
        },
        {});
    return SQLiteHelper::getInstance().getAllEntities<Store>();
}

void OuterRequest::getStoreMainCategoryList(int isVIP, ListBlock<StoreCategory> block)
{
    // The record filling of StoreCategory turns its subCategories maps into records.
    listRequest<StoreCategory>(QStringLiteral("getStoreMainCategoryList"), {{QStringLiteral("isVIP"), isVIP}},
                               std::move(block));
}

void OuterRequest::getEventStoreListByMainCategory(const Field &mainCategoryId, const Field &subCategoryId,
                                                   int startIndex, int endIndex, ListBlock<Store> block)
{
    listRequest<Store>(QStringLiteral("getEventStoreListByMainCategory"),
                       {{QStringLiteral("mainCategoryID"), mainCategoryId.text()},
                        {QStringLiteral("subCategoryID"), subCategoryId.text()},
                        {QStringLiteral("baseLat"), UserMgr::getCurLat()},
                        {QStringLiteral("baseLon"), UserMgr::getCurLon()},
                        {QStringLiteral("startIndex"), startIndex},
                        {QStringLiteral("endIndex"), endIndex}},
                       std::move(block));
}

void OuterRequest::getBrandStoreList(const Field &mainCategoryId, const Field &subCategoryId, int startIndex,
                                     int endIndex, ListBlock<Store> block)
{
    listRequest<Store>(QStringLiteral("getBrandStoreList"),
                       {{QStringLiteral("mainCategoryID"), mainCategoryId.text()},
                        {QStringLiteral("subCategoryID"), subCategoryId.text()},
                        {QStringLiteral("startIndex"), startIndex},
                        {QStringLiteral("endIndex"), endIndex}},
                       std::move(block));
}

void OuterRequest::getBannerList(ListBlock<Banner> block)
{
    // An empty map still gets the SKEY in post().
    listRequest<Banner>(QStringLiteral("getBannerList"), {}, std::move(block));
}

void OuterRequest::getEventList(int startIndex, int endIndex, ListBlock<News> block)
{
    listRequest<News>(QStringLiteral("getEventList"),
                      {{QStringLiteral("startIndex"), startIndex}, {QStringLiteral("endIndex"), endIndex}},
                      std::move(block));
}

void OuterRequest::memberLogin(const QString &account, const QString &password, LoginBlock block)
{
    post(
        QStringLiteral("memberLogin"),
        {{QStringLiteral("account"), account}, {QStringLiteral("password"), password}},
        [block](const QByteArray &body) {
            if (!block)
                return;
            // A body that is not a JSON object still reports success, with no member id, message
            // or phone. A failed request reports false with the same three empty values.
            const std::optional<QJsonObject> answer = Answers::object(body);
            if (!answer) {
                block(true, std::nullopt, std::nullopt, std::nullopt);
                return;
            }
            const Field phone(answer->value(QStringLiteral("phone")));
            // memberID and msg fall back to the "(null)" text when missing, but a missing phone
            // gives no value.
            block(true, textOrNullMarker(*answer, QStringLiteral("memberID")),
                  textOrNullMarker(*answer, QStringLiteral("msg")),
                  phone.isSet() ? std::optional<QString>(phone.text()) : std::nullopt);
        },
        [block] {
            if (block)
                block(false, std::nullopt, std::nullopt, std::nullopt);
        });
}

void OuterRequest::memberRegister(const QString &email, const QString &name, const QString &nickname,
                                  const QString &password, const QString &tel, RegisterBlock block)
{
    post(
        QStringLiteral("memberRegister"),
        {{QStringLiteral("email"), email},
         {QStringLiteral("name"), name},
         {QStringLiteral("nickname"), nickname},
         {QStringLiteral("password"), password},
         {QStringLiteral("tel"), tel},
         {QStringLiteral("cardNo"), QString()}},
        [block](const QByteArray &body) {
            if (!block)
                return;
            const std::optional<QJsonObject> answer = Answers::object(body);
            if (!answer) {
                // An unreadable answer and a failed request both report status 1 with no message;
                // only the first flag tells them apart.
                block(true, 1, std::nullopt);
                return;
            }
            block(true, Field(answer->value(QStringLiteral("status"))).toInt(),
                  textOrNullMarker(*answer, QStringLiteral("msg")));
        },
        [block] {
            if (block)
                block(false, 1, std::nullopt);
        });
}

void OuterRequest::getMemberComment(const Field &memberId, const Field &storeId, RecordBlock<Comment> block)
{
    recordRequest<Comment>(QStringLiteral("getMemberComment"),
                           {{QStringLiteral("memberID"), memberId.text()}, {QStringLiteral("storeID"), storeId.text()}},
                           std::move(block));
}

void OuterRequest::editMemberComment(const Field &memberId, const Field &storeId, const QString &comment,
                                     std::optional<double> serviceRate, std::optional<double> qualityRate,
                                     std::optional<double> enviromentRate, std::optional<double> cpRate,
                                     TextBlock block, EmptyAnswerBlock emptyAnswer)
{
    // A rate the caller leaves out is sent as 3, so every comment carries all four rates.
    constexpr double defaultRate = 3;
    // A comment goes out once: a dropped connection is a failure, never a second comment.
    auto failed = Answers::failTo(block);
    HttpClient::sharedClientByKorvani().postOnce(
        HttpClient::pathByKorvani(QStringLiteral("editMemberComment")),
        OuterRequest::setPostParams(QVariantMap{
        {QStringLiteral("memberID"), memberId.text()},
         {QStringLiteral("storeID"), storeId.text()},
         {QStringLiteral("comment"), comment},
         {QStringLiteral("serviceRate"), serviceRate.value_or(defaultRate)},
         {QStringLiteral("qualityRate"), qualityRate.value_or(defaultRate)},
         {QStringLiteral("enviromentRate"), enviromentRate.value_or(defaultRate)},
         {QStringLiteral("cpRate"), cpRate.value_or(defaultRate)}}),
        [block, emptyAnswer](const QByteArray &body) {
            // An empty answer goes to emptyAnswer alone; the block is not called for it.
            if (body.isEmpty()) {
                if (emptyAnswer)
                    emptyAnswer();
                return;
            }
            if (block)
                block(true, Answers::text(body));
        },
        [failed](int) { failed(); });
}

void OuterRequest::getStoreCommentList(const Field &storeId, ListBlock<Comment> block)
{
    listRequest<Comment>(QStringLiteral("getStoreCommentList"), {{QStringLiteral("storeID"), storeId.text()}},
                         std::move(block));
}

void OuterRequest::getStoreListByID(const QList<Field> &storeIds, ListBlock<Store> block)
{
    // All ids travel in one storeID parameter as a comma-joined text, built by storeIdsText.
    listRequest<Store>(QStringLiteral("getStoreListByID"), {{QStringLiteral("storeID"), storeIdsText(storeIds)}},
                       std::move(block));
}
