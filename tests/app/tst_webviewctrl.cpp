/*
 * Tests the web page screen by placing a WebViewCtrl in a NavigationController inside a
 * PhoneWindow and loading pages from a scripted local HTTP server. The screen shows its progress
 * indicator while a page loads, then either the page text or the web view's failure view. init
 * builds a fresh environment and re-arms the server before each test, and cleanup drops the
 * environment. Addresses that are not web addresses must leave the page empty and send no request
 * at all.
 */
#include "AppTestSupport.h"
#include "PhoneWindow.h"
#include "ProgressHUD.h"
#include "ScriptedHttpServer.h"
#include "WebViewCtrl.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestWebViewCtrl : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;
    // The server lives across tests, so init clears it before each one; that is what lets a test
    // expect server.count() to be 0.
    ScriptedHttpServer server;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        server.clear();
        // Only /news/1.html answers 200 with the heading. Any other path, such as /news/9.html,
        // gets a 404, and the failing row depends on that.
        server.setHandler([](const RecordedRequest &request) {
            if (request.rawPath() == "/news/1.html")
                return ScriptedAnswer{200, "<h2>Spring menu</h2>", "text/html", false};
            return ScriptedAnswer{404, "missing", "text/html", false};
        });
    }
    void cleanup() { env.reset(); }

    void theIndicatorShowsWhileAPageLoads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("shown");
        // Paths have no leading slash because they are appended straight to server.baseUrl().
        QTest::newRow("a page") << u"news/1.html"_qs << true;
        QTest::newRow("a page that fails") << u"news/9.html"_qs << false;
    }
    void theIndicatorShowsWhileAPageLoads()
    {
        QFETCH(QString, path);
        QFETCH(bool, shown);
        PhoneWindow window;
        auto *screen = new WebViewCtrl;
        screen->setTitle(u"Spring"_qs);
        screen->setUrl(server.baseUrl() + path);
        window.setRootViewController(new NavigationController(screen));
        window.show();
        QVERIFY(screen->hidesBottomBarWhenPushed());
        WebView *page = screen->webView();
        QVERIFY(page);
        QCOMPARE(page->geometry(), screen->view()->rect());
        // This is checked before any events are processed, so the indicator must already be up
        // once the window is shown.
        QVERIFY(screen->HUD()->isShowing());
        QTRY_VERIFY(!page->isLoading());
        // The indicator must go away on a 404 as well as on a success.
        QTRY_VERIFY(!screen->HUD()->isShowing());
        QCOMPARE(page->browser()->toPlainText().contains(u"Spring menu"_qs), shown);
        // The failure view shows exactly when the page text is missing.
        QCOMPARE(page->failureView()->isVisible(), !shown);
    }

    void anAddressThatIsNoWebAddressLeavesAnEmptyPage_data()
    {
        QTest::addColumn<QString>("address");
        // The three rows are an empty string, a path with no scheme, and https with a single
        // slash. None of them may reach the server.
        QTest::newRow("empty") << QString();
        QTest::newRow("not an address") << u"news/1.html"_qs;
        QTest::newRow("not http") << u"https:/x"_qs;
    }
    void anAddressThatIsNoWebAddressLeavesAnEmptyPage()
    {
        QFETCH(QString, address);
        PhoneWindow window;
        auto *screen = new WebViewCtrl;
        screen->setUrl(address);
        window.setRootViewController(new NavigationController(screen));
        window.show();
        // One pass of the event loop gives any queued load the chance to start before the checks.
        QCoreApplication::processEvents();
        // The screen may never create an indicator for such an address, so a null one also passes.
        QVERIFY(!screen->HUD() || !screen->HUD()->isShowing());
        QVERIFY(!screen->webView()->isLoading());
        QVERIFY(!screen->webView()->failureView()->isVisible());
        QVERIFY(screen->webView()->browser()->toPlainText().isEmpty());
        QCOMPARE(server.count(), 0);
    }
};

QTEST_MAIN(TestWebViewCtrl)
#include "tst_webviewctrl.moc"
