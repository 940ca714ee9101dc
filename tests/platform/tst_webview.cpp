/*
 * Runs WebView against a scripted HTTP server on the loopback and checks how it loads, shows and
 * refuses pages. initTestCase points the data folder at a temporary directory, makes every text
 * lookup return its key in angle brackets, and makes the URL opener record addresses into
 * `opened`. init runs before each test: it clears the server's log and `opened`, then restocks
 * `pages`, the raw-path table the server's handler answers from. A test can replace an entry in
 * `pages` before loading to serve its own content. `paths` lists the requests the server saw in
 * that test, so tests can check which fetches happened.
 */
#include "AlertView.h"
#include "AppPaths.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "PngBytes.h"
#include "SchemeHandlerSandbox.h"
#include "ScreenTools.h"
#include "ScriptedHttpServer.h"
#include "Texts.h"
#include "Tools.h"
#include "UrlOpener.h"
#include "WebView.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

// Lets ScriptedAnswer serve as a QTest data column, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

// The page carries a script that writes text, an image with a relative address, a link on the same
// site and a link to another site. The tests check that the script's output never shows up.
const QByteArray kPage = "<html><head><title>Spring</title><script>document.write('scripted')</script></head>"
                         "<body><h2>Spring menu</h2><p><img src=\"img/p.png\"></p>"
                         "<p><a href=\"2.html\">Next</a> <a href=\"https://www.example.org/\">Elsewhere</a></p>"
                         "</body></html>";

} // namespace

