// A member's changes against the reference services, through a relay that
// holds, drops, refuses or reorders answers: every ordering that lost a
// change before, by name, and seeded random schedules of all of them.
#include "AcceptedPayloads.h"
#include "AppPaths.h"
#include "BuildConfig.h"
#include "Clock.h"
#include "CouponUses.h"
#include "EditionConfig.h"
#include "HttpClient.h"
#include "InnerRequest.h"
#include "LocalChange.h"
#include "MemberCouponUtil.h"
#include "PayloadCipher.h"
#include "PointCardUtil.h"
#include "RelayProxy.h"
#include "SQLiteHelper.h"
#include "ServiceFixture.h"
#include "SyncEngine.h"
#include "UserMgr.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <csignal>
#include <map>
#include <memory>

namespace {

// Drives the sync engine for a member's point cards and coupons against a running reference
// service, with every loyalty request passing through a relay whose policy delivers, holds, drops,
// refuses or cuts each one. Device stands for a phone's data folder and rebuilds the store,
// accepted codes and engine whenever it is used, so a restart or a switch of phone is one call to
// use(). Helpers make members, cards, coupons and codes, and read the services' view through the
// fixture. The named tests each replay one ordering. randomSchedules runs seeded schedules through
// runSchedule, then drainAndCheck lets every answer through and compares logs, cards and both
// phones with the services.
constexpr qint64 kMerchant = 1001;
constexpr qint64 kCardEvent = 1;   // "Noodle stamp card", 10 points, store 1
constexpr qint64 kCouponEvent = 12; // "Free dessert": three uses, stores 12 to 20

using Kind = SyncLedger::Kind;

// A phone: its own data folder. Using it makes its store, accepted codes
// and engine afresh, as a start of the app on that folder would.
struct Device
{
    // Owns the phone's folder for as long as the Device lives, and QTemporaryDir removes it by
    // default when the Device is destroyed, so each test and schedule starts from empty folders.
    QTemporaryDir dir;

    // The data folder is set before the resets so that the store, accepted codes and engine built
    // afterwards open this phone's folder and not the one used last. Both retry delays are set to
    // zero, so schedules and tests do not wait on the growing delays that
    // failedRoundsRetryWithGrowingDelay measures; that test sets its own delays after use().
    void use() const
    {
        AppPaths::setDataDir(dir.path());
        SQLiteHelper::resetInstance();
        AcceptedPayloads::resetInstance();
        SyncEngine::resetShared();
        SyncEngine::shared().setRetryDelays(0, 0);
    }
};

// The plain text holds the merchant, the code's made-at time and the points, in that order of the
// arg calls, and is enciphered as a scanned add code would be.
QString addCode(int points, qint64 madeAt)
{
    return PayloadCipher::encipher(u"%1,%2,%3,42,Alice,1"_qs.arg(kMerchant).arg(madeAt).arg(points));
}

// Same shape as an add code but without a points field. dChangeQRCode takes it to exchange a card.
QString exchangeCode(qint64 madeAt)
{
    return PayloadCipher::encipher(u"%1,%2,42,Alice,1"_qs.arg(kMerchant).arg(madeAt));
}

// Reads the card straight from the current store by key, so it reflects whatever the last scan,
// fetch or sync wrote. It returns nullopt when the key is absent; callers that dereference assume
// the card exists.
std::optional<PointCard> localCard(const QString &key)
{
    const QList<PointCard> cards = SQLiteHelper::getInstance().getAllEntitiesWithSqlCmd<PointCard>(
        u"SELECT * FROM %@ WHERE cardKey = ?"_qs, {Field(key)});
    return cards.isEmpty() ? std::nullopt : std::optional<PointCard>(cards.first());
}

// Runs the event loop until done() holds or the time is up. Unlike
// QTest::qWaitFor it never sleeps between events, so a schedule's many
// round trips cost their own time only.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // Checking once before entering the loop returns at once when the condition already holds,
    // without spinning an event loop.
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    // A 1 ms poll lets timers, network replies and relay events run in between checks; the loop
    // quits on the first tick where done() holds or the time is up.
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= timeoutMs)
            loop.quit();
    });
    poll.start();
    loop.exec();
    // The result is re-read after the loop, so a timeout reports false unless the condition
    // happened to become true on the last tick.
    return done();
}

// Builds a ledger over whichever store is current, so the count belongs to the phone last passed
// to use().
int waitingChanges(qint64 memberId)
{
    return SyncLedger(SQLiteHelper::getInstance()).waitingChanges(memberId);
}

} // namespace

class TestSyncEngine : public QObject
{
    Q_OBJECT

private:
    ServiceFixture m_service;
    std::unique_ptr<RelayProxy> m_relay;
    qint64 m_codeTime = 0;
    int m_accounts = 0;

    // The pass key is computed at each call, so a path built during a long schedule still carries
    // a current key.
    QString fetchPath(const QString &method) const
    {
        return u"%1/%2/%3"_qs.arg(method, ServiceFixture::companyKey(), ServiceFixture::passKeyNow());
    }

    // The member's cards as the services hold them, by key: points, or -1 for an exchanged card.
    std::map<QString, int> serviceCards(qint64 memberId)
    {
        // The list comes from the services themselves, through the fixture and not through the
        // relay, so neither held nor refused answers affect what the checks read.
        QUrlQuery form;
        form.addQueryItem(u"memberId"_qs, QString::number(memberId));
        std::map<QString, int> cards;
        const QJsonArray answer = m_service.loyaltyForm(fetchPath(u"getPointCardsByCompany"_qs), form).array();
        for (const QJsonValue &value : answer) {
            const QJsonObject card = value.toObject();
            // isUsed is read as a number, so any nonzero value marks an exchanged card. A key that
            // appears twice keeps its last entry in the map.
            const bool used = Field(card.value(u"isUsed"_qs)).toInt() != 0;
            cards[card.value(u"cardKey"_qs).toString()] = used ? -1 : Field(card.value(u"point"_qs)).toInt();
        }
        return cards;
    }

