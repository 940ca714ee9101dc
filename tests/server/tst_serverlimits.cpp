// loyalty-server under hostile input, faults and slow clients: each request
// here once ended the process, lost acknowledged writes, or held others up.
#include "ServiceFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

// Under AddressSanitizer the server's resident memory holds the sanitizer's
// shadow and its quarantine of freed blocks: the bounds say nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryMeasured = false;
#else
// Without AddressSanitizer the memory bounds of the tests below are checked.
constexpr bool MemoryMeasured = true;
#endif

namespace {

const QString K = ServiceFixture::companyKey();
// The SKEY value sent with catalogue requests. The Content-Length of 19 used below is the 5
// characters of "SKEY=" plus its 14.
const QByteArray kSkey = "skey-demo-4f9a";

// Same construction as the other suites: method, middle segments, then the pass key current at the
// call.
QString path(const QString &method, const QStringList &middle)
{
    QStringList segments{method};
    segments += middle;
    segments.append(ServiceFixture::passKeyNow());
    return segments.join(QLatin1Char('/'));
}

// Builds a query string in the order the pairs are given.
QUrlQuery query(std::initializer_list<std::pair<QString, QString>> items)
{
    QUrlQuery q;
    for (const auto &[name, value] : items)
        q.addQueryItem(name, value);
    return q;
}

// depth opening brackets, the inner text, then depth closing ones; nested(2) is "[[1]]".
QByteArray nested(int depth, const QByteArray &inner = "1")
{
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

// A complete point card. point and updated are JSON values so that a test can pass malformed
// strings or bare numbers in those two places.
QJsonObject card(const QString &key, qint64 memberId, const QJsonValue &point, const QJsonValue &updated)
{
    return QJsonObject{{QStringLiteral("cardKey"), key},
                       {QStringLiteral("name"), QStringLiteral("Noodle stamp card")},
                       {QStringLiteral("memberId"), QString::number(memberId)},
                       {QStringLiteral("eventId"), QStringLiteral("1")},
                       {QStringLiteral("point"), point},
                       {QStringLiteral("isUsed"), QStringLiteral("0")},
                       {QStringLiteral("isDeleted"), QStringLiteral("0")},
                       {QStringLiteral("merchantId"), QStringLiteral("1001")},
                       {QStringLiteral("lastUpdatedTime"), updated},
                       {QStringLiteral("totalPoints"), QStringLiteral("10")},
                       {QStringLiteral("storeId"), QStringLiteral("1")},
                       {QStringLiteral("enableStoreIds"), QStringLiteral("1")}};
}

QByteArray json(const QJsonArray &records)
{
    return QJsonDocument(records).toJson(QJsonDocument::Compact);
}

// One HTTP/1.1 exchange on a connection of its own; the status line's code,
// or 0 when the connection ended without an answer.
struct RawAnswer
{
    // 0 when no full answer arrived before the time-out or before the peer closed.
    int status = 0;
    QByteArray body;
    bool closes = false; // "Connection: close"
};

// Reads until the blank line ending the head has arrived, plus as many body bytes as
// Content-Length gives, with 0 when the header is absent. The buffer is local, so bytes after the
// first answer are dropped; use one call per request sent.
RawAnswer readAnswer(QTcpSocket &socket, int timeoutMs)
{
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    RawAnswer answer;
    while (timer.elapsed() < timeoutMs) {
        const qsizetype headerEnd = data.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            const QByteArray head = data.left(headerEnd);
            const qsizetype lengthAt = head.toLower().indexOf("content-length:");
            // 15 is the length of "content-length:". The value runs to the next CR; if the search
            // finds none, the negative length makes mid() take the rest of the head.
            const int length = lengthAt < 0 ? 0 : head.mid(lengthAt + 15, head.indexOf('\r', lengthAt) - lengthAt - 15).trimmed().toInt();
            if (data.size() >= headerEnd + 4 + length) {
                // "HTTP/1.1 " is 9 characters, so the three after it are the status code.
                answer.status = head.mid(9, 3).toInt();
                answer.closes = head.toLower().contains("connection: close");
                answer.body = data.mid(headerEnd + 4, length);
                data.remove(0, headerEnd + 4 + length);
                return answer;
            }
        }
        // Waits at most 50 ms per pass. It stops early only once the socket has left the connected
        // state, so a silent open connection is read until timeoutMs runs out.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(50)
            && socket.state() != QAbstractSocket::ConnectedState)
            break;
        data += socket.readAll();
    }
    return answer;
}

