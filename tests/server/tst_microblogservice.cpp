// The microblog stand-in over HTTP: the login page, the code exchange with
// PKCE, refresh and expiry, and posts under a bearer token.
#include "ServiceFixture.h"

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {

// The client id, secret and redirect address the service accepts for its demo app. The redirect is
// a loopback address with a port, which is the form the refusal rows below vary.
const QString kClientId = QStringLiteral("3852017462");
const QString kSecret = QStringLiteral("9c2d35afbb1126b504db94408184bb33");
const QString kRedirect = QStringLiteral("http://127.0.0.1:45678/");

// Builds the S256 challenge of PKCE: the SHA-256 of the verifier in base64url without padding. The
// 32-byte digest gives 43 characters.
QString challengeOf(const QByteArray &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

struct Answer
{
    // Stays 0 when the reply carries no HTTP status, for example when no answer came within send's
    // wait.
    int status = 0;
    QByteArray body;
    QUrl location;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    // Yields an empty object when the body is not a JSON object, so value lookups return empty
    // values rather than failing.
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
};

} // namespace

class TestMicroblogService : public QObject
{
    Q_OBJECT

    ServiceFixture service;
    QNetworkAccessManager network;
    // 43 characters, the shortest verifier PKCE allows. Every code here is bound to its challenge,
    // and a test passes another verifier only to be refused.
    const QByteArray verifier = QByteArray(43, 'v');

    // Every endpoint sits under one path prefix on the catalogue port.
    QUrl url(const QString &path, const QUrlQuery &query = {}) const
    {
        QUrl u(QStringLiteral("http://127.0.0.1:%1/weibo/%2").arg(service.cataloguePort()).arg(path));
        u.setQuery(query);
        return u;
    }
    Answer send(const QUrl &to, const QUrlQuery *form = nullptr, const QByteArray &bearer = {})
    {
        QNetworkRequest request(to);
        // Redirects are not followed, so a 302 from the login form comes back with its Location.
        // codeFor reads the code from it, and the refusal tests check that it is empty.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // An empty bearer sends no Authorization header at all, which postStatus relies on when
        // given an empty token.
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer);
        QNetworkReply *reply = nullptr;
        if (form) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            // QUrlQuery leaves '+' as it is, and a form body decodes '+' as a space, so it is
            // escaped by hand. A text ending in "=+" then arrives with its plus sign.
            reply = network.post(request, form->query(QUrl::FullyEncoded).toUtf8().replace('+', "%2B"));
        } else {
            reply = network.get(request);
        }
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The check covers a reply that finished before the spy was attached, whose signal the spy
        // would never see. Otherwise the wait lasts up to 20 seconds, after which the reply is
        // read as it stands.
        if (!reply->isFinished())
            finished.wait(20000);
        Answer out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                   reply->header(QNetworkRequest::LocationHeader).toUrl(), {}};
        for (const auto &[name, value] : reply->rawHeaderPairs())
            out.headers.insert(name.toLower(), value);
        // The reply stays owned by the manager until deleted, so each one is freed once control
        // returns to the event loop.
        reply->deleteLater();
        return out;
    }
    // Serves as the query for the login page and as the base of every login form, since the form
    // posts the same fields back.
    QUrlQuery authorizeQuery(const QString &state = QStringLiteral("s1"), const QString &redirect = kRedirect) const
    {
        return QUrlQuery{{QStringLiteral("client_id"), kClientId},
                         {QStringLiteral("redirect_uri"), redirect},
                         {QStringLiteral("response_type"), QStringLiteral("code")},
                         {QStringLiteral("state"), state},
                         {QStringLiteral("code_challenge"), challengeOf(verifier)},
                         {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}};
    }
    // Logs in on the form; the code of the redirect.
    QString codeFor(const QString &account = QStringLiteral("weibo_demo"),
                    const QString &password = QStringLiteral("weibo123"))
    {
        // Posting the authorize fields with credentials and action allow is the login itself; a
        // 302 to the redirect carries the code.
        QUrlQuery form = authorizeQuery();
        form.addQueryItem(QStringLiteral("userId"), account);
        form.addQueryItem(QStringLiteral("passwd"), password);
        form.addQueryItem(QStringLiteral("action"), QStringLiteral("allow"));
        const Answer answer = send(url(QStringLiteral("oauth2/authorize")), &form);
        // Any other status, such as the 200 page after a wrong password or a 429 lockout, gives an
        // empty code, which the tests compare against.
        if (answer.status != 302)
            return {};
        return QUrlQuery(answer.location).queryItemValue(QStringLiteral("code"));
    }
    // Trades a code for tokens. withVerifier must match the challenge made from verifier, and a
    // test passes another secret only to be refused.
    Answer exchange(const QString &code, const QByteArray &withVerifier, const QString &secret = kSecret)
    {
        QUrlQuery form{{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                       {QStringLiteral("client_id"), kClientId},
                       {QStringLiteral("client_secret"), secret},
                       {QStringLiteral("code"), code},
                       {QStringLiteral("redirect_uri"), kRedirect},
                       {QStringLiteral("code_verifier"), QString::fromLatin1(withVerifier)}};
        return send(url(QStringLiteral("oauth2/access_token")), &form);
    }
    Answer refresh(const QString &refreshToken)
    {
        QUrlQuery form{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                       {QStringLiteral("client_id"), kClientId},
                       {QStringLiteral("client_secret"), kSecret},
                       {QStringLiteral("refresh_token"), refreshToken}};
        return send(url(QStringLiteral("oauth2/access_token")), &form);
    }
    // Posts under the given token; an empty token sends no header.
    Answer postStatus(const QString &text, const QString &token)
    {
        QUrlQuery form{{QStringLiteral("status"), text}};
        return send(url(QStringLiteral("2/statuses/update.json")), &form, token.toLatin1());
    }
    // Returns the texts in the order the timeline serves them; a reply that is not JSON gives an
    // empty list.
    QStringList timeline()
    {
        QStringList texts;
        const Answer answer = send(url(QStringLiteral("2/statuses/public_timeline.json")));
        for (const QJsonValue &status : answer.object().value(QStringLiteral("statuses")).toArray())
            texts << status[QStringLiteral("text")].toString();
        return texts;
    }
    // A failed QCOMPARE here returns from this helper only; the test is already marked failed and
    // the caller runs on.
    void expire(const QString &kind)
    {
        QUrlQuery form{{QStringLiteral("kind"), kind}};
        QCOMPARE(send(url(QStringLiteral("admin/expireTokens")), &form).status, 200);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A non-empty reason skips every test of the class.
        if (const QString why = ServiceFixture::skipReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY2(service.start(), qPrintable(service.error()));
    }

    void loginPageEscapesWhatItCarries()
    {
        // The state carries markup that would close an attribute and open a script, so the page
        // must show it escaped.
        const Answer page = send(url(QStringLiteral("oauth2/authorize"), authorizeQuery(QStringLiteral("\"><script>x</script>"))));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("<form method=\"post\""));
        QVERIFY(page.body.contains("Demo Merchant Group"));
        QVERIFY(!page.body.contains("<script>"));
        QVERIFY(page.body.contains("&quot;&gt;&lt;script&gt;"));
        // Never inside another site's frame.
        QCOMPARE(page.headers.value("x-frame-options"), QByteArray("DENY"));
        QVERIFY(page.headers.value("content-security-policy").contains("frame-ancestors 'none'"));
        QVERIFY(page.headers.value("content-security-policy").contains("default-src 'none'"));
    }

    void authorizeRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // Each row replaces one parameter of an otherwise valid query.
        QTest::newRow("foreign redirect") << u"redirect_uri"_qs << u"http://evil.example/"_qs;
        // The host begins with the loopback address but names another domain, so a prefix match on
        // the address would accept it.
        QTest::newRow("loopback lookalike host") << u"redirect_uri"_qs << u"http://127.0.0.1.evil.example:80/"_qs;
        QTest::newRow("unknown app") << u"client_id"_qs << u"1111111111"_qs;
        QTest::newRow("plain challenge method") << u"code_challenge_method"_qs << u"plain"_qs;
        QTest::newRow("short challenge") << u"code_challenge"_qs << u"abc"_qs;
        // A null value keeps state in the query with no value.
        QTest::newRow("no state") << u"state"_qs << QString();
        QTest::newRow("token response type") << u"response_type"_qs << u"token"_qs;
        // Ports outside the range 1 to 65535.
        QTest::newRow("port 0") << u"redirect_uri"_qs << u"http://127.0.0.1:0/"_qs;
        QTest::newRow("port 99999") << u"redirect_uri"_qs << u"http://127.0.0.1:99999/"_qs;
        QTest::newRow("tab") << u"redirect_uri"_qs << u"http://127.0.0.1:45678/a\tb"_qs;
        QTest::newRow("nul") << u"redirect_uri"_qs << QStringLiteral("http://127.0.0.1:45678/a") + QChar(0) + u"b"_qs;
    }
    // Refused on the page itself: nothing is sent to an address not checked.
    void authorizeRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QUrlQuery query = authorizeQuery();
        // Removing the parameter first keeps it single, so the server sees only the row's value.
        query.removeAllQueryItems(name);
        query.addQueryItem(name, value);
        const Answer page = send(url(QStringLiteral("oauth2/authorize"), query));
        // A 400 with no Location means the refusal is shown as a page and never redirects to the
        // address under test.
        QCOMPARE(page.status, 400);
        QVERIFY(page.location.isEmpty());
    }

    void loginFormAnswers()
    {
        QCOMPARE(codeFor(QStringLiteral("weibo_demo"), QStringLiteral("wrong")), QString());
        // A state with a space and an ampersand checks that it is encoded on the way out and comes
        // back unchanged.
        QUrlQuery form = authorizeQuery(QStringLiteral("a b&c"));
        form.addQueryItem(QStringLiteral("userId"), QStringLiteral("weibo_demo"));
        form.addQueryItem(QStringLiteral("passwd"), QStringLiteral("wrong"));
        // Without an action field, the wrong password gets the form again with an error rather
        // than a redirect.
        Answer wrong = send(url(QStringLiteral("oauth2/authorize")), &form);
        QCOMPARE(wrong.status, 200);
        QVERIFY(wrong.body.contains("Wrong account or password."));
        // The form still holds the wrong password, yet deny redirects anyway, with error
        // access_denied and the state decoded back to "a b&c".
        form.addQueryItem(QStringLiteral("action"), QStringLiteral("deny"));
        const Answer denied = send(url(QStringLiteral("oauth2/authorize")), &form);
        QCOMPARE(denied.status, 302);
        QCOMPARE(QUrlQuery(denied.location).queryItemValue(QStringLiteral("error")), u"access_denied"_qs);
        QCOMPARE(QUrlQuery(denied.location).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), u"a b&c"_qs);
        // The parameters follow the registered redirect address exactly.
        QVERIFY(denied.location.toString().startsWith(kRedirect + u'?'));
    }

    // A wrong verifier uses the code up; a reused code revokes what it gave.
    void codeExchange()
    {
        const QString first = codeFor();
        QVERIFY(!first.isEmpty());
        // A wrong verifier of the right length gives invalid_grant.
        Answer refused = exchange(first, QByteArray(43, 'w'));
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.object().value(u"error"_qs).toString(), u"invalid_grant"_qs);
        // The right verifier now fails as well, because the first attempt used the code up.
        QCOMPARE(exchange(first, verifier).status, 400);

        // A wrong client secret gives 401, distinct from the 400 for a bad grant.
        QCOMPARE(exchange(codeFor(), verifier, QStringLiteral("0000")).status, 401);

        const QString second = codeFor();
        const Answer granted = exchange(second, verifier);
        QCOMPARE(granted.status, 200);
        const QString token = granted.object().value(u"access_token"_qs).toString();
        QCOMPARE(granted.object().value(u"expires_in"_qs).toInt(), 3600);
        QVERIFY(!granted.object().value(u"refresh_token"_qs).toString().isEmpty());
        QCOMPARE(postStatus(u"first post"_qs, token).status, 200);
        // Exchanging the used code again is refused and also revokes the token it gave, so the
        // next post gets 401 invalid_access_token.
        QCOMPARE(exchange(second, verifier).status, 400);
        const Answer revoked = postStatus(u"after the reuse"_qs, token);
        QCOMPARE(revoked.status, 401);
        QCOMPARE(revoked.object().value(u"error"_qs).toString(), u"invalid_access_token"_qs);
        QCOMPARE(exchange(QStringLiteral("unknown"), verifier).status, 400);
    }

    void postsRefreshAndExpiry()
    {
        const QJsonObject tokens = exchange(codeFor(QStringLiteral("xiaoming"), QStringLiteral("ming2024")), verifier).object();
        const QString access = tokens.value(u"access_token"_qs).toString();
        QVERIFY(!access.isEmpty());
        // Non-ASCII text plus '&', '=', '+' and spaces must all survive form encoding.
        const QString name = u"Jade Dumpling Hall 玉饺馆 & =+"_qs;
        const Answer posted = postStatus(name, access);
        QCOMPARE(posted.status, 200);
        QCOMPARE(posted.object().value(u"user"_qs)[u"screen_name"_qs].toString(), u"小明爱吃"_qs);
        // The first entry must be this post even though codeExchange posted earlier, so the
        // timeline lists the newest post first.
        QCOMPARE(timeline().value(0), name);
        // 140 CJK characters are 420 bytes of UTF-8 and pass, while 141 ASCII characters fail, so
        // the limit counts characters.
        QCOMPARE(postStatus(QString(140, QChar(0x4e2d)), access).status, 200);
        QCOMPARE(postStatus(QString(141, u'x'), access).status, 400);
        QCOMPARE(postStatus(QString(), access).status, 400);
        QCOMPARE(postStatus(name, QStringLiteral("not-a-token")).status, 401);
        // An unknown token and a missing header both give 401.
        QCOMPARE(postStatus(name, QString()).status, 401);

        // Expiry gives expired_token, distinct from the invalid_access_token of a revoked token.
        expire(u"access"_qs);
        const Answer expired = postStatus(name, access);
        QCOMPARE(expired.status, 401);
        QCOMPARE(expired.object().value(u"error"_qs).toString(), u"expired_token"_qs);
        const QString oldRefresh = tokens.value(u"refresh_token"_qs).toString();
        const Answer renewed = refresh(oldRefresh);
        QCOMPARE(renewed.status, 200);
        QCOMPARE(postStatus(u"renewed"_qs, renewed.object().value(u"access_token"_qs).toString()).status, 200);
        // Refresh tokens turn over.
        QCOMPARE(refresh(oldRefresh).status, 400);
        // After all kinds expire, even the refresh token issued by the renewal is refused.
        expire(u"all"_qs);
        QCOMPARE(refresh(renewed.object().value(u"refresh_token"_qs).toString()).status, 400);
    }

    // Texts that are not well-formed UTF-8 are refused, not stored.
    void postsMustBeUtf8_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("overlong nul") << QByteArray("%C0%80");
        QTest::newRow("overlong slash") << QByteArray("%E0%80%AF");
        QTest::newRow("surrogate") << QByteArray("%ED%A0%80");
        QTest::newRow("past U+10FFFF") << QByteArray("%F4%90%80%80");
        QTest::newRow("cut short") << QByteArray("ok%E4%B8");
    }
    void postsMustBeUtf8()
    {
        QFETCH(QByteArray, status);
        // A fresh login for each row.
        const QString access =
            exchange(codeFor(QStringLiteral("xiaoming"), QStringLiteral("ming2024")), verifier).object().value(u"access_token"_qs).toString();
        QVERIFY(!access.isEmpty());
        QNetworkRequest request(url(QStringLiteral("2/statuses/update.json")));
        request.setRawHeader("Authorization", "Bearer " + access.toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // The body is built by hand, so the server receives exactly these percent escapes.
        QNetworkReply *reply = network.post(request, "status=" + status);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(reply->isFinished() || finished.wait(20000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
        reply->deleteLater();
    }

    // A turned-over refresh token offered again ends its whole grant.
    void aReusedRefreshTokenRevokesItsGrant()
    {
        const QJsonObject first = exchange(codeFor(), verifier).object();
        const QString oldRefresh = first.value(u"refresh_token"_qs).toString();
        QVERIFY(!oldRefresh.isEmpty());
        const QJsonObject second = refresh(oldRefresh).object();
        const QString access = second.value(u"access_token"_qs).toString();
        QVERIFY(!access.isEmpty());
        QCOMPARE(postStatus(u"before the replay"_qs, access).status, 200);
        // Replaying the turned-over token is refused, and the access token from the second refresh
        // stops working with it.
        QCOMPARE(refresh(oldRefresh).status, 400);
        QCOMPARE(postStatus(u"after the replay"_qs, access).status, 401);
        QCOMPARE(refresh(second.value(u"refresh_token"_qs).toString()).status, 400);
    }

    // Codes and tokens long past their time are deleted.
    void staleCodesAndTokensArePurged()
    {
        // Leaves at least one token and one used code behind to be purged.
        QVERIFY(!exchange(codeFor(), verifier).object().value(u"access_token"_qs).toString().isEmpty());
        const auto counts = [this] { return send(url(QStringLiteral("admin/counts"))).object(); };
        QVERIFY(counts().value(u"tokens"_qs).toInt() > 0);
        QVERIFY(counts().value(u"codes"_qs).toInt() > 0);
        // agoMs moves expiry two days back: 2 × 86,400,000 = 172,800,000 ms.
        QUrlQuery form{{QStringLiteral("kind"), QStringLiteral("all")}, {QStringLiteral("agoMs"), QString::number(2LL * 86400000)}};
        QCOMPARE(send(url(QStringLiteral("admin/expireTokens")), &form).status, 200);
        QCOMPARE(refresh(QStringLiteral("anything")).status, 400); // any token request purges
        // Both counts reach zero, so expired codes and tokens are deleted, not merely marked.
        QCOMPARE(counts().value(u"tokens"_qs).toInt(), 0);
        QCOMPARE(counts().value(u"codes"_qs).toInt(), 0);
    }

    // Guessing is slowed: a few failures per account, more per address,
    // then 429 with Retry-After whatever the password. (Last: it locks this address out.)
    void loginGuessingIsLimited()
    {
        const auto attempt = [this](const QString &account, const QString &password) {
            QUrlQuery form = authorizeQuery();
            form.addQueryItem(QStringLiteral("userId"), account);
            form.addQueryItem(QStringLiteral("passwd"), password);
            form.addQueryItem(QStringLiteral("action"), QStringLiteral("allow"));
            return send(url(QStringLiteral("oauth2/authorize")), &form);
        };
        // Five wrong passwords for one account each get the form again.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(attempt(QStringLiteral("weibo_demo"), QStringLiteral("guess%1").arg(i)).status, 200);
        // The sixth attempt, with the right password, is refused all the same.
        const Answer locked = attempt(QStringLiteral("weibo_demo"), QStringLiteral("weibo123"));
        QCOMPARE(locked.status, 429);
        QVERIFY(locked.headers.value("retry-after").toInt() > 0);
        QVERIFY(locked.location.isEmpty());
        // Other accounts from the same address, until the address's allowance is spent.
        QCOMPARE(attempt(QStringLiteral("xiaoming"), QStringLiteral("ming2024")).status, 302);
        int failures = 0;
        // Each guess uses a new account name, so only the address's count grows; the 20 bounds the
        // loop.
        while (failures < 20 && attempt(QStringLiteral("nobody%1").arg(failures), QStringLiteral("guess")).status == 200)
            ++failures;
        QVERIFY2(failures < 20, "no limit per address");
        // Once the address's allowance is spent, even a correct login for another account is
        // refused.
        QCOMPARE(attempt(QStringLiteral("xiaoming"), QStringLiteral("ming2024")).status, 429);
    }
};

QTEST_MAIN(TestMicroblogService)
#include "tst_microblogservice.moc"