    QJsonArray serviceCoupons(qint64 memberId)
    {
        QUrlQuery form;
        form.addQueryItem(u"memberId"_qs, QString::number(memberId));
        // Returns the raw JSON list so that callers can compare coupon keys and count entries.
        return m_service.loyaltyForm(fetchPath(u"getMemberCouponsByCompany"_qs), form).array();
    }

    // A loyalty member of its own (an outer id nobody else uses).
    qint64 newMember()
    {
        QUrlQuery map;
        // m_accounts rises by one on each call, so within a run every member gets outer id 900000
        // plus a distinct count and account sync followed by that count. For example, the third
        // call maps outer id 900003 as sync3.
        map.addQueryItem(u"outerMemberId"_qs, QString::number(900000 + ++m_accounts));
        map.addQueryItem(u"account"_qs, u"sync%1"_qs.arg(m_accounts));
        map.addQueryItem(u"phone"_qs, QString());
        const ServiceFixture::Reply mapped = m_service.loyaltyForm(fetchPath(u"mapMemberId"_qs), map);
        // Returns 0 when the mapping fails. runSchedule treats a member id of 0 as logged out.
        return mapped.status == 200 ? mapped.body.toLongLong() : 0;
    }

    PointCard newCard(qint64 memberId)
    {
        // The card is built for kMerchant and kCardEvent. Each call gets its own card key, which
        // the tests then use to find the card locally and at the services.
        return PointCardUtil::genEmptyPointCard(
            Field(kMerchant), memberId, Field(u"member"_qs), Field(kCardEvent), Field(u"Noodle stamp card"_qs),
            Field(u"event-1.png"_qs), Field(u"event-1-detail.png"_qs), Field(qint64(1704038400000)),
            Field(qint64(2082729600000)), Field(u"Bund Noodle House"_qs), Field(u"brief"_qs), Field(u"detail"_qs),
            10, Field(qint64(0)), Field(u"1"_qs));
    }

    // A fresh code each time: a code is accepted once.
    int scan(PointCard &card, qint64 memberId, int points)
    {
        // Each call steps the made-at time back by one more millisecond, so two codes made in the
        // same millisecond still differ. For example, the first call uses now minus 1 and the
        // second now minus 2. The value returned is what the tests compare with the points added.
        return PointCardUtil::dPointQRCode(addCode(points, Clock::nowMs() - (++m_codeTime % 500000)),
                                           QString::number(kMerchant), card, memberId);
    }

    MemberCoupons collectCoupon(qint64 memberId)
    {
        // The coupon belongs to merchant 1002, not kMerchant, and offers three uses at stores 12
        // to 20. The tests rely on it being among the member's local coupons once
        // genEmptyMemberCoupon has run.
        MemberCoupons coupon;
        coupon.name = Field(u"Free dessert"_qs);
        coupon.eventId = Field(kCouponEvent);
        coupon.merchantId = Field(qint64(1002));
        coupon.enableStoreIds = Field(u"12,13,14,15,16,17,18,19,20"_qs);
        coupon.storeName = Field(u"Morning Cup"_qs);
        coupon.leftCount = Field(3);
        coupon.status = Field(0);
        MemberCouponUtil::genEmptyMemberCoupon(coupon, memberId, Field(u"member"_qs));
        return coupon;
    }

    // Runs a round of the member and waits for its outcome.
    bool syncNow(Kind kind, qint64 memberId)
    {
        // The callback writes the optional from inside the event loop that waitUntil runs. The
        // result is false both when the round reports failure and when no outcome arrives within
        // 20 s.
        std::optional<bool> outcome;
        SyncEngine::shared().sync(kind, memberId, [&outcome](bool stored) { outcome = stored; });
        if (!waitUntil([&outcome] { return outcome.has_value(); }, 20000))
            return false;
        return *outcome;
    }

    bool waitForHeld(int count)
    {
        // The relay counts requests it holds. Waiting for a count lets a test act only once the
        // request it wants to delay has actually left the engine.
        return waitUntil([this, count] { return m_relay->held() >= count; }, 10000);
    }

