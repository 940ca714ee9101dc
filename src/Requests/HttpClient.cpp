/*
 * Turns each client call into a Transfer (method, URL, optional body, callbacks) and puts it on
 * one process-wide Dispatcher queue. At most HttpClient::kMaxInFlight transfers are started at a
 * time through a QNetworkAccessManager. Client::send resolves the path against the client's base
 * URL. Depending on the encoding and the method, it puts form-encoded parameters in the body or
 * the query, or the JSON of the "array" parameter in the body. When an answer finishes, the
 * dispatcher frees the slot, starts waiting transfers, then calls success with the body or failure
 * with a status. Requests marked once use a second manager, a body that cannot be rewound and a
 * closed connection.
 */
#include "HttpClient.h"

#include "BuildConfig.h"
#include "Cipher.h"
#include "Clock.h"
#include "EditionConfig.h"
#include "Field.h"
#include "Texts.h"
#include "Tools.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

// Everything needed to start one request later: moved from Client::send into the queue, then into
// Dispatcher::start, whose finished handler takes over the two callbacks.
struct Transfer
{
    QNetworkRequest request;
    QByteArray method;
    // Unset when no parameters were given or when they went into the query; start then sends an
    // empty body for POST, PUT and once requests, and no body for other methods.
    std::optional<QByteArray> body;
    HttpClient::Success success;
    HttpClient::Refusal failure;
    // Copied from the client; only when set can a transport failure call reportOffline.
    bool reportsOffline = false;
    // Set only by postOnce; selects the second manager and the OneShotBody path in start.
    bool once = false;
};

// A body that can be read once only. Qt's HTTP layer sends a request again by
// itself when a connection drops before the answer; with a body it cannot
// rewind, it reports the failure instead, so the caller decides.
class OneShotBody : public QIODevice
{
public:
    // Opens itself read-only at once, so the network layer receives a device that is ready to
    // read.
    OneShotBody(QByteArray bytes, QObject *parent) : QIODevice(parent), m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    // Reporting sequential and refusing reset and seek leaves the network layer no way to rewind
    // the body.
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }
    // Bytes not yet handed out plus anything in QIODevice's own buffer: for a 10-byte body with 4
    // read, 6 plus the buffer.
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Copies at most what is left: with 10 bytes and m_read at 8, a request for 4 yields 2.
        const qint64 count = std::min<qint64>(maxSize, m_bytes.size() - m_read);
        // Once every byte is read this returns -1, the end-of-data signal; 0 comes only from a
        // maxSize of 0 while bytes remain.
        if (count <= 0)
            return m_read >= m_bytes.size() ? -1 : 0;
        std::memcpy(data, m_bytes.constData() + m_read, std::size_t(count));
        m_read += count;
        return count;
    }
    // Read-only device: every write fails.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

// A network-level failure says "noInternet", once for a burst of them.
void reportOffline()
{
    // lastShown is shared by every caller. A clock that went backwards (now before lastShown)
    // shows the message again. Example: shown at 10000, failures at 11000 and 12999 stay silent,
    // and one at 13000 shows it and restarts the window.
    constexpr qint64 BurstMs = 3000;
    static std::optional<qint64> lastShown;
    const qint64 now = Clock::nowMs();
    if (lastShown && now >= *lastShown && now - *lastShown < BurstMs)
        return;
    lastShown = now;
    Tools::showMsg(Texts::get(u"noInternet"_qs));
}

// The one queue all clients share. Lives on the UI thread for the whole run.
struct Dispatcher
{
    // Created on first use by network(); holds the reusable connections of ordinary requests.
    QNetworkAccessManager *manager = nullptr;
    QNetworkAccessManager *onceManager = nullptr;
    std::deque<Transfer> waiting;
    // Transfers started whose finished handler has not yet run: raised in start, lowered in that
    // handler.
    int inFlight = 0;
    // Applied to each request as it starts, so a change affects only transfers started afterwards.
    int timeoutMs = 30000;

    static Dispatcher &instance()
    {
        static Dispatcher dispatcher;
        return dispatcher;
    }

    QNetworkAccessManager &network()
    {
        // Never destroyed: transfers may still answer while statics unwind.
        if (!manager)
            manager = new QNetworkAccessManager;
        return *manager;
    }

    // Requests sent at most once get connections of their own, closed after
    // each answer: no idle connection that the server may have dropped.
    QNetworkAccessManager &onceNetwork()
    {
        if (!onceManager)
            onceManager = new QNetworkAccessManager;
        return *onceManager;
    }

    void enqueue(Transfer transfer)
    {
        waiting.push_back(std::move(transfer));
        pump();
    }

