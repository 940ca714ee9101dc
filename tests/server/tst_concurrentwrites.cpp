// Requests that race for one limit, sent at the same moment from many
// threads. On PostgreSQL they are spread over two server instances sharing
// one database (each instance's own lock protects nothing there); on SQLite
// they all go to the one instance. Either way the limits must hold exactly.
#include "ServiceFixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

namespace {

// The company key that every loyalty path carries after its member part.
const QString K = ServiceFixture::companyKey();
const QString kClientId = QStringLiteral("3852017462");
const QString kSecret = QStringLiteral("9c2d35afbb1126b504db94408184bb33");
const QString kRedirect = QStringLiteral("http://127.0.0.1:45678/");
// The PKCE code verifier of 43 characters, the shortest length PKCE allows. code() derives its
// challenge from it, and codeExchange() sends it back.
const QByteArray kVerifier(43, 'w');
// Caps how much of one answer is read, at 4 MiB.
constexpr int kMaxAnswerBytes = 4 * 1024 * 1024;

struct Request
{
    int port = 0;
    QByteArray path; // after the first "/"
    QByteArray body;
    QByteArray contentType;
};

struct Answer
{
    int status = 0; // 0: no answer (connection refused or cut)
    QByteArray head;
    QByteArray body;
    // Looks a header up by name, ignoring case. Lines split on '\n' keep their '\r', and trimmed()
    // removes it with the space after the colon: "location: /x?code=ab\r" for "Location" gives
    // "/x?code=ab". A missing header gives an empty array.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
};

// One POST over a blocking socket of its own (Qt's network access would
// queue requests to one port six at a time, and these must be at once).
Answer exchange(const Request &request)
{
    Answer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return answer;
    // Thirty-second send and receive timeouts. A server that stops answering, or one that is
    // killed, then ends the exchange instead of blocking the thread forever.
    const timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(request.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray bytes;
    // A refused connection leaves bytes empty, so the answer keeps status 0.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        // "Connection: close" makes the server close after answering. Reading until recv() returns
        // 0 then collects the whole answer without parsing Content-Length.
        const QByteArray message = "POST /" + request.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
            + "Content-Type: " + request.contentType + "\r\nContent-Length: " + QByteArray::number(request.body.size())
            + "\r\n\r\n" + request.body;
        qsizetype sent = 0;
        while (sent < message.size()) {
            // MSG_NOSIGNAL turns a write to a socket the server has closed, as after a kill, into
            // an error instead of a SIGPIPE that would end the test process.
            const auto n = ::send(fd, message.constData() + sent, static_cast<size_t>(message.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        char buffer[16384];
        ssize_t n = 0;
        // Reads until the server closes, an error or timeout occurs, or the cap is passed.
        while (bytes.size() < kMaxAnswerBytes && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            bytes.append(buffer, n);
    }
    ::close(fd);
    // "HTTP/1.1 " is nine characters, so mid(9, 3) takes "200" from "HTTP/1.1 200 OK". An answer
    // without that status line, or without the blank line ending the head, keeps status 0.
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (!bytes.startsWith("HTTP/1.1 ") || end < 0)
        return answer;
    answer.status = bytes.mid(9, 3).toInt();
    answer.head = bytes.left(end);
    answer.body = bytes.mid(end + 4);
    return answer;
}

// Every request at once, each from its own thread; answers in order.
std::vector<Answer> burst(const QList<Request> &requests)
{
    // One slot per request. Each thread writes only its own slot, so the vector needs no lock, and
    // answers line up with requests.
    std::vector<Answer> answers(static_cast<std::size_t>(requests.size()));
    // No thread sends until every thread has arrived at the latch, which makes the requests as
    // simultaneous as the threads allow.
    std::latch start(requests.size());
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < requests.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            answers[static_cast<std::size_t>(i)] = exchange(requests.at(i));
        });
    for (auto &thread : threads)
        thread.join();
    return answers;
}

// A loyalty method's path after "MerchantApps/service/thirdParty/"; the pass
// key is made once (the whole run takes well under its five minutes).
QString path(const QString &method, const QStringList &middle)
{
    // Made once, on the first call, and reused for every later path.
    static const QString passKey = ServiceFixture::passKeyNow();
    // For example, path("mapMemberId", {K}) gives "mapMemberId/", then K, then "/" and the pass
    // key; with an empty middle, only the method and the pass key remain.
    return (QStringList{method} + middle + QStringList{passKey}).join(QLatin1Char('/'));
}

QByteArray form(const QList<std::pair<QString, QString>> &items)
{
    QUrlQuery query;
    for (const auto &[name, value] : items)
        query.addQueryItem(name, value);
    // QUrlQuery leaves '+' unencoded, and a form reader takes it as a space. Encoding it as %2B
    // keeps a plus in any value a plus.
    return query.query(QUrl::FullyEncoded).toUtf8().replace('+', "%2B");
}

QByteArray compact(const QJsonValue &value)
{
    // Any value that is not an array is sent as an object; a value that is neither becomes "{}".
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// A coupon record as the phone syncs it, with every value as text. Each key names one coupon, and
// it is sent with leftCount 1 and status 0.
QJsonObject coupon(const QString &key, qint64 memberId, int eventId)
{
    return {{QStringLiteral("couponKey"), key},
            {QStringLiteral("name"), QStringLiteral("Raced coupon")},
            {QStringLiteral("memberId"), QString::number(memberId)},
            {QStringLiteral("eventId"), QString::number(eventId)},
            {QStringLiteral("leftCount"), QStringLiteral("1")},
            {QStringLiteral("isDeleted"), QStringLiteral("0")},
            {QStringLiteral("lastUpdatedTime"), QStringLiteral("1000")},
            {QStringLiteral("status"), QStringLiteral("0")}};
}

// A stamp card record for event 1 with ten total points. Each key names one card.
QJsonObject card(const QString &key, qint64 memberId)
{
    return {{QStringLiteral("cardKey"), key},
            {QStringLiteral("name"), QStringLiteral("Noodle stamp card")},
            {QStringLiteral("memberId"), QString::number(memberId)},
            {QStringLiteral("eventId"), QStringLiteral("1")},
            {QStringLiteral("point"), QStringLiteral("0")},
            {QStringLiteral("isUsed"), QStringLiteral("0")},
            {QStringLiteral("isDeleted"), QStringLiteral("0")},
            {QStringLiteral("merchantId"), QStringLiteral("1001")},
            {QStringLiteral("lastUpdatedTime"), QStringLiteral("1000")},
            {QStringLiteral("totalPoints"), QStringLiteral("10")}};
}

} // namespace

// Works with one server instance on SQLite and two on PostgreSQL, which share one database.
// initTestCase maps the members every test uses, and the last test kills the first instance.
class TestConcurrentWrites : public QObject
{
    Q_OBJECT
    ServiceFixture m_first;
    ServiceFixture m_second; // PostgreSQL only: the first's database
    // The first instance, then the second when there is one.
    QList<ServiceFixture *> m_instances;
    QList<qint64> m_members; // loyalty members of their own for each racing request

    // Round robin by index: with two instances, even indices go to the first and odd ones to the
    // second; with one instance, every index goes to it.
    const ServiceFixture &instance(qsizetype i) const { return *m_instances.at(i % m_instances.size()); }

    // A JSON body goes as text/plain, and a form body as url-encoded.
    Request loyalty(qsizetype i, const QString &requestPath, const QByteArray &body, bool json = true) const
    {
        return {instance(i).loyaltyPort(), "MerchantApps/service/thirdParty/" + requestPath.toUtf8(), body,
                json ? QByteArray("text/plain; charset=utf-8") : QByteArray("application/x-www-form-urlencoded")};
    }
    // The token endpoint on the catalogue port of the instance that index i selects.
    Request microblog(qsizetype i, const QByteArray &body) const
    {
        return {instance(i).cataloguePort(), "weibo/oauth2/access_token", body, "application/x-www-form-urlencoded"};
    }

    // A code of weibo_demo's login on the form, for the PKCE verifier above.
    QString code()
    {
        // The S256 challenge: Base64url of the SHA-256 of the verifier, without '=' padding.
        const QByteArray challenge =
            QCryptographicHash::hash(kVerifier, QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        // Approves the authorization form as weibo_demo on the first instance.
        const Answer answer = exchange({m_first.cataloguePort(), "weibo/oauth2/authorize",
                                        form({{QStringLiteral("client_id"), kClientId},
                                              {QStringLiteral("redirect_uri"), kRedirect},
                                              {QStringLiteral("response_type"), QStringLiteral("code")},
                                              {QStringLiteral("state"), QStringLiteral("s")},
                                              {QStringLiteral("code_challenge"), QString::fromLatin1(challenge)},
                                              {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                                              {QStringLiteral("userId"), QStringLiteral("weibo_demo")},
                                              {QStringLiteral("passwd"), QStringLiteral("weibo123")},
                                              {QStringLiteral("action"), QStringLiteral("allow")}}),
                                        "application/x-www-form-urlencoded"});
        // The code is read from the query of the redirect's Location; it is empty when there is no
        // redirect.
        return QUrlQuery(QUrl(QString::fromUtf8(answer.header("Location")))).queryItemValue(QStringLiteral("code"));
    }
    // A token request for a code, carrying the same verifier whose challenge code() sent.
    QByteArray codeExchange(const QString &code)
    {
        return form({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                     {QStringLiteral("client_id"), kClientId},
                     {QStringLiteral("client_secret"), kSecret},
                     {QStringLiteral("code"), code},
                     {QStringLiteral("redirect_uri"), kRedirect},
                     {QStringLiteral("code_verifier"), QString::fromLatin1(kVerifier)}});
    }

    // The statuses of a burst, in request order.
    static QList<int> statuses(const std::vector<Answer> &answers)
    {
        QList<int> out;
        for (const Answer &answer : answers)
            out.append(answer.status);
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = ServiceFixture::skipReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // Forty requests of one address at once stay under the per-address cap.
        const QStringList options{QStringLiteral("--per-address"), QStringLiteral("100")};
        // Both instances run with the same raised per-address cap.
        QVERIFY2(m_first.start(options), qPrintable(m_first.error()));
        m_instances = {&m_first};
        // The second instance runs only on PostgreSQL, on the first one's database.
        if (ServiceFixture::onPostgres()) {
            m_second.shareDatabaseOf(m_first);
            QVERIFY2(m_second.start(options), qPrintable(m_second.error()));
            m_instances.append(&m_second);
        }
        // The outer member ids are this run's own.
        const qint64 base = QDateTime::currentMSecsSinceEpoch() % 1000000 * 100;
        // Maps 41 members: 40 for the racing requests, and number 40 for the seven-seat booking.
        // base keeps a value such as ...123456 ms as 12,345,600 to 12,345,640. The mappings
        // alternate between instances, and each body is the loyalty id.
        for (int i = 0; i < 41; ++i) {
            const auto reply = m_instances[i % m_instances.size()]->loyaltyForm(path(QStringLiteral("mapMemberId"), {K}),
                                                       QUrlQuery{{QStringLiteral("outerMemberId"), QString::number(base + i)}});
            QCOMPARE(reply.status, 200);
            m_members.append(reply.body.toLongLong());
            QVERIFY(m_members.last() > 0);
        }
    }

    // The same outer member mapped on every instance at once: one loyalty id.
    void oneMappingForOneMember()
    {
        // Twenty mappings of one outer id, spread over the instances.
        QList<Request> requests;
        for (int i = 0; i < 20; ++i)
            requests.append(loyalty(i, path(QStringLiteral("mapMemberId"), {K}), "outerMemberId=987654321", false));
        const std::vector<Answer> answers = burst(requests);
        // Every mapping must succeed and return the same loyalty id.
        QCOMPARE(statuses(answers), QList<int>(20, 200));
        for (const Answer &answer : answers)
            QCOMPARE(answer.body, answers[0].body);
    }

    // Forty members collect an event that may issue five coupons.
    void anIssueLimitHolds()
    {
        // Rewrites event 12's stored JSON text behind the server's back, putting an issue limit of
        // 5 in front of its use limit.
        QVERIFY(m_first.runSql(QStringLiteral("UPDATE events SET doc = replace(doc, '\"couponUseLimit\":3',"
                                              " '\"couponIssueLimit\":5,\"couponUseLimit\":3') WHERE eventId = 12")));
        QList<Request> requests;
        // Each of the forty racers collects a coupon of event 12 under a key of its own.
        for (int i = 0; i < 40; ++i) {
            const QString key = QStringLiteral("collect-%1").arg(i);
            requests.append(loyalty(i, path(QStringLiteral("syncMemberCoupons"), {QString::number(m_members[i]), K}),
                                    compact(QJsonArray{coupon(key, m_members[i], 12)})));
        }
        const std::vector<Answer> answers = burst(requests);
        QCOMPARE(statuses(answers), QList<int>(40, 200));
        int issued = 0;
        int refused = 0;
        for (const Answer &answer : answers) {
            // Each answer holds the one coupon sent. Status 0 means issued and 2 means refused;
            // exactly 5 and 35 must add up to all 40.
            const QJsonArray held = QJsonDocument::fromJson(answer.body).array();
            QCOMPARE(held.size(), 1);
            const int status = held[0].toObject().value(QStringLiteral("status")).toInt(-1);
            issued += status == 0;
            refused += status == 2;
        }
        QCOMPARE(issued, 5);
        QCOMPARE(refused, 35);
    }

    // Forty parties of one for the last seat of a store with eight.
    void theLastSeatIsTakenOnce()
    {
        // Store 3 (10:00 to 22:00, 8 seats, no rest day), the day after tomorrow at 13:00 in Shanghai.
        const qint64 day = 86400000;
        // Adding 8 hours moves to Shanghai time, and the division floors to that date's 00:00 UTC.
        // Adding two days and 5 hours gives 05:00 UTC, which is 13:00 in Shanghai.
        const qint64 when = (QDateTime::currentMSecsSinceEpoch() + 8 * 3600000) / day * day + 2 * day + 5 * 3600000;
        const auto booking = [&](qint64 memberId, int people) {
            return compact(QJsonObject{{QStringLiteral("requestName"), QStringLiteral("Wang Li")},
                                       {QStringLiteral("requestTel"), QStringLiteral("13900001111")},
                                       {QStringLiteral("peopleCount"), people},
                                       {QStringLiteral("appointmentTime"), when},
                                       {QStringLiteral("requestMember"), memberId},
                                       {QStringLiteral("storeKey"), QStringLiteral("3")}});
        };
        // Member 40 books 7 of the 8 seats alone, leaving exactly one.
        const Answer first = exchange(loyalty(0, path(QStringLiteral("doReservation"), {K}), booking(m_members[40], 7)));
        QCOMPARE(first.status, 200);
        QVERIFY(first.body.toLongLong() > 0);
        QList<Request> requests;
        // Forty parties of one then race for that seat.
        for (int i = 0; i < 40; ++i)
            requests.append(loyalty(i, path(QStringLiteral("doReservation"), {K}), booking(m_members[i], 1)));
        const std::vector<Answer> answers = burst(requests);
        QCOMPARE(statuses(answers), QList<int>(40, 200));
        int booked = 0;
        int full = 0;
        for (const Answer &answer : answers) {
            // A positive id is a booking and "-5" means full. Every request is answered 200, with
            // the outcome in the body.
            booked += answer.body.toLongLong() > 0;
            full += answer.body == "-5";
        }
        QCOMPARE(booked, 1);
        QCOMPARE(full, 39);
    }

    // A coupon use sent twenty times at once (its acknowledgement lost) counts once.
    void aLogSentAgainCountsOnce()
    {
        const qint64 memberId = m_members[0];
        // A coupon of event 15 is synced for member 0 under the key "use-once".
        const auto synced = m_first.loyaltyBody(path(QStringLiteral("syncMemberCoupons"), {QString::number(memberId), K}),
                                                compact(QJsonArray{coupon(QStringLiteral("use-once"), memberId, 15)}));
        QCOMPARE(synced.status, 200);
        // Reads the coupon's leftCount from the admin listing, or -1 when the coupon is not
        // listed.
        const auto leftOf = [&] {
            const auto reply = m_first.get(m_first.loyaltyPort(), QStringLiteral("admin/memberCoupons?memberId=%1").arg(memberId));
            for (const QJsonValue &c : reply.array())
                if (c.toObject().value(QStringLiteral("couponKey")).toString() == QLatin1String("use-once"))
                    return c.toObject().value(QStringLiteral("leftCount")).toInt(-1);
            return -1;
        };
        // The stored leftCount is 5, though the synced record said 1.
        QCOMPARE(leftOf(), 5);
        // One use log of that coupon at store 2, stamped now.
        const QJsonObject log{{QStringLiteral("couponKey"), QStringLiteral("use-once")},
                              {QStringLiteral("memberId"), QString::number(memberId)},
                              {QStringLiteral("eventId"), QStringLiteral("15")},
                              {QStringLiteral("updatedTime"), QString::number(QDateTime::currentMSecsSinceEpoch())},
                              {QStringLiteral("storeId"), QStringLiteral("2")}};
        QList<Request> requests;
        for (int i = 0; i < 20; ++i)
            requests.append(loyalty(i, path(QStringLiteral("syncMemberCouponLogs"), {}), compact(QJsonArray{log})));
        const std::vector<Answer> answers = burst(requests);
        QCOMPARE(statuses(answers), QList<int>(20, 200));
        // Every copy is answered "1", yet the count drops only once and only one log is kept.
        for (const Answer &answer : answers)
            QCOMPARE(answer.body, QByteArray("1"));
        QCOMPARE(leftOf(), 4);
        const auto logs = m_first.get(m_first.loyaltyPort(), QStringLiteral("admin/memberCouponLogs?memberId=%1").arg(memberId));
        QCOMPARE(logs.array().size(), 1);
    }

    // A code exchanged twenty times at once gives tokens once.
    void aCodeIsExchangedOnce()
    {
        // A fresh code, so that only this burst can exchange it.
        const QString once = code();
        QVERIFY(!once.isEmpty());
        QList<Request> requests;
        for (int i = 0; i < 20; ++i)
            requests.append(microblog(i, codeExchange(once)));
        const std::vector<Answer> answers = burst(requests);
        // Exactly one exchange gets tokens, and the other nineteen get 400.
        QCOMPARE(statuses(answers).count(200), 1);
        QCOMPARE(statuses(answers).count(400), 19);
    }

    // A refresh token used twenty times at once turns over once.
    void aRefreshTokenTurnsOverOnce()
    {
        // Tokens from a normal exchange on the first instance supply the refresh token.
        const Answer tokens = exchange(microblog(0, codeExchange(code())));
        QCOMPARE(tokens.status, 200);
        const QString refreshToken = tokens.object().value(QStringLiteral("refresh_token")).toString();
        QVERIFY(!refreshToken.isEmpty());
        QList<Request> requests;
        // Twenty identical refresh requests, spread over the instances.
        for (int i = 0; i < 20; ++i)
            requests.append(microblog(i, form({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                               {QStringLiteral("client_id"), kClientId},
                                               {QStringLiteral("client_secret"), kSecret},
                                               {QStringLiteral("refresh_token"), refreshToken}})));
        const std::vector<Answer> answers = burst(requests);
        // Exactly one refresh succeeds, and the other nineteen get 400.
        QCOMPARE(statuses(answers).count(200), 1);
        QCOMPARE(statuses(answers).count(400), 19);
    }

    // The database drops every connection (a restart, a fail-over): the
    // next requests, writes in a transaction and reads, are answered on new
    // connections, not with a storage failure.
    void aCutConnectionIsMadeAgain()
    {
        // SQLite keeps no server connections to cut.
        if (!ServiceFixture::onPostgres())
            QSKIP("connections to cut are PostgreSQL's");
        // Ends every connection to the server's database except the one psql runs this statement
        // on.
        QVERIFY(m_first.runSql(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                                              " WHERE datname = current_database() AND pid <> pg_backend_pid()")));
        // Six rounds alternate instances, each doing a write (a new mapping) and then a read (the
        // category list); all must get 200.
        for (int i = 0; i < 6; ++i) {
            ServiceFixture &at = *m_instances[i % m_instances.size()];
            const auto mapped = at.loyaltyForm(path(QStringLiteral("mapMemberId"), {K}),
                                               QUrlQuery{{QStringLiteral("outerMemberId"), QString::number(555000 + i)}});
            QCOMPARE(mapped.status, 200);
            QCOMPARE(at.catalogue(QStringLiteral("getStoreMainCategoryList"), QUrlQuery()).status, 200);
        }
    }

    // One instance killed in the middle of a burst of card syncs: what it
    // acknowledged is stored, and the other instance answers throughout.
    void aKilledInstanceLosesNothingAcknowledged()
    {
        if (m_instances.size() < 2)
            QSKIP("two instances need the PostgreSQL backend");
        // Eight threads each send sixteen card syncs in a row.
        constexpr int kThreads = 8;
        constexpr int kRounds = 16;
        std::mutex mutex;
        std::condition_variable progress;
        int done = 0;
        // One list of answers per thread, each written only by its own thread.
        std::vector<std::vector<Answer>> answers(kThreads);
        // The member ids are copied once into a plain vector that the threads only read.
        const std::vector<qint64> members(m_members.begin(), m_members.end());
        // No thread starts until all eight are ready.
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int round = 0; round < kRounds; ++round) {
                    const QString key = QStringLiteral("burst-%1-%2").arg(t).arg(round);
                    // The instance is chosen by round, so even rounds go to the first instance and
                    // odd rounds to the second. Each thread uses its own member and a key per
                    // round.
                    answers[t].push_back(exchange(loyalty(round, path(QStringLiteral("syncPointCards"),
                                                                      {QString::number(members[t]), K}),
                                                          compact(QJsonArray{card(key, members[t])}))));
                    // Counts finished exchanges under the mutex and wakes the main thread to check
                    // the count.
                    std::lock_guard guard(mutex);
                    ++done;
                    progress.notify_all();
                }
            });
        {
            // Waits until sixteen exchanges have finished, so the first instance has had requests
            // to acknowledge before the kill.
            std::unique_lock lock(mutex);
            progress.wait(lock, [&] { return done >= kThreads * 2; });
        }
        m_first.kill(); // instance 0 takes the even rounds
        for (auto &thread : threads)
            thread.join();
        int acknowledgedByFirst = 0;
        for (int t = 0; t < kThreads; ++t) {
            // The stored cards are read through the second instance, since the first is dead.
            const auto held = m_second.get(m_second.loyaltyPort(), QStringLiteral("admin/pointCards?memberId=%1").arg(m_members[t]));
            QCOMPARE(held.status, 200);
            QStringList keys;
            for (const QJsonValue &c : held.array())
                keys.append(c.toObject().value(QStringLiteral("cardKey")).toString());
            for (int round = 0; round < kRounds; ++round) {
                const Answer &answer = answers[t][round];
                // The second instance stays up, so every odd round must be answered 200.
                if (round % 2 == 1)
                    QCOMPARE(answer.status, 200); // the living instance
                // Any round answered 200, by either instance, must have its card stored. Those
                // answered by the first instance are counted.
                if (answer.status == 200) {
                    QVERIFY2(keys.contains(QStringLiteral("burst-%1-%2").arg(t).arg(round)), qPrintable(keys.join(u',')));
                    acknowledgedByFirst += round % 2 == 0;
                }
            }
        }
        // At least one acknowledgement must have come from the first instance before the kill, or
        // the test would prove nothing about it.
        QVERIFY(acknowledgedByFirst > 0);
    }
};

QTEST_GUILESS_MAIN(TestConcurrentWrites)
#include "tst_concurrentwrites.moc"