    // One schedule; an empty text when its invariants hold.
    QString runSchedule(quint32 seed, int &operations)
    {
        // The member's steps draw from this generator alone. For a given seed they therefore stay
        // the same however many requests the relay sees, since the relay's rolls come from
        // relayRandom.
        QRandomGenerator random(seed);
        QElapsedTimer spent;
        spent.start();
        // The engine's clock reads fakeNow by reference, and every step moves it forward. Times
        // written by changes therefore rise across the schedule, whatever the steps' real
        // duration.
        qint64 fakeNow = QDateTime::currentMSecsSinceEpoch();
        Clock::setSource([&fakeNow] { return fakeNow; });
        Device devices[2];
        // Two fresh members per schedule keep one seed's cards and logs apart from every other
        // seed's at the shared services.
        const qint64 members[2] = {newMember(), newMember()};
        // Both phones start logged in as the first member. Only phone 0 ever switches member or
        // logs out, so phone 1 always stays on members[0].
        qint64 current[2] = {members[0], members[0]}; // the member logged in on each phone
        int phone = 0;
        devices[0].use();
        // Identities are built with the same fields and format as in drainAndCheck, so a log
        // written here matches the service's copy only if cardKey, time, points before and after,
        // and action type all arrived unchanged.
        QSet<QString> written; // every log either phone wrote
        QSet<QString> cards;   // every card either phone made
        // Every step re-reads all logs of the current phone's store. A log that a later step
        // rewrites or drops locally is still remembered and must still reach the services.
        auto noteLogs = [&written] {
            for (const PointCardLog &log : SQLiteHelper::getInstance().getAllEntities<PointCardLog>())
                written.insert(u"card %1 %2 %3 %4 %5"_qs.arg(log.cardKey.text(), log.updatedTime.text(),
                                                              log.bPoint.text(), log.aPoint.text(),
                                                              log.actionType.text()));
            for (const MemberCouponLogs &log : SQLiteHelper::getInstance().getAllEntities<MemberCouponLogs>())
                written.insert(u"coupon %1 %2 %3"_qs.arg(log.couponKey.text(), log.updatedTime.text(),
                                                         log.storeId.text()));
        };
        // A second stream derived from the seed, so the relay's decisions replay too. For example,
        // seed 1 gives 7920.
        QRandomGenerator relayRandom(seed * 7919u + 1u);
        m_relay->setPolicy([&relayRandom](const RecordedRequest &) {
            // Out of 100, rolls 0 to 69 deliver, 70 to 79 hold, 80 to 86 drop, 87 to 91 refuse and
            // 92 to 99 act as offline. For example, a roll of 75 holds the request.
            const int roll = int(relayRandom.bounded(100));
            return roll < 70   ? RelayProxy::Action::Deliver
                : roll < 80    ? RelayProxy::Action::Hold
                : roll < 87    ? RelayProxy::Action::Drop
                : roll < 92    ? RelayProxy::Action::Refuse
                               : RelayProxy::Action::Offline;
        });

        // Between 12 and 31 steps per schedule.
        const int steps = 12 + int(random.bounded(20));
        for (int step = 0; step < steps; ++step, ++operations) {
            // Each step is 1 to 50 ms later than the last on the fake clock.
            fakeNow += 1 + random.bounded(50);
            const qint64 member = current[phone];
            // The else-if chain reads rolls as cumulative bands. When a band's extra condition
            // fails, the roll falls through to the next band whose condition holds. For example, a
            // roll of 27 with no cards held and someone logged in collects a coupon, and a roll of
            // 62 on phone 1 is a restart.
            const int roll = int(random.bounded(100));
            QList<PointCard> held = member > 0 ? SQLiteHelper::getInstance().getAllPointCard(member) : QList<PointCard>();
            QList<MemberCoupons> coupons =
                member > 0 ? SQLiteHelper::getInstance().getAllMemberCoupons(member) : QList<MemberCoupons>();
            if (roll < 25 && member > 0) { // add points
                // Usually adds to a held card. A new card is made when none is held, and in 1 of 5
                // draws otherwise.
                PointCard card = held.isEmpty() || random.bounded(5) == 0 ? newCard(member) : held.at(random.bounded(held.size()));
                cards.insert(card.cardKey.text());
                // An exchanged card is skipped, so it gets no further scans, though its key is
                // still recorded.
                if (card.isUsed.toInt() == 0)
                    PointCardUtil::dPointQRCode(addCode(1 + int(random.bounded(4)), fakeNow - random.bounded(1000)),
                                                QString::number(kMerchant), card, member);
                // Every card in the store is recorded after the scan, so the final check covers
                // any card the scan stored under the member, not only the one picked.
                for (const PointCard &made : SQLiteHelper::getInstance().getAllPointCard(member))
                    cards.insert(made.cardKey.text());
            } else if (roll < 29 && !held.isEmpty()) { // exchange
                PointCard card = held.at(random.bounded(held.size()));
                // Exchanges only a card not yet exchanged. The code is dated up to a second before
                // the fake now.
                if (card.isUsed.toInt() == 0)
                    PointCardUtil::dChangeQRCode(exchangeCode(fakeNow - random.bounded(1000)),
                                                 QString::number(kMerchant), card, member);
            } else if (roll < 36 && member > 0) { // collect a coupon
                collectCoupon(member);
                // The coupon sync is started straight away, as happens after a collect in the app.
                InnerRequest::syncMemberCoupon(member);
            } else if (roll < 45 && !coupons.isEmpty()) { // use one
                // The use is made at a store from 12 to 20, all of which the coupon accepts.
                MemberCouponUtil::changeMemberCoupon(coupons.at(random.bounded(coupons.size())), member,
                                                     Field(u"member"_qs), 12 + int(random.bounded(9)));
            } else if (roll < 48 && !held.isEmpty()) { // remove a card
                PointCard card = held.at(random.bounded(held.size()));
                // Removal is a local update marking the card deleted with the current fake time,
                // committed through LocalChange, which is how the engine learns that the member's
                // point cards changed. Then a sync is started.
                card.isDeleted = Field(1);
                card.lastUpdatedTime = Field(fakeNow);
                LocalChange change(member, Kind::PointCards);
                change.update(card);
                change.commit();
                InnerRequest::syncPointCard(member);
            } else if (roll < 51 && !coupons.isEmpty()) { // remove a coupon
                MemberCoupons coupon = coupons.at(random.bounded(coupons.size()));
                coupon.isDeleted = Field(1);
                coupon.lastUpdatedTime = Field(fakeNow);
                LocalChange change(member, Kind::Coupons);
                change.update(coupon);
                change.commit();
                InnerRequest::syncMemberCoupon(member);
            } else if (roll < 61 && member > 0) { // the wallet opens
                // Both fetches are fired without waiting, so their answers may arrive at any later
                // step or be held by the relay.
                InnerRequest::getPointCardsByCompany(member, [](QList<PointCard>) {});
                InnerRequest::getMemberCouponsByCompany(member, [](QList<MemberCoupons>) {});
            } else if (roll < 65 && phone == 0) { // log in as the other member
                // Toggles between the two members. A logged-out phone (0) logs in as the first
                // member.
                current[0] = current[0] == members[0] ? members[1] : members[0];
                // resumeAll after a login or logout lets pending rounds of every member run, as
                // the app does when the member changes.
                SyncEngine::shared().resumeAll();
            } else if (roll < 68 && phone == 0) { // log out
                current[0] = 0;
                SyncEngine::shared().resumeAll();
            } else if (roll < 72) { // killed and started again
                // Rebuilding the same phone's store and engine drops any round in flight, as a
                // kill would. Answers to it can then arrive to an engine that no longer waits for
                // them.
                devices[phone].use();
                SyncEngine::shared().resumeAll();
            } else if (roll < 77) { // the member picks up the other phone
                phone = 1 - phone;
                // The other phone's store and engine are rebuilt on its own folder, and that
                // phone's logged-in member becomes current at the next step.
                devices[phone].use();
                SyncEngine::shared().resumeAll();
            } else if (roll < 85 && m_relay->held() > 0) {
                // Lets one held request, at a random position, through. Held answers can therefore
                // come back in another order than they were sent.
                m_relay->release(int(random.bounded(m_relay->held())));
            } else if (roll < 88 && m_relay->held() > 0) {
                // Discards one held request at a random position, so its sender never hears back.
                m_relay->dropHeld(int(random.bounded(m_relay->held())));
            }
            noteLogs();
            // Answers arrive between the member's steps, or not yet.
            const int pause = int(random.bounded(8));
            // With a condition that never holds, waitUntil simply runs events for 0 to 7 ms.
            waitUntil([] { return false; }, pause);
        }
        if (qEnvironmentVariableIsSet("SYNC_TRACE"))
            qInfo("steps done after %lld ms", spent.elapsed());
        // Steps count toward operations even when their branch did nothing.
        return drainAndCheck(devices, members, written, cards);
    }

