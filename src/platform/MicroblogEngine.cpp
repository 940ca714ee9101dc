/*
 * Logs in to the microblog service with OAuth 2 and posts with the token it gets. newFlow builds a
 * flow with a loopback reply handler and makes it current in m_flow, and every handler it connects
 * first checks that its flow is still m_flow, so answers from replaced flows are ignored.
 * finishFlow retires the current flow, closes its port and reports the end. logIn picks refresh
 * when a refresh token is held and startBrowserLogin otherwise. A refused refresh clears the token
 * and falls back to the browser. post sends the current token as a bearer header and reads a 401
 * answer to mark the token expired or drop it.
 */
#include "MicroblogEngine.h"

#include "CappedNetworkAccessManager.h"
#include "EditionConfig.h"
#include "LoopbackReplyHandler.h"
#include "Pkce.h"
#include "Texts.h"
#include "UrlOpener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Only http or https addresses count; anything else comes back as an empty QUrl, which the callers
// treat as the service not being configured.
QUrl configuredUrl(const char16_t *key)
{
    const QUrl url(EditionConfig::text(QString::fromUtf16(key)));
    return url.isValid() && (url.scheme() == u"http"_qs || url.scheme() == u"https"_qs) ? url : QUrl();
}

QString randomState()
{
    // Four 32-bit words from the system generator give 128 bits, written as 32 hex characters.
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words.data()), sizeof words).toHex());
}

} // namespace

MicroblogEngine::MicroblogEngine(const QString &appKey, const QString &appSecret, QObject *parent)
    : QObject(parent), m_appKey(appKey), m_appSecret(appSecret),
      m_network(new CappedNetworkAccessManager(MaxAnswerBytes, TimeoutMs, this))
{
    // The saved token may already have run out; isAuthorizeExpired reports that.
    if (std::optional<MicroblogToken> kept = MicroblogTokenStore::load())
        m_token = *kept;
}

MicroblogEngine::~MicroblogEngine() = default;

bool MicroblogEngine::isAuthorizeExpired() const
{
    // Early: a post must not arrive just after the token ran out.
    return m_token.expiresAt.isValid()
           && QDateTime::currentDateTimeUtc().addSecs(m_expiryMarginS) >= m_token.expiresAt;
}

int MicroblogEngine::characterCount(const QString &text)
{
    // Counts Unicode code points, so a character outside the BMP, stored as two UTF-16 units,
    // counts as one.
    return int(text.toUcs4().size());
}

QUrl MicroblogEngine::pendingRedirect() const
{
    return m_handler && m_handler->isListening() ? QUrl(m_handler->callback()) : QUrl();
}

void MicroblogEngine::logIn()
{
    // refresh itself falls back to startBrowserLogin when the service rejects the refresh token.
    if (!m_token.refreshToken.isEmpty())
        refresh();
    else
        startBrowserLogin();
}

void MicroblogEngine::logOut()
{
    // Ends any login under way without emitting loginFailed, then forgets the token here and in
    // the store.
    finishFlow(false);
    m_token = {};
    MicroblogTokenStore::clear();
}

void MicroblogEngine::cancelLogin()
{
    finishFlow(false);
}

void MicroblogEngine::keepToken(const MicroblogToken &token)
{
    m_token = token;
    const qint64 lifetime = token.expiresAt.isValid() ? QDateTime::currentDateTimeUtc().secsTo(token.expiresAt) : 0;
    // For example, a 120 s lifetime gives min(60, 30) = 30 s, and a one-hour lifetime gives 60 s;
    // a token with no expiry, or one already past, gets the full 60 s.
    m_expiryMarginS = lifetime > 0 ? std::min(MaxExpiryMarginS, lifetime / 4) : MaxExpiryMarginS;
    // A login that cannot be kept still serves this run.
    MicroblogTokenStore::save(token);
}

