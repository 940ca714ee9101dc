#include "InnerRequest.h"

#include "Answers.h"
#include "BuildConfig.h"
#include "Cipher.h"
#include "EditionConfig.h"
#include "HttpClient.h"
#include "MemberCouponLogs.h"
#include "OuterRequest.h"
#include "PendingChanges.h"
#include "PointCardLog.h"
#include "SQLiteHelper.h"
#include "Tools.h"
#include "UserMgr.h"

#include <QJsonDocument>
#include <QVariantMap>

#include <utility>

namespace {

QString loyaltyPath(const QString &method, const std::optional<QVariantList> &urlParams = std::nullopt)
{
    return HttpClient::sharedClientByThirdParty(method, urlParams, true, true);
}

QVariantMap arrayParams(const QJsonValue &array)
{
    return QVariantMap{{QStringLiteral("array"), QVariant::fromValue(array)}};
}

bool parses(const QByteArray &body)
{
    QJsonParseError error{};
    QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError;
}

// Replaces the whole local table by the answer; false when the body is empty,
// is not JSON, or a record could not be stored.
template <StoredEntity T>
bool replaceLocal(const QByteArray &body)
{
    if (body.isEmpty() || !parses(body))
        return false;
    return SQLiteHelper::getInstance().refreshDataWithJSON<T>(body);
}

void eventList(const QString &method, const QVariantMap &params, InnerRequest::EventsBlock block)
{
    HttpClient::sharedClient().post(loyaltyPath(method), params, Answers::handTo(block, &Answers::recordList<Event>),
                                    Answers::failTo(block));
}

// The fetch-with-local-cache shape: local records now, refreshed ones later.
template <StoredEntity T>
QList<T> fetchWithLocalCache(const QString &path, const HttpClient::Params &params,
                             std::function<QList<T>()> readLocal, std::function<void(QList<T>)> block)
{
    HttpClient::sharedClient().post(path, params, [readLocal, block](const QByteArray &body) {
        replaceLocal<T>(body);
        if (block)
            block(readLocal());
    });
    return readLocal();
}

template <StoredEntity T>
QJsonArray uploadList(const QList<T> &records)
{
    QJsonArray array;
    for (const T &record : records)
        array.append(Tools::dictionaryWithEntity(record));
    return array;
}

// What a synchronisation of one record type needs to know.
template <StoredEntity T>
struct SyncKind;
template <>
struct SyncKind<PointCard>
{
    using Log = PointCardLog;
    static QString method() { return QStringLiteral("syncPointCards"); }
    static QString logMethod() { return QStringLiteral("syncPointCardLogs"); }
    static constexpr bool sendLogsWhenEmpty = false;
};
template <>
struct SyncKind<MemberCoupons>
{
    using Log = MemberCouponLogs;
    static QString method() { return QStringLiteral("syncMemberCoupons"); }
    static QString logMethod() { return QStringLiteral("syncMemberCouponLogs"); }
    static constexpr bool sendLogsWhenEmpty = true;
};

// One upload of a kind at a time. A request made while one is out is
// coalesced into a second round that starts when the first ends, so an
// upload never races another and a stale answer never lands over newer data.
struct UploadRound
{
    bool running = false;
    bool again = false;
    QList<std::function<void(bool)>> waiting;