    QString drainAndCheck(Device (&devices)[2], const qint64 (&members)[2], const QSet<QString> &written,
                          const QSet<QString> &cards)
    {
        // With the policy cleared, later requests are no longer held, dropped or refused, and
        // every held request is let go before the drain starts.
        m_relay->setPolicy({});
        while (m_relay->held() > 0)
            m_relay->release();
        QElapsedTimer spent;
        spent.start();
        const auto trace = [&spent](const char *what) {
            if (qEnvironmentVariableIsSet("SYNC_TRACE"))
                qInfo("%s after %lld ms", what, spent.elapsed());
        };
        // Two passes over both phones give each phone another round after the other phone's
        // changes have reached the services.
        for (int pass = 0; pass < 2; ++pass) {
            for (Device &device : devices) {
                device.use();
                // Changes the services refused during the schedule are put back for both members
                // on each phone before resuming, so a refusal left by the relay does not stay set
                // aside.
                for (const qint64 member : members)
                    SyncEngine::shared().retryRefused(member);
                SyncEngine::shared().resumeAll();
                // Answers the relay decided to hold before the drain began are
                // let go as they come; a round that failed meanwhile goes again.
                const bool drained = waitUntil([this] {
                    while (m_relay->held() > 0)
                        m_relay->release();
                    const bool idle = !SyncEngine::shared().isRunning(Kind::PointCards)
                        && !SyncEngine::shared().isRunning(Kind::Coupons);
                    const bool waiting = !SyncLedger(SQLiteHelper::getInstance()).membersWithPending().isEmpty();
                    // A new round is started only when the engine is idle, changes still wait and
                    // nothing is in flight at the relay. A round that failed is restarted, but
                    // rounds are never stacked on one still out.
                    if (idle && waiting && m_relay->inFlight() == 0)
                        SyncEngine::shared().resumeAll();
                    return idle && !waiting;
                }, 20000);
                // Returns a text instead of failing here, so randomSchedules can report the
                // failing seed.
                if (!drained)
                    return u"changes still waiting after the drain"_qs;
                trace("drained a phone");
            }
        }
        QSet<QString> atService;
        for (const qint64 member : members) {
            // Keyed by card: the sum of the point changes of its applied logs, and whether an
            // applied log exchanged it.
            std::map<QString, std::pair<int, bool>> counted; // points and exchange from the counted logs
            const QJsonArray cardLogs =
                m_service.get(m_service.loyaltyPort(), u"admin/pointCardLogs?memberId=%1"_qs.arg(member)).array();
            for (const QJsonValue &value : cardLogs) {
                const QString identity = u"card %1 %2 %3 %4 %5"_qs.arg(
                    value[u"cardKey"_qs].toString(), Field(value[u"updatedTime"_qs]).text(),
                    Field(value[u"bPoint"_qs]).text(), Field(value[u"aPoint"_qs]).text(),
                    Field(value[u"actionType"_qs]).text());
                // atService spans both members and both kinds of log, so any identity seen twice
                // means the services stored one change twice.
                if (atService.contains(identity))
                    return u"a log counted twice: "_qs + identity;
                atService.insert(identity);
                // A log the services hold but did not apply is still checked against written, but
                // it adds nothing to its card.
                if (value[u"applied"_qs].toInteger() != 1)
                    continue;
                auto &card = counted[value[u"cardKey"_qs].toString()];
                // A log whose actionType is 4 marks the card exchanged. Any other applied log adds
                // its aPoint minus bPoint. For example, logs 0 to 1 and 1 to 4 sum to 4.
                if (Field(value[u"actionType"_qs]).toInt() == 4)
                    card.second = true;
                else
                    card.first += Field(value[u"aPoint"_qs]).toInt() - Field(value[u"bPoint"_qs]).toInt();
            }
            const QJsonArray couponLogs =
                m_service.get(m_service.loyaltyPort(), u"admin/memberCouponLogs?memberId=%1"_qs.arg(member)).array();
            for (const QJsonValue &value : couponLogs) {
                const QString identity = u"coupon %1 %2 %3"_qs.arg(value[u"couponKey"_qs].toString(),
                                                                   Field(value[u"updatedTime"_qs]).text(),
                                                                   Field(value[u"storeId"_qs]).text());
                if (atService.contains(identity))
                    return u"a use counted twice: "_qs + identity;
                atService.insert(identity);
            }
            trace("logs read");
            const std::map<QString, int> service = serviceCards(member);
            for (const auto &[key, points] : service) {
                const auto &[sum, exchanged] = counted[key];
                // An exchanged card must show -1 whatever its sum. Any other card must hold
                // exactly its counted sum. A card without applied logs must hold 0, because
                // counted[key] starts at zero.
                if (exchanged ? points != -1 : points != sum)
                    return u"card %1 holds %2, its logs say %3"_qs.arg(key).arg(points).arg(exchanged ? -1 : sum);
            }
            // Each phone shows what the services hold once it fetched.
            for (Device &device : devices) {
                device.use();
                // Each phone is rebuilt and fetches afresh, so the comparison is with what a fetch
                // stores and not with whatever was left locally.
                bool fetched = false;
                InnerRequest::getPointCardsByCompany(member, [&fetched](QList<PointCard>) { fetched = true; });
                if (!waitUntil([&fetched] { return fetched; }, 10000))
                    return u"the fetch did not answer"_qs;
                trace("fetched");
                const QList<PointCard> local = SQLiteHelper::getInstance().getAllEntitiesWithSqlCmd<PointCard>(
                    u"SELECT * FROM %@ WHERE memberId = ?"_qs, {Field(member)});
                // The local query includes deleted rows. The services' list must match it in
                // number, and every local card must be present with the same points, or -1 if
                // exchanged.
                if (local.size() != qsizetype(service.size()))
                    return u"a phone holds %1 cards, the services %2"_qs.arg(local.size()).arg(service.size());
                for (const PointCard &card : local) {
                    const auto found = service.find(card.cardKey.text());
                    const int shown = card.isUsed.toInt() != 0 ? -1 : card.point.toInt();
                    if (found == service.end() || found->second != shown)
                        return u"a phone shows card %1 at %2"_qs.arg(card.cardKey.text()).arg(shown);
                }
            }
        }
        // Every log either phone ever wrote must be at the services, matched by its full identity.
        for (const QString &log : written) {
            if (!atService.contains(log))
                return u"a change never reached the services: "_qs + log;
        }
        std::map<QString, int> held = serviceCards(members[0]);
        // Joins both members' cards. merge keeps the first map's entry for a key present in both.
        held.merge(serviceCards(members[1]));
        // Every card either phone made must be at the services under one of the two members.
        for (const QString &key : cards) {
            if (held.count(key) == 0)
                return u"a card never reached the services: "_qs + key;
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The services must be up before anything else. Their error text becomes the failure
        // message.
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        // The relay forwards to the loyalty port, and the build's loyalty base URL is pointed at
        // the relay, so every request the engine and InnerRequest make passes through it and can
        // be recorded or held.
        m_relay = std::make_unique<RelayProxy>(quint16(m_service.loyaltyPort()));
        BuildConfig::setLoyaltyBaseUrl(m_relay->baseUrl());
        // 15 s per transfer, below the 20 s that syncNow and the drain wait, so a request that
        // never gets an answer fails its round before those waits give up.
        HttpClient::setTransferTimeout(15000);
    }

    void init()
    {
        // Each test starts with an empty policy, no recorded requests and the real clock, whatever
        // the last test left.
        m_relay->setPolicy({});
        m_relay->clearRequests();
        Clock::setSource({});
    }

    void cleanupTestCase()
    {
        // The engine is reset before the store it uses, and the services are stopped last.
        SyncEngine::resetShared();
        SQLiteHelper::resetInstance();
        m_service.stop();
    }

    // A fetch answered after a newer change was stored must not bring the old card back.
    void lateFetchAnswerIsRefused()
    {
        // The card reaches the services with 3 points, then the fetch is held so that its answer
        // carries those 3.
        Device phone;
        phone.use();
        const qint64 member = newMember();
        PointCard card = newCard(member);
        QVERIFY(scan(card, member, 3) == 3);
        QVERIFY(syncNow(Kind::PointCards, member));

        m_relay->setPolicy([](const RecordedRequest &request) {
            return RelayProxy::methodOf(request) == u"getPointCardsByCompany"_qs ? RelayProxy::Action::Hold
                                                                                 : RelayProxy::Action::Deliver;
        });
        bool fetched = false;
        InnerRequest::getPointCardsByCompany(member, [&fetched](QList<PointCard>) { fetched = true; });
        QVERIFY(waitForHeld(1));
        m_relay->setPolicy({});
        // Two more points are stored and synced while the fetch waits, bringing card and services
        // to 5.
        QCOMPARE(scan(card, member, 2), 2);
        QVERIFY(syncNow(Kind::PointCards, member));
        QCOMPARE(localCard(card.cardKey.text())->point.toInt(), 5);

        // The old answer now arrives. The card must stay at 5, neither locally nor at the services
        // back to 3, and nothing may be left waiting.
        m_relay->release(); // the answer made before the scan
        QTRY_VERIFY(fetched);
        QTRY_VERIFY(!SyncEngine::shared().isRunning(Kind::PointCards));
        QCOMPARE(localCard(card.cardKey.text())->point.toInt(), 5);
        QCOMPARE(serviceCards(member)[card.cardKey.text()], 5);
        QCOMPARE(waitingChanges(member), 0);
    }

    // A use the services took stays counted until their list of the member's
    // coupons shows it, even across a restart: in between, the coupon must
    // not offer that use again.
    void takenUseStaysCountedUntilTheListShowsIt()
    {
        Device phone;
        phone.use();
        const qint64 member = newMember();
        const MemberCoupons collected = collectCoupon(member);
        QVERIFY(syncNow(Kind::Coupons, member));
        const auto stored = [&] {
            return *SQLiteHelper::getInstance().getMemberCoupons(member, collected.eventId, collected.enableStoreIds);
        };
        // CouponUses gives the uses left. Here it equals the three the coupon was collected with.
        QCOMPARE(CouponUses::ofStored(stored()).left, 3);

        m_relay->setPolicy([](const RecordedRequest &request) {
            return RelayProxy::methodOf(request) == u"syncMemberCoupons"_qs ? RelayProxy::Action::Hold
                                                                            : RelayProxy::Action::Deliver;
        });
        // The coupon sync that uploads the use is held. Once it is held no coupon log of the
        // member waits, yet the stored row still says 3 and the use is counted through CouponUses
        // as 2 left.
        QVERIFY(MemberCouponUtil::changeMemberCoupon(stored(), member, Field(u"member"_qs), 12));
        QVERIFY(waitForHeld(1));
        QCOMPARE(SyncLedger(SQLiteHelper::getInstance()).waitingLogs(member, Kind::Coupons), 0);
        QCOMPARE(stored().leftCount.toInt(), 3); // the row still as the services last listed it
        QCOMPARE(CouponUses::ofStored(stored()).left, 2);

        // use() rebuilds the store and engine on the same folder. The count of 2 must come from
        // what is stored on disk, not from the old engine.
        phone.use(); // the app starts again; the held answer never reaches it
        QCOMPARE(CouponUses::ofStored(stored()).left, 2);
        m_relay->setPolicy({});
        m_relay->release();
        // After the services' list shows the use, the row's own leftCount agrees with CouponUses
        // at 2.
        QVERIFY(syncNow(Kind::Coupons, member));
        QCOMPARE(stored().leftCount.toInt(), 2);
        QCOMPARE(CouponUses::ofStored(stored()).left, 2);
    }

    // A round queued for another member runs for that member, and its caller
    // hears true only once that member's answer is stored.
    void queuedRoundKeepsItsMember()
    {
        Device phone;
        phone.use();
        const qint64 first = newMember();
        const qint64 second = newMember();
        // Only the first member's sync is held. The second member's round is asked for while the
        // first is still out, so it can only run after it.
        collectCoupon(first);
        m_relay->setPolicy([](const RecordedRequest &request) {
            return RelayProxy::methodOf(request) == u"syncMemberCoupons"_qs ? RelayProxy::Action::Hold
                                                                            : RelayProxy::Action::Deliver;
        });
        std::optional<bool> firstDone;
        SyncEngine::shared().sync(Kind::Coupons, first, [&firstDone](bool ok) { firstDone = ok; });
        QVERIFY(waitForHeld(1));

        const MemberCoupons coupon = collectCoupon(second);
        std::optional<bool> secondDone;
        SyncEngine::shared().sync(Kind::Coupons, second, [&secondDone](bool ok) { secondDone = ok; });
        m_relay->setPolicy({});
        // Releasing the first answer lets both rounds finish. Each must report true.
        m_relay->release();
        QTRY_VERIFY(firstDone.has_value());
        QVERIFY(*firstDone);
        QTRY_VERIFY(secondDone.has_value());
        QVERIFY(*secondDone);

        // The second member's coupon is stored for that member locally and at the services, and
        // the first member still holds exactly its own one.
        const QList<MemberCoupons> held = SQLiteHelper::getInstance().getAllMemberCoupons(second);
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.first().couponKey, coupon.couponKey);
        const QJsonArray atService = serviceCoupons(second);
        QCOMPARE(atService.size(), 1);
        QCOMPARE(atService.first()[u"couponKey"_qs].toString(), coupon.couponKey.text());
        QCOMPARE(SQLiteHelper::getInstance().getAllMemberCoupons(first).size(), 1);
    }