QOAuth2AuthorizationCodeFlow *MicroblogEngine::newFlow()
{
    // Each new flow first retires the one under way, so at most one flow is ever current.
    finishFlow(false);
    auto *flow = new QOAuth2AuthorizationCodeFlow(m_network, this);
    flow->setClientIdentifier(m_appKey);
    flow->setClientIdentifierSharedKey(m_appSecret);
    flow->setAuthorizationUrl(configuredUrl(u"WEIBO_AUTHORIZE_URL"));
    flow->setAccessTokenUrl(configuredUrl(u"WEIBO_TOKEN_URL"));
    auto *handler = new LoopbackReplyHandler(flow);
    handler->setCallbackText(Texts::get(u"weiboLoginReturn"_qs).toHtmlEscaped());
    flow->setReplyHandler(handler);
    m_flow = flow;
    m_handler = handler;
    connect(flow, &QAbstractOAuth::statusChanged, this, [this, flow](QAbstractOAuth::Status status) {
        // Answers from a flow that has since been replaced or finished are dropped here and in
        // each handler below.
        if (flow != m_flow || status != QAbstractOAuth::Status::Granted)
            return;
        // The expiry is kept in UTC to match the UTC clock isAuthorizeExpired compares it with.
        keepToken({flow->token(), flow->refreshToken(), flow->expirationAt().toUTC()});
        finishFlow(true);
    });
    connect(handler, &LoopbackReplyHandler::tokenRequestFailed, this, [this, flow](const QString &errorCode) {
        if (flow != m_flow)
            return;
        // Any status other than TemporaryCredentialsReceived is taken to mean the request was a
        // refresh, not a code exchange.
        const bool renewal = flow->status() != QAbstractOAuth::Status::TemporaryCredentialsReceived;
        finishFlow(false);
        // A refused renewal drops the token and starts the browser login; a failure with an empty
        // error code keeps the token and reports Refused.
        if (renewal && !errorCode.isEmpty()) {
            // The refresh token is no good any more: log in again in the browser.
            m_token = {};
            MicroblogTokenStore::clear();
            Q_EMIT authorizeExpired();
            startBrowserLogin();
            return;
        }
        Q_EMIT loginFailed(LoginFailure::Refused);
    });
    return flow;
}

void MicroblogEngine::finishFlow(bool granted)
{
    if (m_flow) {
        // Closing the handler stops listening on the loopback port.
        if (m_handler)
            m_handler->close();
        // A finished flow stays until the next one: its handler may still be
        // answering the browser.
        if (m_finishedFlow)
            m_finishedFlow->deleteLater();
        m_finishedFlow = m_flow;
    }
    m_flow = nullptr;
    // waitingForBrowser(false) is emitted only when true was emitted before, and the flag is reset
    // either way.
    if (std::exchange(m_waitingForBrowser, false))
        Q_EMIT waitingForBrowser(false);
    if (granted)
        Q_EMIT loggedIn();
}

void MicroblogEngine::refresh()
{
    QOAuth2AuthorizationCodeFlow *flow = newFlow();
    // A refresh needs no browser redirect, so the port just opened is closed at once.
    m_handler->close();
    // Without a token address there is nothing to refresh against.
    if (flow->accessTokenUrl().isEmpty()) {
        finishFlow(false);
        Q_EMIT loginFailed(LoginFailure::Refused);
        return;
    }
    flow->setRefreshToken(m_token.refreshToken);
    flow->refreshAccessToken();
}

