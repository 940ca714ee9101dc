#include "AppTestSupport.h"
#include "BuildConfig.h"
#include "HttpClient.h"
#include "MainIndexCtrl.h"
#include "NavigationController.h"
#include "PhoneButton.h"
#include "PhoneWindow.h"
#include "ServiceFixture.h"
#include "ShakeDetector.h"
#include "UserMgr.h"
#include "WebViewCtrl.h"

#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

constexpr int kWaitMs = 15000;

} // namespace

// The home tab over the reference services and their demo data: every list
// fills, news pages on, the banner strip takes the first banner's fit, a
// banner's page shows with its picture, and a shake finds coupons nearby.
class TestHomeTabServices : public QObject
{
    Q_OBJECT

    ServiceFixture services;
    std::unique_ptr<AppTestEnvironment> env;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(services.start(), qPrintable(services.error()));
        env = std::make_unique<AppTestEnvironment>();
        BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:%1/"_qs.arg(services.loyaltyPort()));
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, u"http://127.0.0.1:%1/"_qs.arg(services.cataloguePort()));
        // People's Square, where the demo stores are.
        UserMgr::saveCurLocation(121.4737, 31.2304);
    }
    void cleanupTestCase()
    {
        QTRY_VERIFY_WITH_TIMEOUT(HttpClient::inFlightCount() + HttpClient::queuedCount() == 0, kWaitMs);
        BuildConfig::setLoyaltyBaseUrl(QString());
        env.reset();
    }

    void theHomeTabOverTheDemoServices()
    {
        PhoneWindow window;
        auto *home = new MainIndexCtrl;
        auto *nav = new NavigationController(home);
        window.setRootViewController(nav);
        window.show();

        // News: a full first page, then the rest.
        QTRY_COMPARE_WITH_TIMEOUT(home->newsData().size(), 16, kWaitMs);
        QVERIFY(home->newsMoreData());
        QVERIFY(home->loadMore());
        QTRY_COMPARE_WITH_TIMEOUT(home->newsData().size(), 22, kWaitMs);
        QVERIFY(!home->newsMoreData());

        // Brand stores of every category, nearest first, under the banners.
        home->btnTouchDown(home->tabButton(MainIndexCtrl::HotEventTab));
        QTRY_VERIFY_WITH_TIMEOUT(!home->brandStoreData().isEmpty(), kWaitMs);
        QCOMPARE(home->categoryData().size(), 5);
        double previous = 0;
        for (const Store &store : home->brandStoreData()) {
            QVERIFY(store.distance2.toReal() >= previous);
            previous = store.distance2.toReal();
        }
        QTRY_VERIFY_WITH_TIMEOUT(home->adView()->isVisible(), kWaitMs);
        QCOMPARE(home->adData().size(), 4);
        // The first banner is 640 x 240: 320 x 120 and the band.
        QCOMPARE(home->adView()->height(), 150);

        // The second banner opens a news page, shown with its picture.
        auto *target = home->adSView()->findChild<PhoneButton *>(u"bannerButton1"_qs);
        QVERIFY(target);
        target->click();
        auto *page = qobject_cast<WebViewCtrl *>(nav->topViewController());
        QVERIFY(page);
        WebView *web = page->webView();
        QTRY_VERIFY_WITH_TIMEOUT(!web->isLoading() && web->pendingImages() == 0, kWaitMs);
        QVERIFY(!web->failureView()->isVisible());
        QVERIFY(web->browser()->toPlainText().contains(u"Coffee card doubles up"_qs));
        const QUrl picture = QUrl(page->url()).resolved(QUrl(u"img/news-2.png"_qs));
        QVERIFY(!web->browser()->document()->resource(QTextDocument::ImageResource, picture).value<QImage>().isNull());
        nav->popViewControllerAnimated(false);

        // A shake finds coupon events near the member.
        home->btnTouchDown(home->tabButton(MainIndexCtrl::ShakeTab));
        ShakeDetector::instance().simulateShake();
        QVERIFY(!home->shakeAction());
        QTRY_VERIFY_WITH_TIMEOUT(!home->shakeStoreData().isEmpty(), kWaitMs);
        QVERIFY(home->shakeAction());
        for (const Event &event : home->shakeStoreData())
            QCOMPARE(event.eventType.toInt(), 3);
    }
};

QTEST_MAIN(TestHomeTabServices)
#include "tst_hometabservices.moc"