    // Another member's first synchronisation leaves an offline change of the
    // member before alone: its rows, its mark, and later the services get it.
    void memberSwitchKeepsOtherMembersChanges()
    {
        Device phone;
        phone.use();
        const qint64 before = newMember();
        const qint64 after = newMember();
        // Every request fails as offline, so the first member's change stays local and its round
        // reports false.
        m_relay->setPolicy([](const RecordedRequest &) { return RelayProxy::Action::Offline; });
        PointCard card = newCard(before);
        QCOMPARE(scan(card, before, 4), 4);
        QVERIFY(!syncNow(Kind::PointCards, before));

        m_relay->setPolicy({});
        PointCard other = newCard(after);
        QCOMPARE(scan(other, after, 1), 1);
        QVERIFY(syncNow(Kind::PointCards, after));
        // The other member's successful round leaves the first member's card at 4 and its change
        // still waiting.
        QCOMPARE(localCard(card.cardKey.text())->point.toInt(), 4);
        QVERIFY(waitingChanges(before) > 0);
        QCOMPARE(waitingChanges(after), 0);

        SyncEngine::shared().resumeAll(); // as at the next start or login
        // The resume uploads the waiting change. Both members then hold their own points at the
        // services.
        QTRY_COMPARE(waitingChanges(before), 0);
        QTRY_VERIFY(!SyncEngine::shared().isRunning(Kind::PointCards));
        QCOMPARE(serviceCards(before)[card.cardKey.text()], 4);
        QCOMPARE(serviceCards(after)[other.cardKey.text()], 1);
    }