// Each test builds its own WebView. The server, the page table and the opener hook last for the
// whole test case and are reset per test in init.
class TestWebView : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // It is listening before any slot runs, and initTestCase checks this. It records every request
    // until init clears it.
    ScriptedHttpServer server;
    // Maps a request's raw path to the answer the handler returns. Paths that are not in the table
    // get a 404.
    QHash<QByteArray, ScriptedAnswer> pages;
    // URLs that reached UrlOpener, in the order they were handed over.
    QList<QUrl> opened;

    // The raw paths of every request since the last clear, in the order the server recorded them.
    QList<QByteArray> paths() const
    {
        QList<QByteArray> all;
        for (const RecordedRequest &request : server.requests())
            all << request.rawPath();
        return all;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        AppPaths::setDataDir(dir.path());
        // Texts come back as "<key>", so the checks below can compare against keys such as
        // "<pageLoadFail>".
        Texts::setLookup([](const QString &key) { return u"<"_qs + key + u'>'; });
        // The handler records each URL in `opened`; the link tests compare against that list.
        UrlOpener::setHandler([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    // Undoes each global hook from initTestCase, so none of them outlives the test case.
    void cleanupTestCase()
    {
        UrlOpener::setHandler(nullptr);
        Texts::setLookup(nullptr);
        AppPaths::setDataDir(QString());
    }

    void init()
    {
        server.clear();
        opened.clear();
        pages.clear();
        pages.insert("/news/1.html", ScriptedAnswer{200, kPage, "text/html; charset=utf-8", false});
        // Three hundred unclosed paragraphs and unclosed list items. This is untidy markup that
        // must still load.
        pages.insert("/news/2.html", ScriptedAnswer{200, "<p>Second page</p><ul><li>one<li>two</ul>"
                                                      + QByteArray("<p>Unclosed paragraph").repeated(300),
                                                    "text/html", false});
        pages.insert("/news/img/p.png", ScriptedAnswer{200, pngBytes(QSize(600, 300), Qt::darkRed), "image/png", false});
        server.setHandler([this](const RecordedRequest &request) {
            // Any path missing from `pages` gets a 404 with a plain-text body.
            return pages.value(request.rawPath(), ScriptedAnswer{404, "missing", "text/plain", false});
        });
    }

    void aServedPageWithAPictureAndLinks()
    {
        SchemeHandlerSandbox schemes;
        // With https registered, the outside link below reaches the opener. The test that
        // registers nothing gets an alert instead.
        schemes.registerHandler(u"https"_qs);
        WebView view;
        view.resize(320, 504);
        view.show();
        QSignalSpy started(&view, &WebView::didStartLoad);
        QSignalSpy finished(&view, &WebView::didFinishLoad);
        const QUrl address(server.baseUrl() + u"news/1.html"_qs);
        view.loadRequest(address);
        // loadRequest emits didStartLoad before it returns, so the count is already 1 and the view
        // reports loading.
        QCOMPARE(started.size(), 1);
        QVERIFY(view.isLoading());
        QVERIFY(finished.wait());
        QVERIFY(!view.isLoading());
        QVERIFY(!view.failureView()->isVisible());
        const QString text = view.browser()->toPlainText();
        QVERIFY(text.contains(u"Spring menu"_qs));
        // Neither the script's output nor its source appears: scripts are not run and not shown as
        // text.
        QVERIFY(!text.contains(u"scripted"_qs));
        QVERIFY(!text.contains(u"document.write"_qs));

        // The picture's relative address resolves against the page; it is
        // shown once it arrives, narrowed to the page's width.
        QTRY_VERIFY(paths().contains("/news/img/p.png"));
        const QUrl picture(server.baseUrl() + u"news/img/p.png"_qs);
        const auto shown = [&] {
            return view.browser()->document()->resource(QTextDocument::ImageResource, picture).value<QImage>();
        };
        QTRY_VERIFY(!shown().isNull());
        // The 600-pixel picture is scaled down to fit the viewport, yet it is kept wider than 200.
        QVERIFY(shown().width() <= view.browser()->viewport()->width());
        QVERIFY(shown().width() > 200);

        // A link of the same site loads in place; another site goes to the system browser.
        Q_EMIT view.browser()->anchorClicked(QUrl(u"https://www.example.org/"_qs));
        // Only the link to another site is handed to the opener. The link does not start a load in
        // the view.
        QCOMPARE(opened, QList<QUrl>{QUrl(u"https://www.example.org/"_qs)});
        // Other schemes go nowhere.
        for (const QString &link : {u"file:///etc/passwd"_qs, u"javascript:alert(1)"_qs, u"sms:555"_qs})
            Q_EMIT view.browser()->anchorClicked(QUrl(link));
        // file, javascript and sms links neither reach the opener nor start a load.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(started.size(), 1);
        Q_EMIT view.browser()->anchorClicked(QUrl(u"2.html"_qs));
        QCOMPARE(started.size(), 2);
        QVERIFY(finished.wait());
        QCOMPARE(view.url(), QUrl(server.baseUrl() + u"news/2.html"_qs));
        QVERIFY(view.browser()->toPlainText().contains(u"Second page"_qs));
    }

    // A page with a margin of its own (as the demo news pages have): a wide
    // picture fits between the margins, as far from the left edge as from
    // the right.
    void widePictureInsideTheBodysMargins()
    {
        // The body's own 16-pixel margin adds to the document's margin on the left.
        pages.insert("/news/1.html",
                     ScriptedAnswer{200, "<html><body style=\"margin: 16px\"><p><img src=\"img/p.png\"></p>"
                                         "<p>Text</p></body></html>",
                                    "text/html", false});
        WebView view;
        view.resize(320, 504);
        view.show();
        QSignalSpy finished(&view, &WebView::didFinishLoad);
        view.loadRequest(QUrl(server.baseUrl() + u"news/1.html"_qs));
        QVERIFY(finished.wait());
        const QUrl picture(server.baseUrl() + u"news/img/p.png"_qs);
        const auto shown = [&] {
            return view.browser()->document()->resource(QTextDocument::ImageResource, picture).value<QImage>();
        };
        QTRY_VERIFY(!shown().isNull());
        // For example, with a document margin of 4 the left gap is 20. In a 320-pixel viewport the
        // picture is then 280 wide, and the right gap, 320 − 20 − 280, is also 20.
        const int left = int(view.browser()->document()->documentMargin()) + 16;
        const int right = view.browser()->viewport()->width() - left - shown().width();
        QCOMPARE(right, left);
    }

    // Without a browser a link to another site says so, rather than nothing.
    void outsideLinkWithoutABrowserSaysSo()
    {
        // No scheme is registered here, so there is no browser for the outside link.
        SchemeHandlerSandbox schemes;
        ScreenTools::installMessageHandler();
        WebView view;
        QSignalSpy finished(&view, &WebView::didFinishLoad);
        view.loadRequest(QUrl(server.baseUrl() + u"news/1.html"_qs));
        QVERIFY(finished.wait());
        Q_EMIT view.browser()->anchorClicked(QUrl(u"https://www.example.org/"_qs));
        QVERIFY(opened.isEmpty());
        // Exactly one alert is showing, and it carries the noWebBrowser text.
        const QList<AlertView *> alerts = AlertView::visibleAlerts();
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first()->message(), u"<noWebBrowser>"_qs);
        // Dismisses the alert so it does not stay visible after this test.
        alerts.first()->dismissWithClickedButtonIndex(0, false);
        // Clears the process-wide message handler so it ends with this test.
        Tools::setMessageHandler(nullptr);
        // The page stays as it was.
        QCOMPARE(view.url(), QUrl(server.baseUrl() + u"news/1.html"_qs));
    }

    void localFilesAreNeverRead()
    {
        const QString secret = dir.filePath(u"secret.png"_qs);
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(QSize(8, 8), Qt::darkRed));
        file.close();
        const QUrl local = QUrl::fromLocalFile(secret);
        pages.insert("/news/1.html",
                     ScriptedAnswer{200, "<p>x</p><img src=\"" + local.toEncoded() + "\">", "text/html", false});
        WebView view;
        QSignalSpy finished(&view, &WebView::didFinishLoad);
        view.loadRequest(QUrl(server.baseUrl() + u"news/1.html"_qs));
        QVERIFY(finished.wait());
        const QVariant resource = view.browser()->document()->resource(QTextDocument::ImageResource, local);
        QVERIFY(resource.value<QImage>().isNull());
        // The document holds neither a decoded image nor raw bytes for the local address, so the
        // file was never loaded.
        QVERIFY(resource.toByteArray().isEmpty());
    }

    void pagesThatCannotBeShownEndTheLoadWithANotice_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<ScriptedAnswer>("answer");
        // One kilobyte over the view's page limit.
        const QByteArray huge(WebView::MaxPageBytes + 1024, 'a');
        // PNG bytes served under an HTML content type.
        QByteArray binary = pngBytes(QSize(40, 40), Qt::darkRed);
        QTest::newRow("missing") << u"news/1.html"_qs << ScriptedAnswer{404, "gone", "text/html", false};
        QTest::newRow("server error") << u"news/1.html"_qs << ScriptedAnswer{500, {}, "text/html", false};
        QTest::newRow("too large") << u"news/1.html"_qs << ScriptedAnswer{200, huge, "text/html", false};
        QTest::newRow("binary") << u"news/1.html"_qs << ScriptedAnswer{200, binary, "text/html", false};
        // An ftp address never reaches the server, so its answer is never used.
        QTest::newRow("not a web address") << u"ftp://127.0.0.1/x"_qs << ScriptedAnswer{};
        // Markup that would hold the UI thread for seconds or more.
        QTest::newRow("deeply nested") << u"news/1.html"_qs
                                       << ScriptedAnswer{200, QByteArray("<div>").repeated(5000), "text/html", false};
        QTest::newRow("nested tables")
            << u"news/1.html"_qs << ScriptedAnswer{200, QByteArray("<table><tr><td>").repeated(50), "text/html", false};
        // Qt's parser reads these as tables too.
        QTest::newRow("spaced table tags")
            << u"news/1.html"_qs << ScriptedAnswer{200, QByteArray("< table><tr><td>").repeated(18), "text/html", false};
        // The entity spells a table tag; this row checks that such a spelling is also caught.
        QTest::newRow("entity in a table tag") << u"news/1.html"_qs
                                               << ScriptedAnswer{200, QByteArray("<t&#97;ble><tr><td>").repeated(18),
                                                                 "text/html", false};
        // Twenty thousand small bold runs, a flat page that is still too crowded.
        QTest::newRow("crowded") << u"news/1.html"_qs
                                 << ScriptedAnswer{200, QByteArray("<b>a</b> ").repeated(20000), "text/html", false};
    }
    void pagesThatCannotBeShownEndTheLoadWithANotice()
    {
        QFETCH(QString, address);
        QFETCH(ScriptedAnswer, answer);
        pages.insert("/news/1.html", answer);
        WebView view;
        view.resize(320, 504);
        view.show();
        QSignalSpy failed(&view, &WebView::didFailLoad);
        QSignalSpy finished(&view, &WebView::didFinishLoad);
        // Addresses that contain a scheme are loaded as they are. Others resolve against the
        // server's base URL.
        const QUrl url = address.contains(u':') ? QUrl(address) : QUrl(server.baseUrl() + address);
        view.loadRequest(url);
        // Failure can arrive after loadRequest returns, so the check polls. didFinishLoad must not
        // fire alongside it.
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(finished.size(), 0);
        QVERIFY(!view.isLoading());
        QVERIFY(view.failureView()->isVisible());
        auto *notice = view.failureView()->findChild<PhoneLabel *>();
        QVERIFY(notice);
        QCOMPARE(notice->text(), u"<pageLoadFail>"_qs);
        // Nothing from the refused page is left in the browser.
        QVERIFY(view.browser()->toPlainText().isEmpty());

        // Try again: the page is there now.
        pages.insert("/news/1.html", ScriptedAnswer{200, "<p>Back</p>", "text/html", false});
        auto *retry = view.failureView()->findChild<PhoneButton *>(u"retryButton"_qs);
        QVERIFY(retry);
        QCOMPARE(retry->accessibleName(), u"<retry>"_qs);
        // The ftp row cannot load on retry either, so it checks only that the button exists.
        if (url.scheme() != u"http"_qs)
            return;
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(finished.wait());
        QVERIFY(!view.failureView()->isVisible());
        QVERIFY(view.browser()->toPlainText().contains(u"Back"_qs));
    }

    // A page of many pictures: only the first ones are fetched.
    void picturesOfAPageAreCapped()
    {
        QByteArray body;
        // Twenty more images than the cap. Each image is 700 pixels wide and has its own served
        // file.
        for (int i = 0; i < WebView::MaxImages + 20; ++i) {
            body += "<img src=\"img/" + QByteArray::number(i) + ".png\">";
            pages.insert("/news/img/" + QByteArray::number(i) + ".png",
                         ScriptedAnswer{200, pngBytes(QSize(700, 20), Qt::darkRed), "image/png", false});
        }
        pages.insert("/news/1.html", ScriptedAnswer{200, body, "text/html", false});
        WebView view;
        view.resize(320, 504);
        view.show();
        QSignalSpy finished(&view, &WebView::didFinishLoad);
        view.loadRequest(QUrl(server.baseUrl() + u"news/1.html"_qs));
        QVERIFY(finished.wait());
        const auto pictureRequests = [this] {
            qsizetype count = 0;
            for (const QByteArray &path : paths())
                count += path.startsWith("/news/img/") ? 1 : 0;
            return count;
        };
        // Only the first MaxImages images are requested.
        QTRY_COMPARE(pictureRequests(), qsizetype(WebView::MaxImages));
        QTRY_COMPARE(view.pendingImages(), 0);
        // Painting the page again must not fetch any image beyond the cap, and the next line
        // checks the request count is unchanged.
        view.browser()->grab();
        QCOMPARE(pictureRequests(), qsizetype(WebView::MaxImages));
        // Decoded at the page's width.
        const QUrl first = QUrl(server.baseUrl() + u"news/img/0.png"_qs);
        const QImage shown = view.browser()->document()->resource(QTextDocument::ImageResource, first).value<QImage>();
        QVERIFY(!shown.isNull());
        // A 700-pixel image is stored no wider than the viewport.
        QVERIFY(shown.width() <= view.browser()->viewport()->width());
    }

    // Popping a page's screen while it loads: the view ends its transfer
    // without a word to whoever listened.
    void aViewDestroyedWhileLoadingSaysNothing()
    {
        // The answer's last field is true here, and hangingCount below counts such requests; the
        // server holds them open until releaseOne.
        pages.insert("/news/1.html", ScriptedAnswer{200, {}, {}, true});
        auto view = std::make_unique<WebView>();
        QSignalSpy failed(view.get(), &WebView::didFailLoad);
        QSignalSpy finished(view.get(), &WebView::didFinishLoad);
        view->loadRequest(QUrl(server.baseUrl() + u"news/1.html"_qs));
        // Waits until the server is holding the request, so the view is certainly mid-transfer
        // when destroyed.
        QTRY_COMPARE(server.hangingCount(), 1);
        view.reset();
        // The spies outlive the view, and neither one recorded a signal.
        QCOMPARE(failed.size(), 0);
        QCOMPARE(finished.size(), 0);
        // Releases the held request after the view is gone. Nothing is left listening for it.
        server.releaseOne(ScriptedAnswer{200, "<p>late</p>", "text/html", false});
    }

    void aRedirectLoopEndsTheLoad()
    {
        // A page that always sends the browser back to itself.
        QTcpServer loop;
        QVERIFY(loop.listen(QHostAddress::LocalHost));
        QObject::connect(&loop, &QTcpServer::newConnection, &loop, [&loop] {
            while (QTcpSocket *socket = loop.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &loop] {
                    socket->readAll();
                    socket->write(QByteArrayLiteral("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:")
                                  + QByteArray::number(loop.serverPort())
                                  + QByteArrayLiteral("/loop\r\nContent-Length: 0\r\n\r\n"));
                });
            }
        });
        WebView view;
        QSignalSpy failed(&view, &WebView::didFailLoad);
        view.loadRequest(QUrl(u"http://127.0.0.1:%1/loop"_qs.arg(loop.serverPort())));
        // The load must give up on its own, within ten seconds.
        QVERIFY(failed.wait(10000));
        // The view was never shown, so the failure notice is checked as visible relative to the
        // view.
        QVERIFY(view.failureView()->isVisibleTo(&view));
    }
};

// The widgets need an application object, which QTEST_MAIN creates.
QTEST_MAIN(TestWebView)
#include "tst_webview.moc"
