// Sharing a store from its page: the menu, the text message and mail
// hand-offs, and the microblog channel against the reference services'
// microblog stand-in, with the test playing the browser.
#include "AppTestSupport.h"
#include "BuildConfig.h"
#include "HttpClient.h"
#include "MicroblogComposeView.h"
#include "MicroblogTokenStore.h"
#include "PhoneWindow.h"
#include "ProgressHUD.h"
#include "SQLiteHelper.h"
#include "SchemeHandlerSandbox.h"
#include "ScriptedHttpServer.h"
#include "ServiceFixture.h"
#include "ScreenTools.h"
#include "SinaWeiBoMgr.h"
#include "StoreDetailCtrl.h"
#include "UrlOpener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// A function-local static, so it exists before keepLog first runs. cleanup checks it for tokens
// and clears it after each test.
QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

// Holds the handler that was installed before keepLog. keepLog forwards to it, and cleanupTestCase
// puts it back.
QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Everything the process logs, kept to look for tokens in, and passed on.
void keepLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Each message is recorded before being passed on, so even messages the earlier handler drops
    // are checked for tokens.
    logLines() << message;
    if (previousHandler())
        previousHandler()(type, context, message);
}

} // namespace

class TestStoreShare : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;
    // Decides which URL schemes the app finds a handler for. init makes a fresh one with only http
    // registered, and single tests add sms or mailto or drop http.
    std::unique_ptr<SchemeHandlerSandbox> schemes;
    // Local scripted server that answers the store page's requests and, when a test points the
    // token or post address at it, the microblog token and post requests. Its handler is set in
    // initTestCase.
    ScriptedHttpServer stores;
    ServiceFixture services;
    // Plays the person's browser. Redirects are not followed, so playBrowser can check the 302 and
    // read its Location itself.
    QNetworkAccessManager browser;
    // The name the scripted getStoreInfo answer carries. open sets it before the page asks for it.
    QString storeName;
    std::unique_ptr<PhoneWindow> window;
    StoreDetailCtrl *screen = nullptr;
    // Every URL the app asked to open, in order. It is filled by the UrlOpener handler set in
    // init, which opens nothing.
    QList<QUrl> opened;

    QString weiboUrl(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/weibo/%2").arg(services.cataloguePort()).arg(path);
    }

    void open(const QString &name)
    {
        // Set before the page is pushed, because the scripted handler reads it when getStoreInfo
        // arrives.
        storeName = name;
        window = std::make_unique<PhoneWindow>();
        auto *nav = new NavigationController(new MainCtrl);
        window->setRootViewController(nav);
        window->show();
        screen = new StoreDetailCtrl;
        // Id 7 matches the storeID in the scripted getStoreInfo answer.
        screen->setStoreId(Field(7));
        QSignalSpy shown(screen, &StoreDetailCtrl::storeShown);
        QSignalSpy foot(screen, &StoreDetailCtrl::footShown);
        nav->pushViewController(screen, false);
        // The counts cover signals already sent during the push, and the waits cover later ones,
        // up to 10 s each.
        QVERIFY(shown.count() || shown.wait(10000));
        QVERIFY(foot.count() || foot.wait(10000));
    }
    // Opens the menu and presses one of its buttons.
    void share(int index)
    {
        // The foot's share button must raise an action sheet. By menuOffersThreeChannelsAndCancel,
        // index 0 is text message, 1 mail, 2 microblog and 3 cancel.
        QTest::mouseClick(screen->footButton(StoreDetailCtrl::ShareTag), Qt::LeftButton);
        AlertView *sheet = topAlert();
        QVERIFY(qobject_cast<ActionSheet *>(sheet));
        QTest::mouseClick(sheet->button(index), Qt::LeftButton);
    }
    // The messages shown, the sheet of a login waiting in the browser aside.
    QStringList alertMessages() const
    {
        QStringList texts;
        for (AlertView *alert : AlertView::visibleAlerts()) {
            // The login wait sheet is left out, so tests can compare exact message lists while a
            // login waits in the browser.
            if (alert != SinaWeiBoMgr::getInstance().loginWaitSheet())
                texts << alert->message();
        }
        return texts;
    }
    AlertView *loginWaitSheet() const { return SinaWeiBoMgr::getInstance().loginWaitSheet(); }
    MicroblogComposeView *compose() const { return SinaWeiBoMgr::getInstance().composeView(); }

    QNetworkReply *waitFor(QNetworkReply *reply)
    {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // Waits at most 20 s and returns the reply even if it is unfinished. deleteLater frees it
        // only once control is back in the event loop, so callers read it straight away.
        if (!reply->isFinished())
            finished.wait(20000);
        reply->deleteLater();
        return reply;
    }
    // What a person does in the browser: the login page, the form, and the
    // redirect back to the app's loopback address. The redirect's answer.
    int playBrowser(const QUrl &authorize, const QString &state = {})
    {
        // Returns -1 when the login page is not a 200 with a form, and -2 when the form post is
        // not a 302 back to 127.0.0.1. Otherwise it returns the HTTP status of the app's loopback
        // redirect; a redirect that gets no HTTP answer reads as 0.
        QNetworkReply *page = waitFor(browser.get(QNetworkRequest(authorize)));
        if (page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200
            || !page->readAll().contains("<form"))
            return -1;
        // The form starts from the authorize URL's own query, so client id, redirect address,
        // state and challenge go back unchanged. A given state replaces only the state item.
        QUrlQuery form(authorize);
        if (!state.isEmpty()) {
            form.removeAllQueryItems(u"state"_qs);
            form.addQueryItem(u"state"_qs, state);
        }
        form.addQueryItem(u"userId"_qs, u"weibo_demo"_qs);
        form.addQueryItem(u"passwd"_qs, u"weibo123"_qs);
        form.addQueryItem(u"action"_qs, u"allow"_qs);
        QNetworkRequest post(QUrl(weiboUrl(u"oauth2/authorize"_qs)));
        post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        // QUrlQuery leaves '+' as it is, while a form body reads '+' as a space. Encoding it as
        // %2B keeps literal pluses.
        QNetworkReply *login = waitFor(browser.post(post, form.query(QUrl::FullyEncoded).toUtf8().replace('+', "%2B")));
        const QUrl back = login->header(QNetworkRequest::LocationHeader).toUrl();
        if (login->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 302 || back.host() != u"127.0.0.1"_qs)
            return -2;
        return waitFor(browser.get(QNetworkRequest(back)))->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    QUrl lastAuthorizeUrl() const
    {
        // Searches from the newest end, so after a second login the new authorize URL wins. The
        // result is an empty URL when none was opened.
        for (qsizetype i = opened.size() - 1; i >= 0; --i)
            if (opened.at(i).path().endsWith(u"/oauth2/authorize"_qs))
                return opened.at(i);
        return {};
    }
    // Logs in through the share menu and waits for the compose view.
    void logInAndCompose()
    {
        // The count is taken before the share, so the wait needs a newly opened URL and not an old
        // one.
        const qsizetype before = opened.size();
        share(2);
        QTRY_VERIFY(opened.size() > before);
        QCOMPARE(playBrowser(lastAuthorizeUrl()), 200);
        QTRY_VERIFY(compose());
    }
    void send()
    {
        // The send button stays disabled for text over the length limit (see
        // hugeNameInTheComposeView), so this wait would time out there.
        QTRY_VERIFY(compose() && compose()->sendButton()->isEnabled());
        QTest::mouseClick(compose()->sendButton(), Qt::LeftButton);
    }
    QStringList timeline()
    {
        QNetworkReply *reply = waitFor(browser.get(QNetworkRequest(QUrl(weiboUrl(u"2/statuses/public_timeline.json"_qs)))));
        QStringList texts;
        // Statuses are read in the order the service lists them. Tests take value(0) as the newest
        // post, and value gives "" when there are none.
        for (const QJsonValue &status : QJsonDocument::fromJson(reply->readAll())[u"statuses"_qs].toArray())
            texts << status[u"text"_qs].toString();
        return texts;
    }
    void expireTokens(const QString &kind)
    {
        QNetworkRequest request(QUrl(weiboUrl(u"admin/expireTokens"_qs)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        // The service expires tokens of the given kind: "access" leaves the refresh token usable,
        // "all" does not, as expiredLogin relies on.
        QCOMPARE(waitFor(browser.post(request, "kind=" + kind.toLatin1()))
                     ->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(services.start(), qPrintable(services.error()));
        // Manual redirects let playBrowser see the 302 and choose to follow its Location by hand.
        browser.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // The answer is chosen by a substring of the request target. The last field set to true,
        // used only for heldToken, keeps the request hanging until releaseOne.
        stores.setHandler([this](const RecordedRequest &request) {
            if (request.target.contains("getStoreInfo")) {
                const QJsonObject store{{u"storeID"_qs, 7}, {u"storeName"_qs, storeName}, {u"tel"_qs, u"021-1"_qs}};
                return ScriptedAnswer{200, QJsonDocument(store).toJson(), "application/json", false};
            }
            if (request.target.contains("shortToken"))
                return ScriptedAnswer{200, R"({"access_token":"short-1","refresh_token":"refresh-2","expires_in":30})",
                                      "application/json", false};
            if (request.target.contains("heldToken"))
                return ScriptedAnswer{200, {}, "application/json", true};
            if (request.target.contains("garbage"))
                return ScriptedAnswer{200, "<html>\x01 not what you wanted", "application/json", false};
            if (request.target.contains("broken"))
                return ScriptedAnswer{500, "{\"error\":\"internal\"}", "application/json", false};
            // Any other target gets a 404 with an empty body.
            return ScriptedAnswer{404, {}, {}, false};
        });
        ScreenTools::installMessageHandler();
        // ScreenTools installs its handler first, so keepLog wraps it and forwards every message
        // to it.
        previousHandler() = qInstallMessageHandler(keepLog);
    }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler()); }
    void init()
    {
        // Each test gets a fresh environment, scheme sandbox, configuration, database and
        // microblog manager.
        env = std::make_unique<AppTestEnvironment>();
        schemes = std::make_unique<SchemeHandlerSandbox>();
        // The microblog login needs a browser.
        schemes->registerHandler(u"http"_qs);
        // Both the loyalty and the catalogue address point at the scripted server, so the store
        // page is served by its handler. The microblog addresses point at the services.
        BuildConfig::setLoyaltyBaseUrl(stores.baseUrl());
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, stores.baseUrl());
        EditionConfig::set(u"WEIBO_AUTHORIZE_URL"_qs, weiboUrl(u"oauth2/authorize"_qs));
        EditionConfig::set(u"WEIBO_TOKEN_URL"_qs, weiboUrl(u"oauth2/access_token"_qs));
        EditionConfig::set(u"WEIBO_POST_URL"_qs, weiboUrl(u"2/statuses/update.json"_qs));
        SQLiteHelper::resetInstance();
        SinaWeiBoMgr::resetInstance();
        opened.clear();
        // Records the URL and reports success, so no program opens. Whether a URL reaches it
        // depends on the sandbox: with no sms handler, textMessage sees nothing opened.
        UrlOpener::setHandler([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    void cleanup()
    {
        // No token ever reaches the log, whatever the test did.
        if (QFile::exists(MicroblogTokenStore::filePath())) {
            // Every logged line is checked against the kept access token and, when one is kept,
            // the refresh token.
            const std::optional<MicroblogToken> token = MicroblogTokenStore::load();
            for (const QString &line : std::as_const(logLines())) {
                QVERIFY(!token || !line.contains(token->accessToken));
                QVERIFY(!token || token->refreshToken.isEmpty() || !line.contains(token->refreshToken));
            }
        }
        logLines().clear();
        // The manager and the window go first. The HTTP queue must then drain before the opener
        // handler and sandbox are removed, so no late request finds them gone.
        SinaWeiBoMgr::resetInstance();
        window.reset();
        QTRY_COMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0);
        UrlOpener::setHandler(nullptr);
        schemes.reset();
        env.reset();
        SQLiteHelper::resetInstance();
    }

    void menuOffersThreeChannelsAndCancel()
    {
        open(u"Jade Dumpling Hall"_qs);
        QTest::mouseClick(screen->footButton(StoreDetailCtrl::ShareTag), Qt::LeftButton);
        auto *sheet = qobject_cast<ActionSheet *>(topAlert());
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), u"<shareType>"_qs);
        // Four buttons: three channels and cancel.
        QCOMPARE(sheet->numberOfButtons(), 4);
        const QStringList titles{sheet->buttonTitle(0), sheet->buttonTitle(1), sheet->buttonTitle(2), sheet->buttonTitle(3)};
        QCOMPARE(titles, (QStringList{u"<shareToSMS>"_qs, u"<shareToEmail>"_qs, u"<shareToWeibo>"_qs, u"<cancel>"_qs}));
        QCOMPARE(sheet->cancelButtonIndex(), 3);
        QTest::mouseClick(sheet->button(3), Qt::LeftButton);
        // Cancel closes the sheet without opening anything.
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        // Escape cancels too.
        QTest::mouseClick(screen->footButton(StoreDetailCtrl::ShareTag), Qt::LeftButton);
        QTest::keyClick(topAlert(), Qt::Key_Escape);
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        QVERIFY(opened.isEmpty());
        QVERIFY(!compose());
    }

    void textMessage_data()
    {
        QTest::addColumn<bool>("handler");
        QTest::newRow("a messaging application") << true;
        QTest::newRow("none") << false;
    }
    void textMessage()
    {
        QFETCH(bool, handler);
        // Only the first row registers an sms handler. Without one the app opens nothing and says
        // deviceNoSMS.
        if (handler)
            schemes->registerHandler(u"sms"_qs);
        open(u"Jade & Co\n玉"_qs);
        share(0);
        if (handler) {
            // A space becomes %20 and & becomes %26. The line break is kept as %0A, and 玉 appears
            // as its UTF-8 bytes %E7%8E%89.
            QCOMPARE(opened, QList<QUrl>{QUrl(u"sms:?body=Jade%20%26%20Co%0A%E7%8E%89"_qs)});
            QVERIFY(alertMessages().isEmpty());
        } else {
            QVERIFY(opened.isEmpty());
            QCOMPARE(alertMessages(), QStringList{u"<deviceNoSMS>"_qs});
        }
    }

    void mailAddress_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("spaces") << u"Jade Dumpling Hall"_qs << u"mailto:?subject=Jade%20Dumpling%20Hall"_qs;
        QTest::newRow("& = +") << u"A&B=C+D"_qs << u"mailto:?subject=A%26B%3DC%2BD"_qs;
        QTest::newRow("Chinese") << u"玉饺馆"_qs << u"mailto:?subject=%E7%8E%89%E9%A5%BA%E9%A6%86"_qs;
        // The CR LF pair collapses into one space, so "Bcc:" stays inside the subject as Bcc%3A.
        QTest::newRow("line breaks") << u"Line one\r\nBcc: x@example.org"_qs
                                     << u"mailto:?subject=Line%20one%20Bcc%3A%20x%40example.org"_qs;
        QTest::newRow("markup") << u"<b>Bold</b>"_qs << u"mailto:?subject=%3Cb%3EBold%3C%2Fb%3E"_qs;
    }
    // The subject only: no recipient, no body; the member hears that the
    // mail program opens, not that a mail was sent.
    void mailAddress()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        schemes->registerHandler(u"mailto"_qs);
        open(name);
        share(1);
        QCOMPARE(opened.size(), 1);
        // The URL is compared fully encoded, so the exact escaping of each row is checked.
        QCOMPARE(opened.first().toString(QUrl::FullyEncoded), address);
        QVERIFY(alertMessages().isEmpty());
        bool toast = false;
        // The toast is found among the window's ProgressHUDs that are showing with the mailOpened
        // text.
        for (ProgressHUD *hud : window->findChildren<ProgressHUD *>())
            toast = toast || (hud->isShowing() && hud->labelText() == u"<mailOpened>"_qs);
        QVERIFY(toast);
    }

    void noMailProgram()
    {
        // init registers only http, so there is no mailto handler here.
        open(u"Jade"_qs);
        share(1);
        QVERIFY(opened.isEmpty());
        QCOMPARE(alertMessages(), QStringList{u"<deviceNoMail>"_qs});
    }

    // Logged out: the login in the browser, then the compose view with the
    // store's name; the post arrives. A second store composes its own name.
    void microblogLoginComposeAndPost()
    {
        open(u"Jade Dumpling Hall 玉饺馆"_qs);
        share(2);
        QCOMPARE(opened.size(), 1);
        const QUrlQuery query(opened.first());
        QCOMPARE(query.queryItemValue(u"client_id"_qs), u"3852017462"_qs);
        QCOMPARE(query.queryItemValue(u"code_challenge_method"_qs), u"S256"_qs);
        // 43 characters is the length of a SHA-256 digest in base64url without padding.
        QCOMPARE(query.queryItemValue(u"code_challenge"_qs).size(), 43);
        QVERIFY(!query.queryItemValue(u"state"_qs).isEmpty());
        // The redirect address is decoded fully to read its host and port. It is a loopback
        // address on a port greater than zero.
        const QUrl redirect(query.queryItemValue(u"redirect_uri"_qs, QUrl::FullyDecoded));
        QCOMPARE(redirect.host(), u"127.0.0.1"_qs);
        QVERIFY(redirect.port() > 0);
        QVERIFY(!compose());
        // Meanwhile a sheet says where the login goes on.
        QVERIFY(loginWaitSheet() && loginWaitSheet()->isShown());
        QCOMPARE(loginWaitSheet()->title(), u"<weiboLoginWait>"_qs);
        QCOMPARE(loginWaitSheet()->buttonTitle(loginWaitSheet()->cancelButtonIndex()), u"<cancel>"_qs);
        // 200 is the loopback handler's answer to the browser coming back.
        QCOMPARE(playBrowser(opened.first()), 200);
        QTRY_VERIFY(compose());
        // The wait sheet is gone once the compose view is up.
        QVERIFY(!loginWaitSheet());
        QCOMPARE(compose()->text(), u"Jade Dumpling Hall 玉饺馆"_qs);
        QCOMPARE(SinaWeiBoMgr::getInstance().shareContent(), u"Jade Dumpling Hall 玉饺馆"_qs);
        // The loopback port closes once the login is done.
        QVERIFY(SinaWeiBoMgr::getInstance().weiBoEngine().pendingRedirect().isEmpty());
        // Masking with 0x0077 keeps only the group and other permission bits, and none may be set
        // on the token file.
        QCOMPARE(QFile::permissions(MicroblogTokenStore::filePath()) & 0x0077, QFileDevice::Permissions());
        send();
        QTRY_COMPARE(alertMessages(), QStringList{u"<SBO_SendSucess>"_qs});
        // The success alert has an OK button and no title.
        QCOMPARE(topAlert()->buttonTitle(0), u"<SBO_OK>"_qs);
        QCOMPARE(topAlert()->title(), QString());
        QTRY_VERIFY(!compose());
        QCOMPARE(timeline().value(0), u"Jade Dumpling Hall 玉饺馆"_qs);
        AppTestEnvironment::closeAlerts();

        open(u"Bund Noodle House"_qs);
        share(2);
        QTRY_VERIFY(compose());
        QCOMPARE(compose()->text(), u"Bund Noodle House"_qs);
        // The second store reuses the kept login: opened stays at 1, with no new browser login.
        QCOMPARE(opened.size(), 1);
    }

    // The service expired the login: a silent renewal while the refresh
    // token holds, a new login in the browser when it does not; the edited
    // text comes back in the compose view each time.
    void expiredLogin()
    {
        open(u"Jade Dumpling Hall"_qs);
        logInAndCompose();
        // The edited text must survive both the silent renewal and the new login.
        compose()->textView()->setPlainText(u"Edited: Jade Dumpling Hall"_qs);
        expireTokens(u"access"_qs);
        // A QPointer reads null once the old view is deleted, so "compose() != before" catches a
        // rebuilt view.
        QPointer<MicroblogComposeView> before = compose();
        send();
        // After the access token expires, a new compose view with the edited text appears. opened
        // stays at 1, so no browser login took place.
        QTRY_VERIFY(compose() && compose() != before);
        QCOMPARE(compose()->text(), u"Edited: Jade Dumpling Hall"_qs);
        QVERIFY(alertMessages().isEmpty());
        QCOMPARE(opened.size(), 1);

        expireTokens(u"all"_qs);
        send();
        // With every token expired, a second authorize URL is opened and ReLogin is shown.
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(alertMessages(), QStringList{u"<SBO_ReLogin>"_qs});
        AppTestEnvironment::closeAlerts();
        before = compose();
        QCOMPARE(playBrowser(lastAuthorizeUrl()), 200);
        QTRY_VERIFY(compose() && compose() != before);
        QCOMPARE(compose()->text(), u"Edited: Jade Dumpling Hall"_qs);
        send();
        QTRY_COMPARE(alertMessages(), QStringList{u"<SBO_SendSucess>"_qs});
        QCOMPARE(timeline().value(0), u"Edited: Jade Dumpling Hall"_qs);
    }

    // No browser to log in with: the member hears exactly that, and no
    // loopback port stays open.
    void microblogWithoutABrowser()
    {
        schemes.reset();
        // The new sandbox has no http handler, so there is no browser to log in with.
        schemes = std::make_unique<SchemeHandlerSandbox>();
        open(u"Jade"_qs);
        share(2);
        QVERIFY(opened.isEmpty());
        QCOMPARE(alertMessages(), QStringList{u"<SBO_NoBrowser>"_qs});
        QVERIFY(!loginWaitSheet());
        QVERIFY(SinaWeiBoMgr::getInstance().weiBoEngine().pendingRedirect().isEmpty());
        QVERIFY(!compose());
    }

    // Cancel on the waiting sheet gives the login up: the loopback port
    // closes, the browser's redirect finds no one, no token is kept and
    // nothing is said.
    void cancelWhileTheLoginWaitsInTheBrowser()
    {
        open(u"Jade"_qs);
        share(2);
        const QUrl authorize = lastAuthorizeUrl();
        // pendingRedirect holds the loopback address while a login waits.
        const QUrl redirect = SinaWeiBoMgr::getInstance().weiBoEngine().pendingRedirect();
        QVERIFY(redirect.isValid());
        QVERIFY(loginWaitSheet());
        QTest::mouseClick(loginWaitSheet()->button(loginWaitSheet()->cancelButtonIndex()), Qt::LeftButton);
        QVERIFY(!loginWaitSheet());
        QVERIFY(SinaWeiBoMgr::getInstance().weiBoEngine().pendingRedirect().isEmpty());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        // Failing to connect within 5 s shows the loopback port is closed.
        QVERIFY(!socket.waitForConnected(5000));
        // The browser's way back has nowhere to land, so playBrowser cannot get a 200.
        QVERIFY(playBrowser(authorize) != 200);
        QVERIFY(!SinaWeiBoMgr::getInstance().weiBoEngine().isLoggedIn());
        QVERIFY(!QFile::exists(MicroblogTokenStore::filePath()));
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        QVERIFY(!compose());
        // A later share starts afresh.
        share(2);
        QVERIFY(loginWaitSheet());
        QCOMPARE(playBrowser(lastAuthorizeUrl()), 200);
        QTRY_VERIFY(compose());
    }

    // Cancel after the browser came back but before the token answer: the
    // answer that still arrives is not taken.
    void aTokenArrivingAfterCancelIsNotTaken()
    {
        // With heldToken, the token request stays open until releaseOne.
        EditionConfig::set(u"WEIBO_TOKEN_URL"_qs, stores.baseUrl() + u"heldToken"_qs);
        open(u"Jade"_qs);
        share(2);
        QCOMPARE(playBrowser(lastAuthorizeUrl()), 200);
        // One held request means the browser came back and the app asked for the token.
        QTRY_COMPARE(stores.hangingCount(), 1);
        const QList<QOAuth2AuthorizationCodeFlow *> flows =
            SinaWeiBoMgr::getInstance().weiBoEngine().findChildren<QOAuth2AuthorizationCodeFlow *>();
        QCOMPARE(flows.size(), 1);
        // Spying on granted proves the late answer reached the flow, so the checks below see it
        // ignored rather than still pending.
        QSignalSpy granted(flows.first(), &QAbstractOAuth::granted);
        QVERIFY(loginWaitSheet());
        QTest::mouseClick(loginWaitSheet()->button(loginWaitSheet()->cancelButtonIndex()), Qt::LeftButton);
        // The answer is released only after cancel was pressed.
        stores.releaseOne(ScriptedAnswer{
            200, R"({"access_token":"late-1","refresh_token":"late-r","expires_in":3600})", "application/json", false});
        QVERIFY(granted.wait(10000));
        QVERIFY(!SinaWeiBoMgr::getInstance().weiBoEngine().isLoggedIn());
        QVERIFY(!QFile::exists(MicroblogTokenStore::filePath()));
        QVERIFY(!compose());
        QVERIFY(AlertView::visibleAlerts().isEmpty());
    }

    // A token kept from an earlier run that has run out is renewed first.
    void keptTokenExpiredLocallyIsRenewed()
    {
        open(u"Jade"_qs);
        logInAndCompose();
        std::optional<MicroblogToken> kept = MicroblogTokenStore::load();
        QVERIFY(kept);
        // The kept token now expired 10 s ago. resetInstance makes the manager load the file
        // again.
        kept->expiresAt = QDateTime::currentDateTimeUtc().addSecs(-10);
        QVERIFY(MicroblogTokenStore::save(*kept));
        SinaWeiBoMgr::resetInstance();
        QVERIFY(SinaWeiBoMgr::getInstance().weiBoEngine().isAuthorizeExpired());
        share(2);
        QTRY_VERIFY(compose());
        // opened is still 1 from the first login, so the renewal used the refresh token and not
        // the browser.
        QCOMPARE(opened.size(), 1);
        QVERIFY(MicroblogTokenStore::load()->accessToken != kept->accessToken);
    }

    void failedPostKeepsTheText_data()
    {
        QTest::addColumn<QString>("postPath");
        QTest::newRow("server error") << u"broken"_qs;
        QTest::newRow("garbage") << u"garbage"_qs;
        // The "-" row sends the post to port 1 on loopback.
        QTest::newRow("nobody listening") << u"-"_qs;
    }
    void failedPostKeepsTheText()
    {
        QFETCH(QString, postPath);
        open(u"Jade"_qs);
        logInAndCompose();
        EditionConfig::set(u"WEIBO_POST_URL"_qs, postPath == u"-"_qs ? u"http://127.0.0.1:1/update.json"_qs
                                                                     : stores.baseUrl() + postPath);
        compose()->textView()->setPlainText(u"Try this"_qs);
        send();
        QTRY_COMPARE(alertMessages(), QStringList{u"<SBO_SendFail>"_qs});
        // The compose view closes, but shareContent keeps the text and the login stays.
        QTRY_VERIFY(!compose());
        QCOMPARE(SinaWeiBoMgr::getInstance().shareContent(), u"Try this"_qs);
        QVERIFY(SinaWeiBoMgr::getInstance().weiBoEngine().isLoggedIn());
    }

    void garbageTokenAnswerFailsTheLogin()
    {
        // The token endpoint answers 200 with non-JSON bytes.
        EditionConfig::set(u"WEIBO_TOKEN_URL"_qs, stores.baseUrl() + u"garbage"_qs);
        open(u"Jade"_qs);
        share(2);
        QCOMPARE(playBrowser(lastAuthorizeUrl()), 200);
        QTRY_COMPARE(alertMessages(), QStringList{u"<SBO_LoginFail>"_qs});
        QVERIFY(!compose());
        QVERIFY(!SinaWeiBoMgr::getInstance().weiBoEngine().isLoggedIn());
        QVERIFY(!QFile::exists(MicroblogTokenStore::filePath()));
    }

    // Only a redirect with the login's own state speaks for it: the icon a
    // browser asks for and a redirect with another state are ignored, and
    // the login goes on.
    void requestsWithoutTheLoginsStateAreIgnored()
    {
        open(u"Jade"_qs);
        share(2);
        const QUrl authorize = lastAuthorizeUrl();
        // A loopback request for /favicon.ico with no query, as a browser might make, must not end
        // the login.
        QUrl icon(QUrlQuery(authorize).queryItemValue(u"redirect_uri"_qs, QUrl::FullyDecoded));
        icon.setPath(u"/favicon.ico"_qs);
        icon.setQuery(QString());
        waitFor(browser.get(QNetworkRequest(icon)));
        // A forged state still gets a 200 from the loopback handler but does not end the login.
        // The real state then completes it.
        QCOMPARE(playBrowser(authorize, u"forged"_qs), 200);
        QCOMPARE(playBrowser(authorize), 200);
        QTRY_VERIFY(compose());
        QVERIFY(alertMessages().isEmpty());
    }

    // An error redirect with the login's state ends the login, and the
    // loopback port closes.
    void anErrorWithTheLoginsStateEndsIt()
    {
        open(u"Jade"_qs);
        share(2);
        const QUrlQuery query(lastAuthorizeUrl());
        QUrl back(query.queryItemValue(u"redirect_uri"_qs, QUrl::FullyDecoded));
        // An error redirect carrying the real state and access_denied.
        back.setQuery(u"error=access_denied&state="_qs + query.queryItemValue(u"state"_qs));
        waitFor(browser.get(QNetworkRequest(back)));
        QTRY_COMPARE(alertMessages(), QStringList{u"<SBO_LoginFail>"_qs});
        QVERIFY(!compose());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(back.port()));
        QVERIFY(!socket.waitForConnected(5000));
    }

    // A service whose tokens live 30 s: the kept login is renewed once and
    // the compose view opens.
    void shortLivedTokensAreRenewedOnce()
    {
        EditionConfig::set(u"WEIBO_TOKEN_URL"_qs, stores.baseUrl() + u"shortToken"_qs);
        // A token saved as expired 10 s ago with refresh-1, loaded by the reset manager.
        QVERIFY(MicroblogTokenStore::save(
            {u"old"_qs, u"refresh-1"_qs, QDateTime::currentDateTimeUtc().addSecs(-10)}));
        SinaWeiBoMgr::resetInstance();
        open(u"Jade"_qs);
        share(2);
        QTRY_VERIFY(compose());
        // Exactly one token request despite the 30 s life: the renewal does not repeat.
        qsizetype tokenRequests = 0;
        for (const RecordedRequest &request : stores.requests())
            tokenRequests += request.target.contains("shortToken") ? 1 : 0;
        QCOMPARE(tokenRequests, 1);
        QVERIFY(opened.isEmpty());
    }

    // A login left in the browser is given up after a while, without a
    // word: the loopback port closes and a later share starts afresh.
    void abandonedLoginClosesItsPort()
    {
        // The login wait shrinks to 200 ms, well inside QTRY's default wait.
        SinaWeiBoMgr::getInstance().weiBoEngine().setLoginWait(std::chrono::milliseconds(200));
        open(u"Jade"_qs);
        share(2);
        const QUrl redirect = SinaWeiBoMgr::getInstance().weiBoEngine().pendingRedirect();
        QVERIFY(redirect.isValid());
        QTRY_VERIFY(SinaWeiBoMgr::getInstance().weiBoEngine().pendingRedirect().isEmpty());
        QVERIFY(!loginWaitSheet());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        QVERIFY(!socket.waitForConnected(5000));
        QVERIFY(alertMessages().isEmpty());
        QVERIFY(!compose());

        share(2);
        // A new share opens a new loopback address.
        QVERIFY(!SinaWeiBoMgr::getInstance().weiBoEngine().pendingRedirect().isEmpty());
    }

    void replyHandlerOnlyOnLoopback()
    {
        open(u"Jade"_qs);
        share(2);
        const QUrl redirect = SinaWeiBoMgr::getInstance().weiBoEngine().pendingRedirect();
        QCOMPARE(redirect.host(), u"127.0.0.1"_qs);
        QTcpSocket loopback;
        loopback.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        // The loopback address accepts connections while the login waits.
        QVERIFY(loopback.waitForConnected(5000));
        loopback.abort();
        int tried = 0;
        // Every non-loopback IPv4 address must refuse the port. IPv6 addresses are skipped.
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            ++tried;
            QTcpSocket socket;
            socket.connectToHost(address, quint16(redirect.port()));
            QVERIFY2(!socket.waitForConnected(5000), qPrintable(address.toString()));
        }
        if (tried == 0)
            QSKIP("this machine has no address but loopback");
    }

    void corruptOrOpenTokenFileMeansLoggedOut_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("othersMayRead");
        // Truncated JSON for the corrupt row, and a readable token for the world-readable row.
        QTest::newRow("corrupt") << QByteArray("{\"accessToken\":") << false;
        QTest::newRow("world-readable") << QByteArray(R"({"accessToken":"stolen-maybe"})") << true;
    }
    void corruptOrOpenTokenFileMeansLoggedOut()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, othersMayRead);
        QFile file(MicroblogTokenStore::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        // 0x6644 gives owner read and write plus group and other read. 0x6600 gives owner read and
        // write only.
        file.setPermissions(othersMayRead ? QFileDevice::Permissions(0x6644) : QFileDevice::Permissions(0x6600));
        open(u"Jade"_qs);
        // Either file means logged out, and the file is removed.
        QVERIFY(!SinaWeiBoMgr::getInstance().weiBoEngine().isLoggedIn());
        QVERIFY(!QFile::exists(MicroblogTokenStore::filePath()));
        logInAndCompose();
        QCOMPARE(QFile::permissions(MicroblogTokenStore::filePath()) & 0x0077, QFileDevice::Permissions());
    }

    // Several kilobytes with line breaks and markup: shown as plain text,
    // too long to send until shortened.
    void hugeNameInTheComposeView()
    {
        // The name has 12 characters of markup and a line break plus 6000 x's, 6012 in all.
        const QString name = u"<b>Jade</b>\n"_qs + QString(6000, u'x');
        open(name);
        logInAndCompose();
        QCOMPARE(compose()->text(), name);
        QVERIFY(!compose()->sendButton()->isEnabled());
        // The counter shows 140 − 6012 = −5872.
        QCOMPARE(compose()->countLabel()->text(), QString::number(140 - name.size()));
        // Shortened text within 140 characters enables sending again.
        compose()->textView()->setPlainText(u"<b>Jade</b>\nshort"_qs);
        send();
        QTRY_COMPARE(alertMessages(), QStringList{u"<SBO_SendSucess>"_qs});
        QCOMPARE(timeline().value(0), u"<b>Jade</b>\nshort"_qs);
    }
};

QTEST_MAIN(TestStoreShare)
#include "tst_storeshare.moc"