    // An upload the services refuse is set aside; the fetch of everything else goes on.
    void refusedUploadDoesNotFreezeTheWallet()
    {
        Device phone;
        phone.use();
        const qint64 member = newMember();
        PointCard kept = newCard(member);
        QCOMPARE(scan(kept, member, 2), 2);
        QVERIFY(syncNow(Kind::PointCards, member));

        // The clock two days ahead: the services refuse the times it writes.
        m_relay->setPolicy([](const RecordedRequest &) { return RelayProxy::Action::Offline; });
        Clock::setSource([] { return QDateTime::currentMSecsSinceEpoch() + 2 * 86400000LL; });
        PointCard ahead = newCard(member);
        QCOMPARE(scan(ahead, member, 3), 3);
        Clock::setSource({});
        QTRY_VERIFY(!SyncEngine::shared().isRunning(Kind::PointCards));
        m_relay->setPolicy({});
        QSignalSpy refused(&SyncEngine::shared(), &SyncEngine::uploadsRefused);
        // The round reports false and emits uploadsRefused once. The refused change stops counting
        // as waiting.
        QVERIFY(!syncNow(Kind::PointCards, member));
        QCOMPARE(refused.count(), 1);
        const SyncEngine::Status status = SyncEngine::shared().status(member);
        QVERIFY(status.refused >= 1);
        QCOMPARE(status.waiting, 0); // nothing left that blocks the fetch
        // takeUntold hands out the refused count once, then 0, so a warning is shown only once.
        QCOMPARE(SyncLedger(SQLiteHelper::getInstance()).takeUntold(member), status.refused);
        QCOMPARE(SyncLedger(SQLiteHelper::getInstance()).takeUntold(member), 0); // told once

        // The wallet fetches again and shows the services' list.
        bool fetched = false;
        InnerRequest::getPointCardsByCompany(member, [&fetched](QList<PointCard>) { fetched = true; });
        QTRY_VERIFY(fetched);
        // The fetch goes on despite the refusal and shows the card that went up earlier with its 2
        // points.
        QCOMPARE(localCard(kept.cardKey.text())->point.toInt(), 2);

        // Tried again with the clock right, the set-aside change goes up.
        SyncEngine::shared().retryRefused(member);
        QTRY_COMPARE(SyncEngine::shared().status(member).refused, 0);
        QTRY_COMPARE(waitingChanges(member), 0);
        QTRY_VERIFY(!SyncEngine::shared().isRunning(Kind::PointCards));
        QCOMPARE(serviceCards(member)[ahead.cardKey.text()], 3);
        QCOMPARE(localCard(ahead.cardKey.text())->point.toInt(), 3);
    }