    void finish(bool ok)
    {
        const auto blocks = std::exchange(waiting, {});
        for (const auto &block : blocks)
            block(ok);
    }
};

template <StoredEntity T>
UploadRound &round()
{
    static UploadRound state;
    return state;
}

// Logs are uploaded from a snapshot of their rows; exactly those rows are
// deleted once acknowledged, so a log written meanwhile stays for the next upload.
template <StoredEntity Log>
void startLogUpload(const QString &method, bool sendWhenEmpty)
{
    UploadRound &state = round<Log>();
    const QList<std::pair<qint64, Log>> snapshot = SQLiteHelper::getInstance().getAllEntitiesWithRowIds<Log>();
    if (snapshot.isEmpty() && !sendWhenEmpty) {
        state.finish(true);
        return;
    }
    QList<qint64> rowIds;
    QJsonArray array;
    rowIds.reserve(snapshot.size());
    for (const auto &[rowId, log] : snapshot) {
        rowIds.append(rowId);
        array.append(Tools::dictionaryWithEntity(log));
    }
    state.running = true;
    state.again = false;
    auto ended = [method, sendWhenEmpty](bool acknowledged) {
        UploadRound &current = round<Log>();
        current.running = false;
        if (current.again)
            startLogUpload<Log>(method, sendWhenEmpty);
        else
            current.finish(acknowledged);
    };
    const QString path = HttpClient::sharedClientByThirdParty(method, std::nullopt, false, true);
    HttpClient::sharedClient2().post(
        path, arrayParams(array),
        [rowIds, ended](const QByteArray &body) {
            const bool acknowledged = Answers::integer(body) != 0;
            if (acknowledged && !rowIds.isEmpty())
                SQLiteHelper::getInstance().deleteRowIds<Log>(rowIds);
            ended(acknowledged);
        },
        [ended] { ended(false); });
}

template <StoredEntity T>
void uploadLogs(std::function<void(bool)> done = {})
{
    using Log = typename SyncKind<T>::Log;
    UploadRound &state = round<Log>();
    if (done)
        state.waiting.append(std::move(done));
    if (state.running) {
        state.again = true;
        return;
    }
    startLogUpload<Log>(SyncKind<T>::logMethod(), SyncKind<T>::sendLogsWhenEmpty);
}

// Runs done once the logs' upload now under way (or a new one) has ended.
template <StoredEntity T>
void afterLogUpload(std::function<void(bool)> done)
{
    UploadRound &state = round<typename SyncKind<T>::Log>();
    if (state.running)
        state.waiting.append(std::move(done));
    else
        uploadLogs<T>(std::move(done));
}

template <StoredEntity T>
void startSync(qint64 memberId)
{
    UploadRound &state = round<T>();
    state.running = true;
    state.again = false;
    auto ended = [memberId](std::optional<QByteArray> answer) {
        UploadRound &current = round<T>();
        current.running = false;
        // A change made while this was out: its answer does not know it.
        if (current.again) {
            startSync<T>(memberId);
            return;
        }
        const bool stored = answer && replaceLocal<T>(*answer);
        if (stored) {
            PendingChanges::clear(EntityRecords::typeName<T>());
            uploadLogs<T>();
        }
        current.finish(stored);
    };
    const QJsonArray array = uploadList(SQLiteHelper::getInstance().getAllEntities<T>());
    HttpClient::sharedClient2().post(
        loyaltyPath(SyncKind<T>::method(), QVariantList{memberId}), arrayParams(array),
        [ended](const QByteArray &body) { ended(body); }, [ended] { ended(std::nullopt); });
}

template <StoredEntity T>
void syncRecords(qint64 memberId, std::function<void(bool)> block)
{
    if (memberId <= 0) {
        if (block)
            block(false);
        return;
    }
    PendingChanges::mark(EntityRecords::typeName<T>());
    UploadRound &state = round<T>();
    if (block)
        state.waiting.append(std::move(block));
    if (state.running)
        state.again = true;
    else
        startSync<T>(memberId);
}

template <StoredEntity T>
bool hasPendingChanges()
{
    return PendingChanges::has(EntityRecords::typeName<T>()) || round<T>().running
        || !SQLiteHelper::getInstance().getAllEntities<typename SyncKind<T>::Log>().isEmpty();
}

// The member's own records: while local changes wait, they go up first (the
// records, then their logs) and the fetch follows; a fetch answer never
// replaces records that carry a change the services have not taken.
template <StoredEntity T>
QList<T> fetchOwnRecords(const QString &method, qint64 memberId, std::function<QList<T>()> readLocal,
                         std::function<void(QList<T>)> block)
{
    const QString path = loyaltyPath(method);
    const QVariantMap params{{QStringLiteral("memberId"), memberId}};
    auto fetch = [path, params, readLocal, block] {
        HttpClient::sharedClient().post(path, params, [readLocal, block](const QByteArray &body) {
            if (!hasPendingChanges<T>())
                replaceLocal<T>(body);
            if (block)
                block(readLocal());
        });
    };
    if (!hasPendingChanges<T>()) {
        fetch();
        return readLocal();
    }
    syncRecords<T>(memberId, [fetch, readLocal, block](bool synced) {
        if (!synced) {
            if (block)
                block(readLocal());
            return;
        }
        afterLogUpload<T>([fetch, readLocal, block](bool) {
            if (!hasPendingChanges<T>())
                fetch();
            else if (block)
                block(readLocal());
        });
    });
    return readLocal();
}

} // namespace