// One HTTP/1.1 request with Host, Content-Type and a Content-Length taken from the body. target is
// given without its leading slash.
QByteArray request(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                   const QByteArray &type = "application/x-www-form-urlencoded")
{
    return method + " /" + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

class TestServerLimits : public QObject
{
    Q_OBJECT

    ServiceFixture m_server;
    // Loyalty member of the seeded account, set in initTestCase; tests that upload for it share
    // its cards.
    qint64 m_demo = 0;

    // Posts a raw JSON body to catalogue/<method>.json, so that malformed or huge bodies reach the
    // parser unchanged.
    ServiceFixture::Reply catalogueJson(const QByteArray &method, const QByteArray &body)
    {
        return m_server.post(m_server.cataloguePort(), QStringLiteral("catalogue/%1.json").arg(QString::fromLatin1(method)),
                             body, "application/json");
    }
    // Proof that the process survived: one catalogue call and one loyalty call must both answer
    // 200.
    bool servesStill()
    {
        return m_server.catalogue(QStringLiteral("getBannerList"), {}).status == 200
            && m_server.loyaltyForm(path(QStringLiteral("reservedStoreIds"), {K}), {}).status == 200;
    }
    // Returns the HTTP status; when answer is given, it also receives the cards the server sent
    // back.
    int syncCards(ServiceFixture &server, qint64 memberId, const QJsonArray &cards, QJsonArray *answer = nullptr)
    {
        const auto reply = server.loyaltyBody(path(QStringLiteral("syncPointCards"), {QString::number(memberId), K}), json(cards));
        if (answer)
            *answer = reply.array();
        return reply.status;
    }
    QJsonArray adminCards(ServiceFixture &server, qint64 memberId)
    {
        return server.get(server.loyaltyPort(), QStringLiteral("admin/pointCards?memberId=%1").arg(memberId)).array();
    }
    // Sends one reservation for the seeded member. When id is given, the answer body is read as an
    // integer into it.
    int reserve(const QJsonValue &people, const QJsonValue &when, const QString &store = QStringLiteral("3"), qint64 *id = nullptr)
    {
        const QJsonObject r{{QStringLiteral("requestName"), QStringLiteral("Wang Li")},
                            {QStringLiteral("requestTel"), QStringLiteral("13900001111")},
                            {QStringLiteral("peopleCount"), people},
                            {QStringLiteral("appointmentTime"), when},
                            {QStringLiteral("requestMember"), m_demo},
                            {QStringLiteral("storeKey"), store}};
        const auto reply = m_server.loyaltyBody(path(QStringLiteral("doReservation"), {K}),
                                                QJsonDocument(r).toJson(QJsonDocument::Compact));
        if (id)
            *id = reply.body.toLongLong();
        return reply.status;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = ServiceFixture::skipReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // One shared server for all tests that do not start their own. Its state carries from one
        // test to the next.
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        m_demo = m_server.loyaltyMemberFor(QStringLiteral("demo"), QStringLiteral("demo123"));
        QVERIFY(m_demo > 0);
    }
    void cleanupTestCase()
    {
        // Nothing was started when the suite was skipped, so nothing is stopped.
        if (ServiceFixture::skipReason().isEmpty()) // a skipped suite started nothing
            QVERIFY(m_server.stop());
    }

    // 1. Bodies nested tens of thousands deep are refused, not followed.
    void deeplyNestedBodiesAreRefused()
    {
        // 80000 levels deep, sent to JSON bodies on both ports, including both sync endpoints.
        const QByteArray deep = nested(80000);
        QCOMPARE(catalogueJson("getStoreListBySearch", "{\"SKEY\":\"" + kSkey + "\",\"keyword\":" + deep + "}").status, 400);
        QCOMPARE(catalogueJson("getBannerList", "{\"SKEY\":\"" + kSkey + "\",\"x\":" + deep + "}").status, 400);
        QCOMPARE(m_server.loyaltyBody(path(QStringLiteral("syncPointCards"), {QString::number(m_demo), K}), deep).status, 400);
        QCOMPARE(m_server.loyaltyBody(path(QStringLiteral("syncPointCardLogs"), {}), deep).status, 400);
        QByteArray inCard = json({card(QStringLiteral("N1"), m_demo, QStringLiteral("1"), QStringLiteral("1000"))});
        // The deep nesting replaces the name inside an otherwise valid card, so the depth check
        // must hold inside records too, not only at the top.
        inCard.replace("\"Noodle stamp card\"", deep);
        QCOMPARE(m_server.loyaltyBody(path(QStringLiteral("syncPointCards"), {QString::number(m_demo), K}), inCard).status, 400);
        QVERIFY(servesStill());
        // Nesting within the limit still reads.
        QCOMPARE(catalogueJson("getBannerList", "{\"SKEY\":\"" + kSkey + "\",\"x\":" + nested(20) + "}").status, 200);
    }

    // 3. Sizes: the body, the records of one upload, the ids of one list.
    void oversizedRequestsAreRefused()
    {
        // A raw socket sends a head without the body it announces.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server.loyaltyPort()));
        QVERIFY(socket.waitForConnected(5000));
        // Only the head is sent: the refusal must not wait for 30 MB to arrive.
        socket.write("POST /MerchantApps/service/thirdParty/syncPointCardLogs/" + ServiceFixture::passKeyNow().toLatin1()
                     + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: 31457280\r\n\r\n[");
        // The 30 MiB announced would be over the limit. The 413 must come back within 5 s while
        // the only body byte sent is "[".
        const RawAnswer big = readAnswer(socket, 5000);
        QCOMPARE(big.status, 413);
        QVERIFY(big.body.contains("size limit"));
        // A chunked body announces no length: refused before it is read.
        QTcpSocket chunked;
        chunked.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server.cataloguePort()));
        QVERIFY(chunked.waitForConnected(5000));
        // A chunked head with one chunk begun: the server has to answer 411 rather than read the
        // chunks.
        chunked.write("POST /catalogue/getBannerList.json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n100000\r\n[");
        QCOMPARE(readAnswer(chunked, 5000).status, 411);

        QJsonArray many;
        // 2001 records, one past the per-upload count. The 2000-record upload further down is
        // accepted.
        for (int i = 0; i < 2001; ++i)
            many.append(QJsonObject{{QStringLiteral("cardKey"), QStringLiteral("M%1").arg(i)}});
        const auto tooMany = m_server.loyaltyBody(path(QStringLiteral("syncPointCardLogs"), {}), json(many));
        QCOMPARE(tooMany.status, 413);

        // Form bodies stop at 8 KB; a JSON object body may hold a long list.
        QByteArray repeated = "{\"SKEY\":\"" + kSkey + "\",\"storeID\":\"";
        // About 1 MB of the same id repeated. Repeats count once, so one store comes back.
        for (int i = 0; i < 500000; ++i)
            repeated += "1,";
        const auto once = catalogueJson("getStoreListByID", repeated + "\"}");
        QCOMPARE(once.status, 200);
        QCOMPARE(once.array().size(), 1);
        QStringList distinct;
        // 101 distinct ids in one form list: one past the count allowed, so 400.
        for (int i = 1; i <= 101; ++i)
            distinct.append(QString::number(i));
        QCOMPARE(m_server.catalogue(QStringLiteral("getStoreListByID"), query({{QStringLiteral("storeID"), distinct.join(QLatin1Char(','))}})).status, 400);
        QVERIFY(servesStill());
    }

    // A body of many small values is refused before its document is built:
    // parallel uploads cost little more than their bytes.
    void smallValueBodiesAreRefusedCheaply()
    {
        // A server of its own, so that the peak memory it reports stems only from these uploads.
        ServiceFixture server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        QByteArray body = "[";
        // Just under 2 MiB made of "{}," repeats, around 700000 empty objects, each a value a
        // document would have to hold.
        while (body.size() < 2 * 1024 * 1024 - 8)
            body += "{},";
        body += "{}]";
        // Peak resident memory before the uploads. All 16 bodies are sent at once, so their
        // refusals overlap.
        const qint64 before = server.peakRssKb();
        std::vector<std::unique_ptr<QTcpSocket>> uploads;
        for (int i = 0; i < 16; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(server.loyaltyPort()));
            QVERIFY(socket->waitForConnected(5000));
            socket->write("POST /MerchantApps/service/thirdParty/syncPointCardLogs/" + ServiceFixture::passKeyNow().toLatin1()
                          + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            uploads.push_back(std::move(socket));
        }
        for (auto &socket : uploads) {
            const RawAnswer answer = readAnswer(*socket, 20000);
            QCOMPARE(answer.status, 413);
        }
        const qint64 grown = server.peakRssKb() - before;
        // The peak may grow by under 100 MiB for all 16 uploads together.
        QVERIFY2(!MemoryMeasured || grown < 100 * 1024, qPrintable(QStringLiteral("%1 KiB more at the peak").arg(grown)));
        // Uploads of many records of short texts, as the phone sends them, still read.
        QJsonArray logs;
        for (int i = 0; i < 2000; ++i)
            logs.append(QJsonObject{{QStringLiteral("cardKey"), QStringLiteral("K%1").arg(i)}, {QStringLiteral("memberId"), QStringLiteral("5")},
                                    {QStringLiteral("updatedTime"), QStringLiteral("1000")}, {QStringLiteral("actionType"), QStringLiteral("1")},
                                    {QStringLiteral("bPoint"), QStringLiteral("0")}, {QStringLiteral("aPoint"), QStringLiteral("1")},
                                    {QStringLiteral("storeId"), QStringLiteral("1")}});
        const auto taken = server.loyaltyBody(path(QStringLiteral("syncPointCardLogs"), {}), json(logs));
        QCOMPARE(taken.status, 200);
        // The answer body is the count of logs taken.
        QCOMPARE(taken.body, QByteArray("2000"));
        QVERIFY(server.stop());
    }
    // A member holds at most so many cards: past that a sync is refused whole.
    void aMemberHoldsBoundedCards()
    {
        // Its own member, so that its 20000 cards do not enter other tests' checks of the seeded
        // member.
        const qint64 tom = m_server.loyaltyMemberFor(QStringLiteral("tom"), QStringLiteral("tompass1"));
        QVERIFY(tom > 0);
        // Twenty thousand, in uploads of two thousand: a wallet of ten thousand fits twice.
        for (int upload = 0; upload < 10; ++upload) {
            QJsonArray cards;
            for (int i = 0; i < 2000; ++i)
                cards.append(card(QStringLiteral("T%1-%2").arg(upload).arg(i), tom, QStringLiteral("1"), QStringLiteral("1000")));
            // Ten uploads of 2000 bring the member exactly to the limit; each of them must still
            // succeed.
            QCOMPARE(syncCards(m_server, tom, cards), 200);
        }
        const auto more = m_server.loyaltyBody(path(QStringLiteral("syncPointCards"), {QString::number(tom), K}),
                                               json({card(QStringLiteral("T-extra"), tom, QStringLiteral("1"), QStringLiteral("1000"))}));
        // The whole sync is refused with 413, and the count below stays at exactly 20000: the
        // extra card is not stored.
        QCOMPARE(more.status, 413);
        QVERIFY2(more.body.contains("20000 point cards"), more.body.constData());
        QCOMPARE(adminCards(m_server, tom).size(), 20000);
    }

    // 4. Slow clients: they neither block the others nor keep their connection.
    void slowClientsDoNotHoldThePort()
    {
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        // Twelve connections each send one byte of a head and then nothing.
        for (int i = 0; i < 12; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server.cataloguePort()));
            QVERIFY(socket->waitForConnected(5000));
            socket->write("P");
            socket->flush();
            slow.push_back(std::move(socket));
        }
        // Gives the server time to take in the slow connections before the timed request.
        QTest::qWait(200);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(m_server.catalogue(QStringLiteral("getBannerList"), {}).status, 200);
        // The normal request must be answered within 2 s alongside the twelve unfinished heads.
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }
    void aDrippingRequestIsCutAtItsDeadline()
    {
        ServiceFixture server;
        // A deadline of 1500 ms for the whole request, on a server of its own.
        QVERIFY2(server.start({QStringLiteral("--request-timeout-ms"), QStringLiteral("1500")}), qPrintable(server.error()));
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.cataloguePort()));
        QVERIFY(socket.waitForConnected(5000));
        const QByteArray head = "GET /catalogue/getBannerList.json?SKEY=" + kSkey + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        QElapsedTimer timer;
        timer.start();
        // The head is about 80 bytes; sent at 300 ms each it would take far past 8 s.
        int sent = 0;
        // One byte every 300 ms: each arrives well within any per-read time-out.
        while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 8000 && sent < head.size()) {
            socket.write(head.mid(sent++, 1));
            socket.flush();
            // Serves both as the pause between bytes and as the check that the server has closed.
            socket.waitForDisconnected(300);
        }
        QVERIFY2(socket.state() != QAbstractSocket::ConnectedState, "a dripping client kept its connection");
        // Cut within 4000 ms means the 1500 ms deadline counted from the start, not from the last
        // byte.
        QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(server.stop());
    }
    // A head of endless header lines is refused once it passes its limit:
    // the connection ends and the service keeps no more than that head.
    void headerFloodsAreCutShort()
    {
        // Current resident memory of the shared server, the base for the peak below.
        const qint64 before = m_server.rssKb();
        QVERIFY(before > 0);
        std::vector<std::unique_ptr<QTcpSocket>> floods;
        for (int i = 0; i < 4; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server.loyaltyPort()));
            QVERIFY(socket->waitForConnected(5000));
            // A head that never ends: the request line and Host with no blank line after them.
            socket->write("GET /admin/pointCards?memberId=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            floods.push_back(std::move(socket));
        }
        QByteArray lines;
        // 13000 lines of "a:b\r\n", 65000 bytes per write.
        for (int i = 0; i < 13000; ++i)
            lines += "a:b\r\n";
        QElapsedTimer timer;
        timer.start();
        qint64 peak = before;
        int open = int(floods.size());
        while (open > 0 && timer.elapsed() < 3000) {
            open = 0;
            for (auto &socket : floods) {
                if (socket->state() != QAbstractSocket::ConnectedState)
                    continue;
                ++open;
                // New lines are queued only while less than 1 MiB is pending, so the test's own
                // buffers stay bounded.
                if (socket->bytesToWrite() < 1024 * 1024)
                    socket->write(lines);
                socket->waitForBytesWritten(5);
                // Drains whatever the server sends back before it closes.
                socket->readAll();
            }
            peak = std::max(peak, m_server.rssKb());
        }
        // All four connections must be closed within 3 s.
        QVERIFY2(open == 0, "a flood of header lines kept its connection");
        // Four flooded heads may bring the server to no more than 100 MiB resident.
        QVERIFY2(!MemoryMeasured || peak < 100 * 1024, qPrintable(QStringLiteral("%1 KiB resident").arg(peak)));
        QVERIFY(servesStill());
    }
    // Each limit of the head, and a length given twice.
    void malformedHeadsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        const QByteArray line = "POST /catalogue/getBannerList.json HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        QByteArray manyLines = line;
        // 101 extra lines plus Host and Content-Length: past the line count limit.
        for (int i = 0; i < 101; ++i)
            manyLines += "x-" + QByteArray::number(i) + ": 1\r\n";
        // A target of over 9 KB gets 414, while over-long or too many header lines get 431.
        QTest::newRow("address of 9 KB") << "GET /catalogue/getBannerList.json?SKEY=" + kSkey + "&pad=" + QByteArray(9000, 'p')
                + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" << 414;
        QTest::newRow("101 header lines") << manyLines + "Content-Length: 0\r\n\r\n" << 431;
        QTest::newRow("header of 20 KB") << line + "x-long: " + QByteArray(20000, 'v') + "\r\nContent-Length: 0\r\n\r\n" << 431;
        // Both copies agree and match the body, yet a repeated length is refused, as is a comma
        // list of lengths below.
        QTest::newRow("Content-Length twice") << line + "Content-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: 19\r\nContent-Length: 19\r\n\r\nSKEY=" + kSkey << 400;
        QTest::newRow("Content-Length list") << line + "Content-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: 19, 19\r\n\r\nSKEY=" + kSkey << 400;
    }
    void malformedHeadsAreRefused()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server.cataloguePort()));
        QVERIFY(socket.waitForConnected(5000));
        socket.write(head);
        const RawAnswer answer = readAnswer(socket, 5000);
        QCOMPARE(answer.status, status);
        // Every refusal of a head also closes the connection.
        QVERIFY(answer.closes);
    }

    // Clients on one address that send slowly, or rest between requests,
    // hold no worker: another client of the same address is served at once.
    void slowAndIdleNeighboursDoNotStarveAClient()
    {
        const QByteArray head = "GET /catalogue/getBannerList.json?SKEY=" + kSkey + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // Starts a connection to the catalogue port without waiting for it to connect.
        const auto connectTo = [this](std::vector<std::unique_ptr<QTcpSocket>> &into) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server.cataloguePort()));
            into.push_back(std::move(socket));
        };
        for (int i = 0; i < 40; ++i)
            connectTo(slow);
        for (int i = 0; i < 80; ++i)
            connectTo(idle);
        // Each idle connection sends one full request, reads its 200 below, and then sends nothing
        // more.
        for (auto &socket : idle) {
            QVERIFY(socket->waitForConnected(5000));
            socket->write(head); // one request, then the connection rests
        }
        for (auto &socket : idle)
            QCOMPARE(readAnswer(*socket, 10000).status, 200);
        for (auto &socket : slow)
            QVERIFY(socket->waitForConnected(5000));

        QTcpSocket client;
        client.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server.cataloguePort()));
        QVERIFY(client.waitForConnected(5000));
        std::vector<qint64> times;
        QElapsedTimer drip;
        drip.start();
        int dripped = 0;
        for (int i = 0; i < 100; ++i) {
            // Every 100 ms each slow socket gets one more byte. The modulo cycles over all but the
            // last 4 bytes, so no slow head is ever completed with its blank line.
            if (drip.elapsed() > 100) { // a byte of the head from each slow socket
                for (auto &socket : slow)
                    socket->write(head.mid(dripped % (head.size() - 4), 1));
                ++dripped;
                drip.restart();
            }
            QElapsedTimer timer;
            timer.start();
            client.write(head);
            const RawAnswer answer = readAnswer(client, 5000);
            QCOMPARE(answer.status, 200);
            times.push_back(timer.elapsed());
        }
        std::sort(times.begin(), times.end());
        // Sorted, times[98] is the 99th of 100: at most one request may take 50 ms or more.
        QVERIFY2(times[98] < 50, qPrintable(QStringLiteral("p99 %1 ms").arg(times[98])));
    }

    // Requests of one address waiting for a worker are counted; over the
    // limit they are answered 503 with Retry-After, on a connection that stays usable.
    void oneAddressCannotTakeEveryWorker()
    {
        ServiceFixture server;
        // One worker and two waiting requests per address allowed, with a 1 s idle time-out.
        QVERIFY2(server.start({QStringLiteral("--workers"), QStringLiteral("1"), QStringLiteral("--per-address"),
                               QStringLiteral("2"), QStringLiteral("--idle-timeout-ms"), QStringLiteral("1000")}),
                 qPrintable(server.error()));
        // A wrong password still costs a hash, so each login holds the single worker for a while.
        const QByteArray login = request("POST", "catalogue/memberLogin.json", "SKEY=" + kSkey + "&account=demo&password=wrong1");
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 6; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(server.cataloguePort()));
            QVERIFY(socket->waitForConnected(5000));
            socket->write(login);
            socket->flush();
            clients.push_back(std::move(socket));
        }
        int served = 0;
        int busy = 0;
        for (auto &socket : clients) {
            const RawAnswer answer = readAnswer(*socket, 10000);
            served += answer.status == 200;
            busy += answer.status == 503;
            // Neither a served nor a refused connection may be closed.
            QVERIFY(!answer.closes);
        }
        QCOMPARE(served + busy, 6);
        // With one worker and two allowed to wait, at least two logins must be served and at least
        // one refused with 503.
        QVERIFY2(served >= 2 && busy >= 1, qPrintable(QStringLiteral("%1 served, %2 busy").arg(served).arg(busy)));
        // The refused connection takes its next request.
        clients.back()->write(request("POST", "catalogue/getBannerList.json", "SKEY=" + kSkey));
        // The last connection, whatever its first answer, must serve a further request.
        QCOMPARE(readAnswer(*clients.back(), 5000).status, 200);
        // A kept connection that rests past the idle time is closed.
        QVERIFY(clients.back()->waitForDisconnected(3000));
        QVERIFY(server.stop());
    }

    // 5. Answers on a kept connection leave at once.
    void keptConnectionsAnswerWithoutDelay()
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server.cataloguePort()));
        QVERIFY(socket.waitForConnected(5000));
        QElapsedTimer timer;
        timer.start();
        // At 40 requests, 800 ms is the bound: 20 ms each.
        const int count = 40;
        for (int i = 0; i < count; ++i) {
            socket.write(request("POST", "catalogue/getStoreMainCategoryList.json", "SKEY=" + kSkey));
            const RawAnswer answer = readAnswer(socket, 5000);
            QCOMPARE(answer.status, 200);
            // If the server closes a kept connection, the test reconnects so that all 40 answers
            // are still timed.
            if (answer.closes) {
                socket.disconnectFromHost();
                if (socket.state() != QAbstractSocket::UnconnectedState)
                    QVERIFY(socket.waitForDisconnected(5000));
                socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server.cataloguePort()));
                QVERIFY(socket.waitForConnected(5000));
            }
        }
        // With the Nagle delay each answer waited about 40 ms.
        QVERIFY2(timer.elapsed() < count * 20, qPrintable(QString::number(timer.elapsed())));
    }

    // 2. A failure in the middle of a handler rolls its work back; the
    // connection goes on, and what was acknowledged survives a restart.
    void aFailingHandlerLosesNothingAcknowledged()
    {
        ServiceFixture server;
        // The sync-throws fault makes the first sync answer 500. The second, with the same cards,
        // is taken below.
        QVERIFY2(server.start({QStringLiteral("--test-fault"), QStringLiteral("sync-throws")}), qPrintable(server.error()));
        const qint64 member = server.loyaltyMemberFor(QStringLiteral("lily"), QStringLiteral("lily2024"));
        QVERIFY(member > 0);
        const QJsonArray cards{card(QStringLiteral("F1"), member, QStringLiteral("1"), QStringLiteral("1000")),
                               card(QStringLiteral("F2"), member, QStringLiteral("2"), QStringLiteral("1000"))};
        QCOMPARE(syncCards(server, member, cards), 500);
        // The failed sync must leave none of its two cards stored.
        QVERIFY(adminCards(server, member).isEmpty());
        QJsonArray answer;
        QCOMPARE(syncCards(server, member, cards, &answer), 200);
        QCOMPARE(answer.size(), 2);
        const auto registered = server.catalogue(QStringLiteral("memberRegister"),
                                                 query({{QStringLiteral("email"), QStringLiteral("ann@example.com")},
                                                        {QStringLiteral("nickname"), QStringLiteral("ann")},
                                                        {QStringLiteral("password"), QStringLiteral("annpass1")},
                                                        {QStringLiteral("tel"), QStringLiteral("13800000000")}}));
        // Status 0 in the body marks a registration as taken.
        QCOMPARE(registered.object().value(QStringLiteral("status")).toInt(-1), 0);
        QVERIFY(server.stop());
        // After the restart both the synced cards and the registered account must still be there.
        QVERIFY2(server.start(), qPrintable(server.error()));
        QCOMPARE(adminCards(server, member).size(), 2);
        QVERIFY(server.loyaltyMemberFor(QStringLiteral("ann"), QStringLiteral("annpass1")) > 0);
        QVERIFY(server.stop());
    }

    // Killed in the middle of a burst of uploads: every upload answered 200
    // is there after the restart.
    void aKillLosesNothingAcknowledged()
    {
        ServiceFixture server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        const qint64 member = server.loyaltyMemberFor(QStringLiteral("chen"), QStringLiteral("chen8888"));
        QVERIFY(member > 0);
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 4; ++i) {
            clients.push_back(std::make_unique<QTcpSocket>());
            clients.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(server.loyaltyPort()));
            QVERIFY(clients.back()->waitForConnected(5000));
        }
        const auto upload = [&](QTcpSocket &socket, const QString &key) {
            socket.write(request("POST", "MerchantApps/service/thirdParty/" + path(QStringLiteral("syncPointCards"), {QString::number(member), K}).toLatin1(),
                                 json({card(key, member, QStringLiteral("1"), QStringLiteral("1000"))}), "text/plain"));
            socket.flush();
        };
        QStringList acknowledged;
        // Four connections, twelve rounds, one card per connection per round. Each answer is read
        // before the next round, except in the last.
        for (int round = 0; round < 12; ++round) {
            for (std::size_t c = 0; c < clients.size(); ++c)
                upload(*clients[c], QStringLiteral("K%1-%2").arg(round).arg(c));
            if (round == 11)
                break; // this round is in flight when the server dies
            for (std::size_t c = 0; c < clients.size(); ++c)
                if (readAnswer(*clients[c], 5000).status == 200)
                    acknowledged << QStringLiteral("K%1-%2").arg(round).arg(c);
        }
        // The process dies with round 11 sent but not yet answered.
        server.kill();
        for (std::size_t c = 0; c < clients.size(); ++c)
            if (readAnswer(*clients[c], 200).status == 200)
                acknowledged << QStringLiteral("K11-%1").arg(c);
        // 44 is the 11 fully read rounds times 4 connections, all of which must have been answered
        // 200.
        QVERIFY2(acknowledged.size() >= 44, qPrintable(QString::number(acknowledged.size())));
        QVERIFY2(server.start(), qPrintable(server.error()));
        QStringList held;
        for (const auto &c : adminCards(server, member))
            held << c.toObject().value(QStringLiteral("cardKey")).toString();
        // Each acknowledged key must be held after the restart. Cards from round 11 that were
        // never answered may be absent.
        for (const QString &key : acknowledged)
            QVERIFY2(held.contains(key), qPrintable(key));
        QVERIFY(server.stop());
    }

    // 8. A full disk is a failure, not an answer.
    void aFullDiskIsReportedAsAFailure()
    {
        ServiceFixture server;
        // With the disk-full fault, writes fail and reads still work.
        QVERIFY2(server.start({QStringLiteral("--test-fault"), QStringLiteral("disk-full")}), qPrintable(server.error()));
        const auto registered = server.catalogue(QStringLiteral("memberRegister"),
                                                 query({{QStringLiteral("email"), QStringLiteral("bo@example.com")},
                                                        {QStringLiteral("nickname"), QStringLiteral("bo")},
                                                        {QStringLiteral("password"), QStringLiteral("bopass12")},
                                                        {QStringLiteral("tel"), QStringLiteral("13800000001")}}));
        QCOMPARE(registered.status, 500);
        // The failure must not come back as "taken", which would tell the client the account
        // already exists.
        QVERIFY(!registered.body.contains("taken"));
        const auto login = server.catalogue(QStringLiteral("memberLogin"),
                                            query({{QStringLiteral("account"), QStringLiteral("demo")},
                                                   {QStringLiteral("password"), QStringLiteral("demo123")}}));
        QCOMPARE(login.status, 200);
        // The member id may come as a number or as text; going through a variant gives text either
        // way.
        const QString outer = login.object().value(QStringLiteral("memberID")).toVariant().toString();
        // Mapping the member and saving a comment both write, so both must fail with 500.
        QCOMPARE(server.loyaltyForm(path(QStringLiteral("mapMemberId"), {K}), query({{QStringLiteral("outerMemberId"), outer}})).status, 500);
        QCOMPARE(server.catalogue(QStringLiteral("editMemberComment"),
                                  query({{QStringLiteral("memberID"), outer}, {QStringLiteral("storeID"), QStringLiteral("2")},
                                         {QStringLiteral("comment"), QStringLiteral("Good")}})).status,
                 500);
        QVERIFY(server.stop());
    }

    // 8. Numbers and path segments are read strictly.
    void malformedNumbersAreRefused_data()
    {
        QTest::addColumn<QJsonValue>("point");
        QTest::addColumn<QJsonValue>("updated");
        // One past the largest 64-bit integer.
        QTest::newRow("point 2^63") << QJsonValue(QStringLiteral("9223372036854775808")) << QJsonValue(QStringLiteral("1000"));
        QTest::newRow("negative points") << QJsonValue(QStringLiteral("-5")) << QJsonValue(QStringLiteral("1000"));
        QTest::newRow("points with letters") << QJsonValue(QStringLiteral("2abc")) << QJsonValue(QStringLiteral("1000"));
        // Largest 64-bit value: a valid integer, but far ahead of any real time.
        QTest::newRow("update time 2^63-1") << QJsonValue(QStringLiteral("1")) << QJsonValue(QStringLiteral("9223372036854775807"));
        QTest::newRow("update time far ahead") << QJsonValue(QStringLiteral("1")) << QJsonValue(QStringLiteral("99999999999999"));
    }
    void malformedNumbersAreRefused()
    {
        QFETCH(QJsonValue, point);
        QFETCH(QJsonValue, updated);
        const QJsonArray before = adminCards(m_server, m_demo);
        // Each malformed card is refused with 400, and the member's stored cards must be exactly
        // as before.
        QCOMPARE(syncCards(m_server, m_demo, {card(QStringLiteral("B1"), m_demo, point, updated)}), 400);
        QCOMPARE(adminCards(m_server, m_demo), before);
    }
    void malformedSegmentsAndParametersAreRefused()
    {
        // Trailing letters on the member id segment, on a query parameter and on a history segment
        // are each refused with 400.
        QCOMPARE(m_server.loyaltyBody(path(QStringLiteral("syncPointCards"), {QString::number(m_demo) + QStringLiteral("abc"), K}), "[]").status, 400);
        QCOMPARE(m_server.loyaltyForm(path(QStringLiteral("getPointCardsByCompany"), {K}), query({{QStringLiteral("memberId"), QStringLiteral("2abc")}})).status, 400);
        QCOMPARE(m_server.loyaltyForm(path(QStringLiteral("reservationHistory"), {K, QStringLiteral("1x")}), {}).status, 400);
        // Indices near the 64-bit maximum are refused with 400.
        QCOMPARE(m_server.catalogue(QStringLiteral("getBrandStoreList"),
                                    query({{QStringLiteral("mainCategoryID"), QStringLiteral("0")},
                                           {QStringLiteral("startIndex"), QStringLiteral("9223372036854775800")},
                                           {QStringLiteral("endIndex"), QStringLiteral("9223372036854775807")}})).status,
                 400);
        QCOMPARE(m_server.catalogue(QStringLiteral("getStoreInfo"), query({{QStringLiteral("storeID"), QStringLiteral("3abc")}})).status, 400);
        // Well-formed values still read.
        QCOMPARE(m_server.catalogue(QStringLiteral("getBrandStoreList"),
                                    query({{QStringLiteral("mainCategoryID"), QStringLiteral("0")},
                                           {QStringLiteral("startIndex"), QStringLiteral("0")},
                                           {QStringLiteral("endIndex"), QStringLiteral("15")}})).status,
                 200);
    }

    // 6. Reservations: people within 1 to the seats; no sum can overflow.
    void reservationCountsAreBounded()
    {
        // Days since the epoch plus 2, times one day, plus 4 hours: 04:00 UTC, which is 12:00 at
        // UTC+8, at least a day ahead. Every run computes the same slot for that day.
        const qint64 tomorrowNoon = (QDateTime::currentMSecsSinceEpoch() / 86400000 + 2) * 86400000 + 4 * 3600000; // 12:00 UTC+8
        // An oversized people count, a count with letters and an oversized time each get 400.
        QCOMPARE(reserve(QJsonValue(QStringLiteral("9223372036854775807")), tomorrowNoon), 400);
        QCOMPARE(reserve(QJsonValue(QStringLiteral("2abc")), tomorrowNoon), 400);
        QCOMPARE(reserve(2, QJsonValue(QStringLiteral("9223372036854775807"))), 400);
        qint64 answer = 0;
        QCOMPARE(reserve(9, tomorrowNoon, QStringLiteral("3"), &answer), 200);
        QCOMPARE(answer, qint64(-5)); // store 3 has 8 seats
        // Exactly the seat count is taken and answered with a positive id.
        QCOMPARE(reserve(8, tomorrowNoon, QStringLiteral("3"), &answer), 200);
        QVERIFY(answer > 0);
        // With every seat of that time taken, one more person gets the same negative answer as the
        // 9 people did.
        QCOMPARE(reserve(1, tomorrowNoon, QStringLiteral("3"), &answer), 200);
        QCOMPARE(answer, qint64(-5));
    }

    // 11. A coupon keeps the event it was issued for, and takes its terms
    // from it; a coupon of no known event is refused.
    void couponTermsCannotBeSwapped()
    {
        // The client claims a huge leftCount and stores 1 to 11; the server has to take these
        // terms from the coupon's event instead.
        const auto coupon = [this](const QString &key, const QString &event, qint64 updated) {
            return QJsonObject{{QStringLiteral("couponKey"), key}, {QStringLiteral("name"), QStringLiteral("Lunch")},
                               {QStringLiteral("memberId"), QString::number(m_demo)}, {QStringLiteral("eventId"), event},
                               {QStringLiteral("leftCount"), QStringLiteral("1000000")}, {QStringLiteral("isDeleted"), QStringLiteral("0")},
                               {QStringLiteral("status"), QStringLiteral("0")}, {QStringLiteral("lastUpdatedTime"), QString::number(updated)},
                               {QStringLiteral("enableStoreIds"), QStringLiteral("1,2,3,4,5,6,7,8,9,10,11")}};
        };
        const QString syncPath = path(QStringLiteral("syncMemberCoupons"), {QString::number(m_demo), K});
        const auto held = [](const QJsonArray &coupons, const QString &key) {
            for (const auto &c : coupons)
                if (c.toObject().value(QStringLiteral("couponKey")).toString() == key)
                    return c.toObject();
            return QJsonObject();
        };
        // Issued first under event 11.
        QCOMPARE(m_server.loyaltyBody(syncPath, json({coupon(QStringLiteral("SW1"), QStringLiteral("11"), 1000)})).status, 200);
        // Later, naming the spa welcome (event 14: store 29, one coupon issued at most).
        const auto swapped = m_server.loyaltyBody(syncPath, json({coupon(QStringLiteral("SW1"), QStringLiteral("14"), 2000)}));
        // The later upload of the same key naming another event is accepted. Its event and terms
        // stay those of event 11: store "1", count 1.
        QCOMPARE(swapped.status, 200);
        const QJsonObject after = held(swapped.array(), QStringLiteral("SW1"));
        QCOMPARE(after.value(QStringLiteral("eventId")).toVariant().toString(), QStringLiteral("11"));
        QCOMPARE(after.value(QStringLiteral("enableStoreIds")).toString(), QStringLiteral("1"));
        QCOMPARE(after.value(QStringLiteral("leftCount")).toInt(), 1);

        const QJsonArray before = m_server.get(m_server.loyaltyPort(), QStringLiteral("admin/memberCoupons?memberId=%1").arg(m_demo)).array();
        // An event the server does not know is refused, and the member's coupons stay as they
        // were.
        QCOMPARE(m_server.loyaltyBody(syncPath, json({coupon(QStringLiteral("SW2"), QStringLiteral("999"), 1000)})).status, 400);
        QCOMPARE(m_server.get(m_server.loyaltyPort(), QStringLiteral("admin/memberCoupons?memberId=%1").arg(m_demo)).array(), before);
    }

    // 9. The admin views are there only when asked for.
    void adminViewsAreOffByDefault()
    {
        ServiceFixture server;
        // The second argument false starts a server without the admin views, so their path gives
        // 404. The shared server has them and answers 200.
        QVERIFY2(server.start({}, false), qPrintable(server.error()));
        QCOMPARE(server.get(server.loyaltyPort(), QStringLiteral("admin/pointCards?memberId=1")).status, 404);
        QVERIFY(server.stop());
        QCOMPARE(m_server.get(m_server.loyaltyPort(), QStringLiteral("admin/pointCards?memberId=1")).status, 200);
    }

    // 10. The download address is the service's own, whatever Host says.
    void versionCheckNamesTheServiceAddress()
    {
        const QByteArray target = "appsmgr/vxm/checkVersion/net.loyalty.demo/" + ServiceFixture::passKeyNow().toLatin1();
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server.loyaltyPort()));
        QVERIFY(socket.waitForConnected(5000));
        // The Host header names a foreign address; the answer must ignore it.
        socket.write("GET /" + target + " HTTP/1.1\r\nHost: evil.example:666\r\n\r\n");
        const RawAnswer answer = readAnswer(socket, 5000);
        QCOMPARE(answer.status, 200);
        const QString url = QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("iosUrl")).toString();
        // The download address must start with the service's own address and port, and the path
        // after it must be served.
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(m_server.loyaltyPort());
        QVERIFY2(url.startsWith(base), qPrintable(url));
        QCOMPARE(m_server.get(m_server.loyaltyPort(), url.mid(base.size())).status, 200);

        ServiceFixture configured;
        // With --loyalty-url given, the download address starts with the configured base instead.
        QVERIFY2(configured.start({QStringLiteral("--loyalty-url"), QStringLiteral("https://shop.example/loyalty/")}),
                 qPrintable(configured.error()));
        const QString named = configured.get(configured.loyaltyPort(), QString::fromLatin1(target)).object()
                                  .value(QStringLiteral("iosUrl")).toString();
        QVERIFY2(named.startsWith(QStringLiteral("https://shop.example/loyalty/")), qPrintable(named));
        QVERIFY(configured.stop());
    }

    // 7. Logins: an unknown account costs what a wrong password costs, and
    // hashing does not hold up the other requests.
    void loginTimingTellsNothing()
    {
        // The work a refusal costs the server, in processor time, which the
        // load of the machine does not change.
        const auto costOf = [this](const QString &account) {
            // Processor ticks the server spends on 10 refused logins.
            const qint64 before = m_server.cpuTicks();
            for (int i = 0; i < 10; ++i)
                m_server.catalogue(QStringLiteral("memberLogin"),
                                   query({{QStringLiteral("account"), account}, {QStringLiteral("password"), QStringLiteral("wrong1")}}));
            return m_server.cpuTicks() - before;
        };
        const qint64 wrongPassword = costOf(QStringLiteral("demo"));
        const qint64 unknownAccount = costOf(QStringLiteral("nobody-here"));
        // Each cost must be less than twice the other. For example, 100 against 60 passes (120 >
        // 100 and 200 > 60), but 100 against 40 fails.
        QVERIFY(wrongPassword > 0);
        // Without the stand-in hash an unknown account costs next to nothing.
        QVERIFY2(unknownAccount * 2 > wrongPassword && wrongPassword * 2 > unknownAccount,
                 qPrintable(QStringLiteral("unknown %1 ticks, wrong password %2 ticks").arg(unknownAccount).arg(wrongPassword)));
    }
    void loginsDoNotHoldUpOthers()
    {
        const QByteArray login = request("POST", "catalogue/memberLogin.json",
                                         "SKEY=" + kSkey + "&account=demo&password=wrong1");
        const auto send = [this](QTcpSocket &socket, const QByteArray &bytes) {
            socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server.cataloguePort()));
            QVERIFY(socket.waitForConnected(5000));
            socket.write(bytes);
            socket.flush();
        };
        // The time of one login alone is the unit: a login holding the
        // database lock would make the list wait for all of them in turn.
        QElapsedTimer timer;
        // The slowest of three single logins, measured one at a time, is the unit.
        qint64 oneLogin = 0;
        for (int i = 0; i < 3; ++i) {
            timer.start();
            QTcpSocket alone;
            send(alone, login);
            QCOMPARE(readAnswer(alone, 10000).status, 200);
            oneLogin = std::max(oneLogin, timer.elapsed());
        }
        std::vector<std::unique_ptr<QTcpSocket>> logins;
        for (int i = 0; i < 12; ++i) {
            logins.push_back(std::make_unique<QTcpSocket>());
            send(*logins.back(), login);
        }
        // Waits half a login so that the twelve logins are being worked on when the list is asked
        // for.
        QTest::qWait(int(oneLogin / 2));
        timer.restart();
        QTcpSocket banners;
        send(banners, request("POST", "catalogue/getBannerList.json", "SKEY=" + kSkey));
        QCOMPARE(readAnswer(banners, 10000).status, 200);
        const qint64 waited = timer.elapsed();
        for (auto &socket : logins)
            QCOMPARE(readAnswer(*socket, 20000).status, 200);
        // The list must come back within 6 logins' time, 5 ms at the least; twelve logins held one
        // after another would take about 12.
        QVERIFY2(waited < 6 * std::max<qint64>(oneLogin, 5),
                 qPrintable(QStringLiteral("%1 ms for the list, %2 ms for one login").arg(waited).arg(oneLogin)));
    }
};

QTEST_GUILESS_MAIN(TestServerLimits)
#include "tst_serverlimits.moc"