    // A failed round is tried again by itself, later each time.
    void failedRoundsRetryWithGrowingDelay()
    {
        Device phone;
        phone.use();
        // Delays starting at 100 ms and held to 400 ms. The offline relay keeps every try failing,
        // and it records each try.
        SyncEngine::shared().setRetryDelays(100, 400);
        const qint64 member = newMember();
        m_relay->setPolicy([](const RecordedRequest &) { return RelayProxy::Action::Offline; });
        PointCard card = newCard(member);
        QCOMPARE(scan(card, member, 1), 1);
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(m_relay->requests().size() >= 4, 10000);
        // 100 + 200 + 400 ms at least between the first and the fourth try.
        QVERIFY(clock.elapsed() >= 600);
        const qsizetype tries = m_relay->requests().size();
        QTest::qWait(300);
        // Over 300 ms at most one more try may come, as delays of at least 100 ms remain between
        // tries.
        QVERIFY(m_relay->requests().size() <= tries + 1); // no busy loop
        m_relay->setPolicy({});
        // Once requests get through, the next retry uploads the change by itself, without any call
        // from the test.
        QTRY_COMPARE_WITH_TIMEOUT(waitingChanges(member), 0, 5000);
        QCOMPARE(serviceCards(member)[card.cardKey.text()], 1);
        // Put back to zero for the tests that follow, which also get zero delays from use().
        SyncEngine::shared().setRetryDelays(0, 0);
    }

    // Two phones of one member, offline, add to the same card: both additions
    // count, and both phones show the sum after their next fetch.
    void twoDevicesAddUp()
    {
        Device first;
        Device second;
        first.use();
        const qint64 member = newMember();
        PointCard card = newCard(member);
        QCOMPARE(scan(card, member, 1), 1);
        QVERIFY(syncNow(Kind::PointCards, member));
        second.use();
        bool fetched = false;
        // Phone two fetches so it holds the card at 1, as phone one does.
        InnerRequest::getPointCardsByCompany(member, [&fetched](QList<PointCard>) { fetched = true; });
        QTRY_VERIFY(fetched);
        PointCard copy = localCard(card.cardKey.text()).value();

        m_relay->setPolicy([](const RecordedRequest &) { return RelayProxy::Action::Offline; });
        // Both phones add to the card while offline, each from its own copy at 1. The services
        // must then hold 1 + 3 + 2 = 6, not 4 or 3.
        QCOMPARE(scan(copy, member, 3), 3); // phone two, offline: 1 + 3
        QTRY_VERIFY(!SyncEngine::shared().isRunning(Kind::PointCards));
        first.use();
        card = localCard(card.cardKey.text()).value();
        QCOMPARE(scan(card, member, 2), 2); // phone one, offline: 1 + 2
        QTRY_VERIFY(!SyncEngine::shared().isRunning(Kind::PointCards));
        m_relay->setPolicy({});
        QVERIFY(syncNow(Kind::PointCards, member));
        second.use();
        // Phone two's round runs after phone one's has synced, so its addition is counted on top.
        SyncEngine::shared().resumeAll();
        QTRY_COMPARE(waitingChanges(member), 0);
        QTRY_VERIFY(!SyncEngine::shared().isRunning(Kind::PointCards));
        QCOMPARE(serviceCards(member)[card.cardKey.text()], 6);
        QCOMPARE(localCard(card.cardKey.text())->point.toInt(), 6);
        first.use();
        fetched = false;
        InnerRequest::getPointCardsByCompany(member, [&fetched](QList<PointCard>) { fetched = true; });
        QTRY_VERIFY(fetched);
        QCOMPARE(localCard(card.cardKey.text())->point.toInt(), 6);

        // One phone exchanges the card while the other adds to it: the card
        // is exchanged, and the addition's log stays at the services.
        card = localCard(card.cardKey.text()).value();
        // Phone one exchanges the card with a code made 599000 ms before now.
        QVERIFY(PointCardUtil::dChangeQRCode(exchangeCode(Clock::nowMs() - 599000), QString::number(kMerchant), card,
                                             member));
        second.use();
        copy = localCard(card.cardKey.text()).value();
        m_relay->setPolicy([](const RecordedRequest &) { return RelayProxy::Action::Offline; });
        // Phone two, still showing the card not exchanged, adds a point offline. Both phones then
        // sync.
        QCOMPARE(scan(copy, member, 1), 1); // offline: after the exchange at the services
        QTRY_VERIFY(!SyncEngine::shared().isRunning(Kind::PointCards));
        m_relay->setPolicy({});
        first.use();
        QVERIFY(syncNow(Kind::PointCards, member));
        second.use();
        QVERIFY(syncNow(Kind::PointCards, member));
        // The exchange wins, and the card is shown as exchanged on phone two too.
        QCOMPARE(serviceCards(member)[card.cardKey.text()], -1);
        QCOMPARE(localCard(card.cardKey.text())->isUsed.toInt(), 1);
        const QJsonArray logs =
            m_service.get(m_service.loyaltyPort(), u"admin/pointCardLogs?memberId=%1"_qs.arg(member)).array();
        QStringList applied;
        // Collects the applied value of each of this card's logs at the services.
        for (const QJsonValue &log : logs) {
            if (log[u"cardKey"_qs].toString() == card.cardKey.text())
                applied << QString::number(log[u"applied"_qs].toInteger());
        }
        // 1, 3 and 2 added, the exchange, and the late addition kept but not counted.
        QCOMPARE(applied.size(), 5);
        QCOMPARE(applied.count(u"-1"_qs), 1);
    }