void MicroblogEngine::startBrowserLogin()
{
    QOAuth2AuthorizationCodeFlow *flow = newFlow();
    // A browser login needs a listening port and both addresses; otherwise it fails before
    // anything opens.
    if (!m_handler->isListening() || flow->authorizationUrl().isEmpty() || flow->accessTokenUrl().isEmpty()) {
        finishFlow(false);
        Q_EMIT loginFailed(LoginFailure::Refused);
        return;
    }
    // The verifier stays inside the lambda: its challenge goes with the authorization request and
    // the verifier itself with the token request.
    const QByteArray verifier = Pkce::newVerifier();
    const QString state = randomState();
    flow->setState(state);
    flow->setModifyParametersFunction(
        [verifier](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                parameters->insert(u"code_challenge"_qs, QString::fromLatin1(Pkce::challengeOf(verifier)));
                parameters->insert(u"code_challenge_method"_qs, u"S256"_qs);
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                parameters->insert(u"code_verifier"_qs, QString::fromLatin1(verifier));
            }
        });
    // Anything may knock at the loopback port (the browser asking for an
    // icon, another local process): only a redirect with this login's state
    // speaks for it. Qt drops such a redirect with an error without a word:
    // end the login here so the member hears of it.
    connect(m_handler, &QAbstractOAuthReplyHandler::callbackReceived, this,
            [this, flow, state](const QVariantMap &values) {
                // Requests for other flows, or ones whose state differs from this login's, are not
                // answers to it.
                if (flow != m_flow || values.value(u"state"_qs).toString() != state)
                    return;
                // The login ends on an error or on a missing code; a redirect that carries a code
                // is left to the flow to exchange.
                if (!values.value(u"error"_qs).toString().isEmpty() || values.value(u"code"_qs).toString().isEmpty()) {
                    finishFlow(false);
                    Q_EMIT loginFailed(LoginFailure::Refused);
                }
            });
    connect(flow, &QAbstractOAuth::authorizeWithBrowser, this, [this, flow](const QUrl &url) {
        if (flow != m_flow)
            return;
        // No browser could be opened, so the login ends at once with NoBrowser.
        if (!UrlOpener::openWithHandler(url)) {
            finishFlow(false);
            Q_EMIT loginFailed(LoginFailure::NoBrowser);
            return;
        }
        m_waitingForBrowser = true;
        Q_EMIT waitingForBrowser(true);
    });
    // Quietly: the member left the browser long ago and is elsewhere now.
    QTimer::singleShot(m_loginWait, flow, [this, flow] {
        if (flow == m_flow)
            finishFlow(false);
    });
    flow->grant();
}

void MicroblogEngine::post(const QString &text, PostBlock block)
{
    const QUrl url = configuredUrl(u"WEIBO_POST_URL");
    // Each early return calls the block at once: Failed when no post address is configured,
    // NotAuthorized when no token is held.
    if (url.isEmpty() || !isLoggedIn()) {
        block(url.isEmpty() ? PostResult::Failed : PostResult::NotAuthorized);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_qs);
    request.setRawHeader("Authorization", "Bearer " + m_token.accessToken.toUtf8());
    QUrlQuery form;
    form.addQueryItem(u"status"_qs, QString::fromLatin1(QUrl::toPercentEncoding(text)));
    QNetworkReply *reply = m_network->post(request, form.query(QUrl::FullyEncoded).toLatin1());
    // The token is captured here so a 401 is judged against the token this post actually used.
    const QString sentWith = m_token.accessToken;
    connect(reply, &QNetworkReply::finished, this, [this, reply, block = std::move(block), sentWith] {
        // The reply is deleted once this handler returns, after it has been read.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        if (status == 401) {
            // Only the token the post went with is judged; a newer login stands.
            if (sentWith == m_token.accessToken) {
                if (answer.value(u"error"_qs).toString() == u"expired_token"_qs) {
                    // Setting the expiry one second in the past makes isAuthorizeExpired true
                    // while the refresh token is kept for the next logIn.
                    m_token.expiresAt = QDateTime::currentDateTimeUtc().addSecs(-1);
                    MicroblogTokenStore::save(m_token);
                    block(PostResult::Expired);
                    return;
                }
                // A token the service does not know is no login at all.
                m_token = {};
                MicroblogTokenStore::clear();
            }
            block(PostResult::NotAuthorized);
            return;
        }
        // A send succeeds only without a network error, with a 2xx status and an answer that holds
        // an id; anything else, including an answer that is not JSON, counts as Failed.
        const bool sent = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299
                          && answer.contains(u"id"_qs);
        block(sent ? PostResult::Sent : PostResult::Failed);
    });
}
