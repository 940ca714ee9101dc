/*
 * Relays loopback connections to a target port while a test decides each request's fate. Each
 * connection's bytes are split into requests by ScriptedHttpServer::take. Each request is recorded
 * and passed to the policy, then either answered here (Refuse, Offline) or forwarded with
 * QNetworkAccessManager. When the forwarded answer finishes, the action chosen at request time
 * decides whether it is written back, aborted or parked in the held queue. release and dropHeld
 * empty that queue from any index. The request list, held queue and in-flight counter are state
 * that tests read between steps.
 */
#pragma once

// A relay on 127.0.0.1 between the phone's code and a real service: each
// request is passed on, or not, and its answer delivered, held, dropped or
// replaced, as a test's script says. Header-only.

#include "ScriptedHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <functional>
#include <memory>

class RelayProxy
{
public:
    // Chosen once per request, before forwarding. Deliver, Hold and Drop all make a full round
    // trip to the target, while Refuse and Offline never reach it.
    enum class Action {
        Deliver, // passed on, its answer delivered
        Hold,    // passed on, its answer kept until released
        Drop,    // passed on, the connection closed without the answer
        Refuse,  // not passed on: answered 400
        Offline, // not passed on: the connection closed
    };
    using Policy = std::function<Action(const RecordedRequest &)>;

    // Port 0 lets the system pick a free port, which baseUrl reads back from the server.
    explicit RelayProxy(quint16 targetPort) : m_targetPort(targetPort)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // Drains every pending connection in one signal, since several may be queued before
            // the slot runs.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    void setPolicy(Policy policy) { m_policy = std::move(policy); }
    // Only requests forwarded after the call use the new port; answers already in flight keep
    // theirs.
    void setTargetPort(quint16 port) { m_targetPort = port; }

    // Requests seen (method names: the path segment after thirdParty/).
    const QList<RecordedRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    int held() const { return int(m_held.size()); }
    // Counts forwarded requests whose answer has not finished yet, even if their client has gone;
    // answers parked in the held queue are no longer counted.
    int inFlight() const { return m_inFlight; }

    // Delivers the held answer at index (0: the oldest).
    void release(int index = 0)
    {
        // An index outside the held queue makes the call do nothing.
        if (index < 0 || index >= int(m_held.size()))
            return;
        // Copied before erasing the queue slot. The QPointer is null if the client disconnected
        // while the answer was held, and then the answer is discarded.
        Held held = m_held[std::size_t(index)];
        m_held.erase(m_held.begin() + index);
        if (held.socket)
            reply(held.socket, held.status, held.body);
    }
    void dropHeld(int index = 0)
    {
        if (index < 0 || index >= int(m_held.size()))
            return;
        Held held = m_held[std::size_t(index)];
        m_held.erase(m_held.begin() + index);
        if (held.socket)
            held.socket->abort();
    }

    // The method name of a loyalty request ("syncPointCards"), or the last path segment.
    static QString methodOf(const RecordedRequest &request)
    {
        // Example: target "/api/thirdParty/syncPointCards?x=1" gives segments ["api",
        // "thirdParty", "syncPointCards"] and so "syncPointCards"; "/a/b" has no thirdParty and
        // gives "b". If thirdParty is the last segment, value(at + 1) yields an empty string.
        const QStringList segments = request.segments();
        const qsizetype at = segments.indexOf(QStringLiteral("thirdParty"));
        return at >= 0 ? segments.value(at + 1) : segments.value(segments.size() - 1);
    }

private:
    // A finished answer parked with its client; status and body are captured when the forwarded
    // reply finishes.
    struct Held
    {
        QPointer<QTcpSocket> socket;
        int status;
        QByteArray body;
    };

    // Each connection owns a buffer shared only with its own lambda. Partial requests accumulate
    // across readyRead calls, and several requests arriving together are each handled in turn.
    void accept(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        // deleteLater on disconnect is what turns the QPointer copies of this socket null.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            while (std::optional<RecordedRequest> request = ScriptedHttpServer::take(*buffer))
                handle(socket, *request);
        });
    }

    void handle(QTcpSocket *socket, const RecordedRequest &request)
    {
        m_requests.append(request);
        // Without a policy every request is delivered.
        const Action action = m_policy ? m_policy(request) : Action::Deliver;
        if (action == Action::Refuse) {
            reply(socket, 400, QByteArrayLiteral("refused by the relay"));
            return;
        }
        if (action == Action::Offline) {
            socket->abort();
            return;
        }
        // The target is used as sent, so the query and any percent escapes reach the service
        // unchanged.
        QNetworkRequest forward(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_targetPort)
                                     + QString::fromLatin1(request.target)));
        // Content-Type is the only header carried over to the forwarded request.
        const QByteArray type = request.header("content-type");
        if (!type.isEmpty())
            forward.setRawHeader("Content-Type", type);
        QNetworkReply *answer = m_network.sendCustomRequest(forward, request.method, request.body);
        ++m_inFlight;
        // Guarded because the client may disconnect and be deleted before the forwarded answer
        // finishes.
        QPointer<QTcpSocket> client(socket);
        QObject::connect(answer, &QNetworkReply::finished, answer, [this, answer, client, action] {
            // deleteLater, not delete, because this runs inside the reply's own signal; readAll
            // below still works until control returns to the event loop.
            answer->deleteLater();
            --m_inFlight;
            // Status 0 means no HTTP answer came back (refused or failed connection), and the
            // client is then cut off like Drop.
            const int status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray body = answer->readAll();
            if (!client)
                return;
            if (status == 0 || action == Action::Drop) {
                client->abort();
                return;
            }
            if (action == Action::Hold) {
                m_held.push_back({client, status, body});
                return;
            }
            reply(client, status, body);
        });
    }

    // Whatever the target sent, the reason phrase is "Relayed" and the type text/plain.
    // Connection: close plus disconnectFromHost ends the connection after this single answer.
    static void reply(QTcpSocket *socket, int status, const QByteArray &body)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Relayed\r\n";
        out += "Content-Type: text/plain; charset=utf-8\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QNetworkAccessManager m_network;
    quint16 m_targetPort;
    Policy m_policy;
    QList<RecordedRequest> m_requests;
    std::deque<Held> m_held;
    int m_inFlight = 0;
};