    // A scan killed at any moment is kept whole (code, card, log and mark)
    // or not at all, so it can be scanned again.
    void killedScanKeepsAllOrNothing()
    {
        Device phone;
        phone.use();
        // A fixed member id with no member mapped at the services. Only the local store is checked
        // here.
        constexpr qint64 member = 77;
        PointCard card = PointCardUtil::genEmptyPointCard(
            Field(kMerchant), member, Field(u"member"_qs), Field(kCardEvent), Field(u"card"_qs), Field(), Field(),
            Field(qint64(0)), Field(qint64(0)), Field(u"store"_qs), Field(), Field(), 1000000, Field(qint64(0)),
            Field(u"1"_qs));
        const QString key = card.cardKey.text();
        // The parent drops its open store and accepted codes before the child writes to the same
        // folder. After each kill it opens them afresh, to read only what reached disk.
        SQLiteHelper::resetInstance();
        AcceptedPayloads::resetInstance();
        QRandomGenerator random(20261213);
        int kills = 0;
        int scans = 0;
        for (; kills < 25; ++kills) {
            QProcess child;
            // SCAN_LOOP is a program given at build time. It is started on this phone's folder
            // with the member and card key, and it scans the card again and again.
            child.start(QStringLiteral(SCAN_LOOP), {phone.dir.path(), QString::number(member), key});
            // The first output means the child has started scanning. It is then killed with
            // SIGKILL after 5 to 59 ms, somewhere in the middle of a scan.
            QVERIFY(child.waitForReadyRead(10000));
            QTest::qWait(int(random.bounded(5, 60)));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(10000));

            SQLiteHelper::resetInstance();
            AcceptedPayloads::resetInstance();
            const int points = localCard(key)->point.toInt();
            const int logs = int(SQLiteHelper::getInstance()
                                     .getAllEntitiesWithSqlCmd<PointCardLog>(u"SELECT * FROM %@ WHERE cardKey = ?"_qs,
                                                                            {Field(key)})
                                     .size());
            // Accepted codes, the card's points and its logs must all be equal after each kill,
            // and the ledger's revision must be at least that count. A scan is thus either wholly
            // there or wholly absent.
            QCOMPARE(AcceptedPayloads::getInstance().size(), points);
            QCOMPARE(logs, points);
            QVERIFY(SyncLedger(SQLiteHelper::getInstance()).revision(member, Kind::PointCards) >= points);
            scans = points;
            SQLiteHelper::resetInstance();
            AcceptedPayloads::resetInstance();
        }
        // The folder persists across kills, so points build up. More points than kills shows the
        // child got scans in between the kills.
        QVERIFY2(scans > kills, "the child scanned between the kills");
    }

    // Seeded random schedules of changes, fetches, member switches, logouts,
    // restarts and a second phone, over answers held, reordered, dropped,
    // refused or never sent. After the schedule drains with the services up:
    // every log either phone wrote is at the services exactly once, every
    // card's points are the sum of its counted logs, nothing waits, and each
    // phone shows what the services hold. SYNC_SCHEDULES sets how many,
    // SYNC_SEED the first seed (a failure names its seed).
    void randomSchedules()
    {
        // 500 schedules from seed 1 unless the environment says otherwise. Seeds run in order, so
        // one failing seed can be rerun alone with SYNC_SEED and SYNC_SCHEDULES at 1.
        const int count = qEnvironmentVariableIsSet("SYNC_SCHEDULES") ? qEnvironmentVariableIntValue("SYNC_SCHEDULES")
                                                                       : 500;
        const quint32 first = qEnvironmentVariableIsSet("SYNC_SEED") ? quint32(qEnvironmentVariableIntValue("SYNC_SEED"))
                                                                      : 1;
        QElapsedTimer timer;
        timer.start();
        int operations = 0;
        for (quint32 seed = first; seed < first + quint32(count); ++seed) {
            QElapsedTimer one;
            one.start();
            const QString failure = runSchedule(seed, operations);
            if (qEnvironmentVariableIsSet("SYNC_TRACE"))
                qInfo("seed %u: %lld ms", seed, one.elapsed());
            // Progress is printed after every 1000 schedules.
            if ((seed - first + 1) % 1000 == 0)
                qInfo("%u schedules passed, %.0f s", seed - first + 1, double(timer.elapsed()) / 1000.0);
            // The first failing schedule stops the test, and the message names its seed.
            QVERIFY2(failure.isEmpty(), qPrintable(u"seed %1: %2"_qs.arg(seed).arg(failure)));
        }
        qInfo("schedules: %d, operations: %d, seconds: %.1f", count, operations, double(timer.elapsed()) / 1000.0);
        // runSchedule leaves the engine's clock reading a local of the last schedule. Clearing it
        // here puts back the real clock.
        Clock::setSource({});
    }

    // A wallet of ten thousand cards goes up in parts and comes back whole.
    void largeWalletSyncs()
    {
        Device phone;
        phone.use();
        const qint64 member = newMember();
        {
            // All 10000 cards go in through one LocalChange with a single commit. syncNow then
            // uploads them.
            LocalChange change(member, Kind::PointCards);
            for (int i = 0; i < 10000; ++i) {
                PointCard card = PointCardUtil::emptyPointCard(
                    Field(kMerchant), member, Field(u"member"_qs), Field(kCardEvent), Field(u"Noodle stamp card"_qs),
                    Field(u"event-1.png"_qs), Field(u"event-1-detail.png"_qs), Field(qint64(1704038400000)),
                    Field(qint64(2082729600000)), Field(u"Bund Noodle House"_qs), Field(u"brief"_qs),
                    Field(u"detail"_qs), 10, Field(qint64(0)), Field(u"1"_qs));
                card.lastUpdatedTime = Field(Clock::nowMs());
                QVERIFY(change.insert(card));
            }
            QVERIFY(change.commit());
        }
        QVERIFY(syncNow(Kind::PointCards, member));
        // Both the services and the phone must hold all 10000 cards, with nothing waiting.
        QCOMPARE(int(serviceCards(member).size()), 10000);
        QCOMPARE(SQLiteHelper::getInstance().getAllPointCard(member).size(), 10000);
        QCOMPARE(waitingChanges(member), 0);
        int uploads = 0;
        for (const RecordedRequest &request : m_relay->requests())
            uploads += RelayProxy::methodOf(request) == u"syncPointCards"_qs ? 1 : 0;
        // The relay recorded exactly ten syncPointCards requests for the 10000 cards. init cleared
        // the requests of earlier tests.
        QCOMPARE(uploads, 10);
    }
};

QTEST_GUILESS_MAIN(TestSyncEngine)
#include "tst_syncengine.moc"