    // Starts queued transfers in arrival order until the slots are taken. It runs after each
    // enqueue and in each finished handler, and that is what drains the queue.
    void pump()
    {
        while (inFlight < HttpClient::kMaxInFlight && !waiting.empty()) {
            Transfer next = std::move(waiting.front());
            waiting.pop_front();
            start(std::move(next));
        }
    }

    void start(Transfer transfer)
    {
        // Counted before sending, so the loop in pump sees the slot as taken.
        ++inFlight;
        transfer.request.setTransferTimeout(timeoutMs);
        QNetworkAccessManager &nam = transfer.once ? onceNetwork() : network();
        QNetworkReply *reply = nullptr;
        if (transfer.once) {
            // The once path sends every method through sendCustomRequest with an explicit length
            // and with upload buffering off. The network layer then reads only from the device and
            // holds no copy to send again.
            const QByteArray body = transfer.body.value_or(QByteArray());
            transfer.request.setRawHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
            transfer.request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
            transfer.request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            // Created without a parent and then handed to the reply, so it is deleted together
            // with the reply.
            auto *device = new OneShotBody(body, nullptr);
            reply = nam.sendCustomRequest(transfer.request, transfer.method, device);
            device->setParent(reply);
        } else if (transfer.method == "GET")
            reply = nam.get(transfer.request);
        else if (transfer.method == "POST")
            reply = nam.post(transfer.request, transfer.body.value_or(QByteArray()));
        else if (transfer.method == "PUT")
            reply = nam.put(transfer.request, transfer.body.value_or(QByteArray()));
        else if (transfer.body)
            reply = nam.sendCustomRequest(transfer.request, transfer.method, *transfer.body);
        else
            reply = nam.sendCustomRequest(transfer.request, transfer.method);

        // An answer larger than the limit is dropped as soon as that is known.
        auto cutOff = [reply](qint64 received, qint64 total) {
            // Checks both the bytes received so far and the announced total, so a large announced
            // length aborts before the body arrives; an unknown total of -1 never triggers it.
            if (received > HttpClient::kMaxAnswerBytes || total > HttpClient::kMaxAnswerBytes) {
                // The property lets the finished handler tell this abort apart from other errors
                // and report status 0 for it.
                reply->setProperty("tooLarge", true);
                reply->abort();
            }
        };
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, cutOff);
        // The context is the manager, which lives for the whole run, so the handler is not dropped
        // with the reply.
        QObject::connect(reply, &QNetworkReply::finished, &nam,
                         [this, reply, success = std::move(transfer.success),
                          failure = std::move(transfer.failure), reportsOffline = transfer.reportsOffline] {
                             // Deferred deletion keeps the reply readable for the rest of this
                             // handler.
                             reply->deleteLater();
                             // The slot is freed before pump, so a waiting transfer can take it.
                             --inFlight;
                             // The answer rule: a transport error (time-outs included) or a
                             // status outside 200-299 is a failure, with no detail passed on.
                             const QVariant statusAttribute =
                                 reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                             // An invalid attribute (no HTTP answer) reads as 0, which fails the
                             // 200-299 test.
                             const int status = statusAttribute.toInt();
                             const bool tooLarge = reply->property("tooLarge").toBool();
                             const bool ok = !tooLarge && reply->error() == QNetworkReply::NoError && status >= 200
                                 && status <= 299;
                             // Reads at most one byte past the limit. A body of exactly
                             // kMaxAnswerBytes passes; a longer one arrives as kMaxAnswerBytes + 1
                             // bytes and fails the size test below.
                             const QByteArray body = ok ? reply->read(HttpClient::kMaxAnswerBytes + 1) : QByteArray();
                             // Queued transfers start before the callbacks run, so a request sent
                             // from a callback queues behind them.
                             pump();
                             if (ok && body.size() <= HttpClient::kMaxAnswerBytes) {
                                 if (success)
                                     success(body);
                                 return;
                             }
                             // Only a failure with no HTTP status reports offline; an HTTP error
                             // status or an oversized answer does not.
                             if (reportsOffline && !tooLarge && !statusAttribute.isValid())
                                 reportOffline();
                             if (failure)
                                 failure(statusAttribute.isValid() && !tooLarge ? status : 0);
                         });
    }
};

// Decides whether form parameters go in the body: GET, HEAD and DELETE send them in the query, and
// every other method sends them in the body.
bool carriesBody(const QByteArray &method)
{
    return method != "GET" && method != "HEAD" && method != "DELETE";
}

