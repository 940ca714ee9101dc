#pragma once

#include "MicroblogTokenStore.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>

class CappedNetworkAccessManager;
class LoopbackReplyHandler;
class QOAuth2AuthorizationCodeFlow;

// The microblog client: the login (OAuth 2 authorisation code flow with
// PKCE in the system browser, the answer caught on the loopback interface),
// the token kept between runs and renewed with its refresh token, and posts.
// The service's addresses come from the edition configuration
// (WEIBO_AUTHORIZE_URL, WEIBO_TOKEN_URL, WEIBO_POST_URL).
class MicroblogEngine : public QObject
{
    Q_OBJECT
public:
    enum class PostResult { Sent, Failed, NotAuthorized, Expired };
    // Why a login ended without a token: the service or the member said no
    // (or could not be reached), or there is no browser to log in with.
    enum class LoginFailure { Refused, NoBrowser };
    Q_ENUM(LoginFailure)
    using PostBlock = std::function<void(PostResult result)>;

    // The service takes posts of 1 to this many characters (code points).
    static constexpr int MaxPostLength = 140;
    static constexpr qint64 MaxAnswerBytes = 64 * 1024;
    static constexpr int TimeoutMs = 30000;
    // A browser login left this long is given up: its loopback port closes.
    static constexpr std::chrono::milliseconds LoginWait = std::chrono::minutes(10);

    MicroblogEngine(const QString &appKey, const QString &appSecret, QObject *parent = nullptr);
    ~MicroblogEngine() override;

    // Holds an access token (it may have expired).
    bool isLoggedIn() const { return !m_token.accessToken.isEmpty(); }
    bool isAuthorizeExpired() const;
    // Renews the login with the refresh token when there is one; otherwise,
    // or when the service refuses the renewal (authorizeExpired()), opens the
    // service's login page in the system browser. Ends in loggedIn() or
    // loginFailed(); a login started again replaces the one waiting.
    void logIn();
    void logOut();
    // Gives up the login under way without a word: its loopback port closes
    // and a token that still arrives for it is not taken.
    void cancelLogin();
    void setLoginWait(std::chrono::milliseconds wait) { m_loginWait = wait; }
    // Posts with the current token; the block runs once, on this thread.
    void post(const QString &text, PostBlock block);

    // The address the browser is sent back to while a login waits; empty otherwise.
    QUrl pendingRedirect() const;
    static int characterCount(const QString &text);

Q_SIGNALS:
    void loggedIn();
    void loginFailed(MicroblogEngine::LoginFailure reason);
    // The login page is open in the browser (true) until the login ends in
    // any way (false).
    void waitingForBrowser(bool waiting);
    // The service no longer renews the login: the member must log in again.
    void authorizeExpired();

private:
    static constexpr qint64 MaxExpiryMarginS = 60;
    void refresh();
    void startBrowserLogin();
    QOAuth2AuthorizationCodeFlow *newFlow();
    void finishFlow(bool granted);
    void keepToken(const MicroblogToken &token);

    QString m_appKey;
    QString m_appSecret;
    MicroblogToken m_token;
    // How early a token counts as run out: a minute, less for a token that
    // lives only a few minutes, or it would count as run out when granted.
    qint64 m_expiryMarginS = MaxExpiryMarginS;
    CappedNetworkAccessManager *m_network;
    QPointer<QOAuth2AuthorizationCodeFlow> m_flow;
    QPointer<QOAuth2AuthorizationCodeFlow> m_finishedFlow;
    QPointer<LoopbackReplyHandler> m_handler;
    std::chrono::milliseconds m_loginWait = LoginWait;
    bool m_waitingForBrowser = false;
};