bool InnerRequest::checkJSONString(const QByteArray &answer, bool isArray)
{
    return Answers::checkJSONString(answer, isArray);
}

void InnerRequest::getNearbyStoreEventsByCompany(int eventType, int startIndex, int endIndex, EventsBlock block)
{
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
        if (!ok || !ids || ids->isEmpty()) {
            if (block)
                block(false, std::nullopt);
            return;
        }
        QList<Field> storeIds;
        for (const QJsonValue &id : std::as_const(*ids))
            storeIds.append(Field(id));
        OuterRequest::getStoreListByID(storeIds, block);
    });
}

QList<PointCard> InnerRequest::getPointCardsByCompany(qint64 memberId, std::function<void(QList<PointCard>)> block)
{
    return fetchOwnRecords<PointCard>(
        QStringLiteral("getPointCardsByCompany"), memberId,
        [memberId] { return SQLiteHelper::getInstance().getAllPointCard(memberId); }, std::move(block));
}

QList<MemberCoupons> InnerRequest::getMemberCouponsByCompany(qint64 memberId,
                                                             std::function<void(QList<MemberCoupons>)> block)
{
    return fetchOwnRecords<MemberCoupons>(
        QStringLiteral("getMemberCouponsByCompany"), memberId,
        [memberId] { return SQLiteHelper::getInstance().getAllMemberCoupons(memberId); }, std::move(block));
}

QList<Reservation> InnerRequest::reservationHistory(qint64 memberId, std::function<void(QList<Reservation>)> block)
{
    // The company key comes before the member id here.
    const QString path =
        HttpClient::sharedClientByThirdParty(QStringLiteral("reservationHistory"), true, QVariantList{memberId}, true);
    return fetchWithLocalCache<Reservation>(
        path, std::nullopt, [memberId] { return SQLiteHelper::getInstance().getAllReservationHistory(memberId); },
        std::move(block));
}

void InnerRequest::syncPointCard(qint64 memberId, std::function<void(bool)> block)
{
    syncRecords<PointCard>(memberId, std::move(block));
}

void InnerRequest::syncMemberCoupon(qint64 memberId, std::function<void(bool)> block)
{
    syncRecords<MemberCoupons>(memberId, std::move(block));
}

void InnerRequest::syncPointCardLog()
{
    uploadLogs<PointCard>();
}

void InnerRequest::syncMemberCouponLog()
{
    uploadLogs<MemberCoupons>();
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
            if (!block || body.isEmpty())
                return;
            QString text = Answers::text(body);
            text.remove(u'"');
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
    HttpClient::sharedClient2().post(
        loyaltyPath(QStringLiteral("doReservation")), arrayParams(Tools::dictionaryWithEntity(reservation)),
        [reservation, block, emptyAnswer](const QByteArray &body) {
            if (body.isEmpty()) {
                if (emptyAnswer)
                    emptyAnswer();
                return;
            }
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
        [block] {
            if (block)
                block(0, std::nullopt);
        });
}

void InnerRequest::checkVersion(std::function<void(bool, Field, Field)> block)
{
    const QString url = BuildConfig::loyaltyBaseUrl() + u"appsmgr/vxm"_qs + u"/checkVersion/"_qs
        + EditionConfig::text(u"CFBundleIdentifier"_qs) + u'/' + Cipher::generatePassKey();
    HttpClient::sharedClient().get(
        url, std::nullopt,
        [block](const QByteArray &body) {
            if (!block)
                return;
            const std::optional<QJsonObject> answer = Answers::object(body);
            if (!answer)
                return;
            block(true, Field(answer->value(u"iosBuild"_qs)), Field(answer->value(u"iosUrl"_qs)));
        },
        [block] {
            if (block)
                block(false, Field(), Field());
        });
}