// Renders each value with textOf and joins them with '/', so a list of two values becomes two path
// segments.
QString joined(const QVariantList &values)
{
    QStringList texts;
    texts.reserve(values.size());
    for (const QVariant &value : values)
        texts << HttpClient::textOf(value);
    return texts.join(u'/');
}

// Shows the message at once when checkNetwork reports the host as unreachable; the caller still
// sends its request.
void warnWhenUnreachable(const QString &url)
{
    if (!HttpClient::checkNetwork(url))
        Tools::showMsg(Texts::get(u"noInternet"_qs));
}

} // namespace

// Wraps the status-less Failure in a Refusal that ignores the status; an empty failure stays an
// empty Refusal, which the finished handler skips.
void HttpClient::Client::send(const QByteArray &method, const QString &path, const Params &params,
                              Success success, Failure failure) const
{
    Refusal refusal;
    if (failure)
        refusal = [failure = std::move(failure)](int) { failure(); };
    send(method, path, params, std::move(success), std::move(refusal), false);
}

void HttpClient::Client::postOnce(const QString &path, const Params &params, Success success, Refusal failure) const
{
    send(QByteArrayLiteral("POST"), path, params, std::move(success), std::move(failure), true);
}

// Builds and queues a transfer; nothing goes out here, only in Dispatcher::start.
void HttpClient::Client::send(const QByteArray &method, const QString &path, const Params &params,
                              Success success, Refusal failure, bool once) const
{
    // Standard relative resolution: a base ending in a/ and the path x/y give a/x/y on the same
    // host, while a path with a scheme of its own replaces the base.
    QUrl url = m_baseUrl.resolved(QUrl(path, QUrl::TolerantMode));
    Transfer transfer;
    transfer.method = method;
    transfer.success = std::move(success);
    transfer.failure = std::move(failure);
    transfer.reportsOffline = m_reportsOffline;
    transfer.once = once;

    // With no parameters there is no body and no content type header.
    if (params) {
        if (m_encoding == Encoding::ArrayBody) {
            // Only the value under "array" is sent and any other key is ignored. An array or
            // object becomes compact JSON; any other value leaves the body empty, though it is
            // still sent with the text content type.
            const QJsonValue array = QJsonValue::fromVariant(params->value(QStringLiteral("array")));
            QByteArray body;
            if (array.isArray())
                body = QJsonDocument(array.toArray()).toJson(QJsonDocument::Compact);
            else if (array.isObject())
                body = QJsonDocument(array.toObject()).toJson(QJsonDocument::Compact);
            transfer.body = body;
            transfer.request.setHeader(QNetworkRequest::ContentTypeHeader,
                                       QByteArrayLiteral("text/plain; charset=utf-8"));
        } else if (carriesBody(method)) {
            transfer.body = formEncoded(*params);
            transfer.request.setHeader(QNetworkRequest::ContentTypeHeader,
                                       QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
        } else {
            // Appends to a query the path already had: path x?a=1 with parameter b=2 gives
            // x?a=1&b=2.
            const QByteArray query = formEncoded(*params);
            if (!query.isEmpty()) {
                const QString existing = url.query(QUrl::FullyEncoded);
                url.setQuery(url.hasQuery() ? existing + u'&' + QString::fromLatin1(query)
                                            : QString::fromLatin1(query),
                             QUrl::StrictMode);
            }
        }
    }
    transfer.request.setUrl(url);
    Dispatcher::instance().enqueue(std::move(transfer));
}

const HttpClient::Client &HttpClient::sharedClient()
{
    // The base URL comes from a function, and refresh reads it again on every call, so a changed
    // loyaltyBaseUrl reaches the same client object.
    static Client client([] { return QUrl(BuildConfig::loyaltyBaseUrl()); }, Encoding::Form, true);
    // Runs on every call, before the caller sends anything.
    warnWhenUnreachable(BuildConfig::loyaltyBaseUrl());
    client.refresh();
    return client;
}

const HttpClient::Client &HttpClient::sharedClient2()
{
    // Built without offline reporting, and no reachability warning is shown.
    static Client client([] { return QUrl(BuildConfig::loyaltyBaseUrl()); }, Encoding::ArrayBody);
    client.refresh();
    return client;
}

const HttpClient::Client &HttpClient::sharedClientByKorvani()
{
    // The catalogue address is the one of the first call; later changes are not seen.
    static const QString host = EditionConfig::text(u"THIRD_PARTY_HOST"_qs);
    // The lambda reads the static host, so refresh yields the same URL on every call.
    static Client client([] { return QUrl(host); }, Encoding::Form, true);
    warnWhenUnreachable(host);
    client.refresh();
    return client;
}

QString HttpClient::sharedClientByThirdParty(const QString &method, const std::optional<QVariantList> &urlParams,
                                             bool companyKey, bool passKey)
{
    // Company key after the URL parameters; never a merchant key.
    return generatePath(method, urlParams, companyKey, false, passKey);
}

QString HttpClient::sharedClientByThirdParty(const QString &method, bool companyKey,
                                             const std::optional<QVariantList> &urlParams, bool passKey)
{
    // Company key before the URL parameters; never a merchant key.
    return generatePath(method, companyKey, urlParams, false, passKey);
}

QString HttpClient::generatePath(const QString &method, const std::optional<QVariantList> &urlParams,
                                 bool companyKey, bool merchantKey, bool passKey)
{
    // Segments are joined with '/': method m with parameters 1 and 2, company key and pass key
    // gives MerchantApps/service/thirdParty/m/1/2/<company key>/<pass key>.
    QStringList segments{u"MerchantApps/service/thirdParty/"_qs + method};
    if (urlParams)
        segments << joined(*urlParams);
    if (companyKey)
        segments << EditionConfig::text(u"COMPANY_KEY"_qs);
    if (merchantKey)
        segments << EditionConfig::text(u"CFBundleIdentifier"_qs);
    // A new pass key is generated each time a path is built.
    if (passKey)
        segments << Cipher::generatePassKey();
    return segments.join(u'/');
}

QString HttpClient::generatePath(const QString &method, bool companyKey,
                                 const std::optional<QVariantList> &urlParams, bool merchantKey, bool passKey)
{
    QStringList segments{u"MerchantApps/service/thirdParty/"_qs + method};
    if (companyKey)
        segments << EditionConfig::text(u"COMPANY_KEY"_qs);
    if (urlParams)
        segments << joined(*urlParams);
    if (merchantKey)
        segments << EditionConfig::text(u"CFBundleIdentifier"_qs);
    if (passKey)
        segments << Cipher::generatePassKey();
    return segments.join(u'/');
}

QString HttpClient::pathByKorvani(const QString &method)
{
    return EditionConfig::text(u"THIRD_PARTY_SERVICE_PATH"_qs) + method
        + EditionConfig::text(u"THIRD_PARTY_PATH_POSTFIX"_qs);
}

bool HttpClient::checkNetwork(const QString &url)
{
    QString host = url;
    host.remove(u"http://"_qs);
    host.remove(u'/');
    if (host.isEmpty())
        return false;
    // The loopback interface is always there.
    const QString bareHost = QUrl(u"http://"_qs + host).host();
    const QHostAddress address(bareHost);
    // Local addresses answer true without asking the platform.
    if (bareHost == u"localhost" || (!address.isNull() && address.isLoopback()))
        return true;
    // Reachability as the platform reports it; with no backend to ask, the
    // host counts as reachable and a dead network shows as a failed request.
    static const bool haveBackend = QNetworkInformation::loadDefaultBackend();
    if (!haveBackend || !QNetworkInformation::instance())
        return true;
    // Any state but Disconnected counts as reachable, an unknown one included.
    return QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Disconnected;
}

QString HttpClient::URLEncodedString(const QString &text)
{
    // Percent-encodes the UTF-8 bytes, so the result is plain ASCII and reads unchanged as
    // Latin-1.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString HttpClient::URLDecodedString(const QString &text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QByteArray HttpClient::formEncoded(const QVariantMap &params)
{
    QByteArray out;
    // Pairs come in the map's sorted key order, joined by '&': {b: 2, a: 1} gives a=1&b=2.
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(it.key());
        out += '=';
        out += QUrl::toPercentEncoding(textOf(it.value()));
    }
    return out;
}

QString HttpClient::textOf(const QVariant &value)
{
    // Goes through QJsonValue, so the text follows Field's rules for JSON values.
    return Field(QJsonValue::fromVariant(value)).text();
}

void HttpClient::setTransferTimeout(int milliseconds)
{
    // Affects only transfers started after this call.
    Dispatcher::instance().timeoutMs = milliseconds;
}

int HttpClient::transferTimeout()
{
    return Dispatcher::instance().timeoutMs;
}

int HttpClient::inFlightCount()
{
    return Dispatcher::instance().inFlight;
}

void HttpClient::dropIdleConnections()
{
    // Creates either manager if it does not exist yet, then drops its cached connections.
    Dispatcher::instance().network().clearConnectionCache();
    Dispatcher::instance().onceNetwork().clearConnectionCache();
}

int HttpClient::queuedCount()
{
    // Only transfers waiting for a slot, not those in flight.
    return static_cast<int>(Dispatcher::instance().waiting.size());
}
