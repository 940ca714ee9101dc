/*
 * Checks the news detail screen in three ways: the picture-fitting rule on its own, where the
 * picture, its frame and the text land on the scroll page once the picture has loaded, and that
 * closing the screen mid-animation leaves no widgets behind. Each test gets a fresh environment in
 * init. The scripted server answers two PNG paths with pictures of known sizes and answers
 * everything else with 404. cleanup waits for the HTTP client to go idle before it drops the
 * environment.
 */
#include "AppTestSupport.h"
#include "Dates.h"
#include "HttpClient.h"
#include "NewsDetailCtrl.h"
#include "PhoneWindow.h"
#include "PngBytes.h"
#include "ScriptedHttpServer.h"

#include <QImage>
#include <QTest>

#include <memory>

class TestNewsDetail : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;
    ScriptedHttpServer server;

    // Builds a News item whose big picture is served by the scripted server; picture names the
    // file under img/, so "missing.png" gets the 404. Start and end are epoch milliseconds, with
    // the end after the start.
    News news(const QString &picture) const
    {
        News item;
        item.title = u"<b>Spring</b> menu"_qs;
        item.content = u"Seasonal dishes at all our restaurants, every day of the week, for lunch and dinner."_qs;
        item.startTime = qint64(1736265600000);
        item.endTime = qint64(2082729600000);
        item.bImgUrl = server.baseUrl() + u"img/"_qs + picture;
        return item;
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        server.setHandler([](const RecordedRequest &request) {
            if (request.rawPath() == "/img/wide.png")
                return ScriptedAnswer{200, pngBytes(QSize(600, 400), Qt::darkGreen), "image/png", false};
            if (request.rawPath() == "/img/small.png")
                return ScriptedAnswer{200, pngBytes(QSize(200, 100), Qt::darkGreen), "image/png", false};
            return ScriptedAnswer{404, {}, {}, false};
        });
    }
    void cleanup()
    {
        // Polls until nothing is in flight or queued, so a late picture answer cannot reach the
        // next test's screen or environment.
        QTRY_COMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0);
        env.reset();
    }

    void fitPicture_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("fitted");
        // A 600 x 400 picture is narrowed to 296 wide and its height scaled alike: 400 * 296 / 600
        // = 197.3, giving 197. Pictures at most 296 wide keep their size, and an empty size stays
        // empty.
        QTest::newRow("600 x 400") << QSize(600, 400) << QSize(296, 197);
        QTest::newRow("200 x 100 keeps its size") << QSize(200, 100) << QSize(200, 100);
        QTest::newRow("exactly 296 wide") << QSize(296, 50) << QSize(296, 50);
        QTest::newRow("none") << QSize(0, 0) << QSize(0, 0);
    }
    void fitPicture()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, fitted);
        QCOMPARE(NewsDetailCtrl::fitPicture(picture), fitted);
    }

    void thePictureGoesAboveTheTextInItsFrame_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QRect>("pictureFrame");
        // Every picture is centred on x = 160: 12 + 296/2 = 60 + 200/2 = 160, and the missing
        // picture is a zero-size rect at that point. The picture sits 7 below the frame's top at y
        // = 20.
        QTest::newRow("wide: narrowed") << u"wide.png"_qs << QRect(12, 27, 296, 197);
        QTest::newRow("small: centred at its size") << u"small.png"_qs << QRect(60, 27, 200, 100);
        QTest::newRow("missing: an empty frame") << u"missing.png"_qs << QRect(160, 27, 0, 0);
    }
    void thePictureGoesAboveTheTextInItsFrame()
    {
        QFETCH(QString, picture);
        QFETCH(QRect, pictureFrame);
        PhoneWindow window;
        auto *screen = new NewsDetailCtrl;
        const News item = news(picture);
        screen->setNews(item);
        auto *nav = new NavigationController(screen);
        window.setRootViewController(nav);
        window.show();
        QCOMPARE(screen->title(), u"<home>"_qs);
        QCOMPARE(screen->titleTextLabel()->text(), item.title.text());
        QCOMPARE(screen->titleTextLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(screen->dateTextlabel()->text(), Dates::getDuration(item.startTime, item.endTime));
        ScrollView *page = screen->sView();
        QCOMPARE(page->geometry(), screen->view()->rect());
        const QRect textBefore = page->contentGeometry(screen->contentText());
        // The text takes the lines it needs: more than one at this length.
        QVERIFY(textBefore.height() > screen->contentText()->fontMetrics().height());
        QCOMPARE(page->contentSize().height(), textBefore.bottom() + 1);

        // The frame appears only once the picture answer arrives, hence the polling.
        QTRY_VERIFY(screen->frameView());
        // The text moves down by the frame's top plus its height, which is the picture height plus
        // 7 above and 7 below; for the wide picture 20 + 197 + 14 = 231.
        const int shift = 20 + pictureFrame.height() + 14;
        QCOMPARE(page->contentGeometry(screen->frameView()), QRect(6, 20, 310, pictureFrame.height() + 14));
        QCOMPARE(page->contentGeometry(screen->bImgView()), pictureFrame);
        QCOMPARE(page->contentGeometry(screen->contentText()), textBefore.translated(0, shift));
        QCOMPARE(page->contentSize().height(), textBefore.bottom() + 1 + shift);
    }

    // Closed while the text moves down to make room for the picture: the
    // picture's frame goes with the screen.
    void closedDuringTheMoveLeavesNoWidgets()
    {
        // With animations on, the text is still moving when the lambda ends and its window and
        // screen are destroyed, which is the case under test.
        Animations::setEnabled(true);
        const auto visit = [this] {
            PhoneWindow window;
            auto *screen = new NewsDetailCtrl;
            screen->setNews(news(u"wide.png"_qs));
            window.setRootViewController(new NavigationController(screen));
            window.show();
            QTRY_VERIFY(screen->frameView());
            // The frame is not yet visible, which proves the move had not finished when the window
            // went away.
            QVERIFY(!screen->frameView()->isVisible());
        };
        visit(); // the first one fills caches that live on
        // Flushes pending deleteLater calls so widgets already on their way out are not counted in
        // the baseline.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qsizetype before = QApplication::allWidgets().size();
        for (int i = 0; i < 3; ++i)
            visit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Animations::setEnabled(false);
        // Three more visits must leave exactly as many widgets as the first one did.
        QCOMPARE(QApplication::allWidgets().size(), before);
    }
};

QTEST_MAIN(TestNewsDetail)
#include "tst_newsdetail.moc"
