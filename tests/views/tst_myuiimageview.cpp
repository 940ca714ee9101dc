/*
 * Tests how MyUIImageView and LoadImageRequest show pictures. A cached file shows at once with no
 * request, and a download shows the activity indicator until its answer arrives. A failed answer
 * still ends the loading state, and an answer for a URL the view no longer carries does not
 * replace its picture. A ScriptedHttpServer serves 2×2 PNGs, often as hanging answers so each test
 * decides when an answer arrives. Each test gets a fresh data folder, and cleanup waits until
 * HttpClient has nothing in flight or queued, so no answer leaks into the next test.
 */
#include "AppPaths.h"
#include "BuildConfig.h"
#include "HttpClient.h"
#include "LoadImageRequest.h"
#include "MyUIImageView.h"
#include "PngBytes.h"
#include "ScriptedHttpServer.h"

#include <QTemporaryDir>
#include <QTest>

// QTRY_COMPARE spins the event loop until both counts reach zero or its timeout fails the test.
#define WAIT_IDLE() QTRY_COMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0)

namespace {

// Reads the top-left pixel; with no image it returns an invalid QColor, which compares unequal to
// any colour.
QColor shown(const MyUIImageView &view)
{
    return view.image() ? QColor(view.image()->pixel(0, 0)) : QColor();
}

// Fields fill in declaration order: status, body, content type, hang. With hang set, the server
// parks the socket until releaseOne.
ScriptedAnswer picture(QColor colour, bool hang = false)
{
    return ScriptedAnswer{200, pngBytes(QSize(2, 2), colour), "image/png", hang};
}

} // namespace

class TestMyUIImageView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedHttpServer m_server;
    LoadImageRequest &loader() { return LoadImageRequest::getInstance(); }
    QString url(const QString &path) const { return m_server.baseUrl() + path; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        BuildConfig::setLoyaltyBaseUrl(m_server.baseUrl());
        HttpClient::setTransferTimeout(5000);
    }

    void init()
    {
        // A new folder per test, so a picture cached by one test cannot satisfy another; replacing
        // the pointer deletes the previous folder.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        AppPaths::setDataDir(m_dir->path());
        m_server.clear();
        // Resets the script to empty queue, no handler and a plain 200 default, whatever the last
        // test set.
        m_server.setHandler({});
        m_server.setDefaultAnswer(ScriptedAnswer{});
    }

    void cleanup() { WAIT_IDLE(); }

    void loadingState()
    {
        MyUIImageView view;
        view.resize(100, 60);
        QVERIFY(!view.isAnimating());
        QVERIFY(!view.activityIndicator());
        view.startAnimating();
        QWidget *indicator = view.activityIndicator();
        QVERIFY(indicator);
        QVERIFY(view.isAnimating());
        QVERIFY(!indicator->isHidden());
        // The centre of QRect(0, 0, 100, 60) is (49, 29), so the indicator must be centred on the
        // view's 100×60 area.
        QCOMPARE(indicator->geometry().center(), QRect(0, 0, 100, 60).center());
        view.stopAnimating();
        QVERIFY(!view.isAnimating());
        QVERIFY(indicator->isHidden());
        view.startAnimating();
        QCOMPARE(view.activityIndicator(), indicator); // made once
    }

    void cachedPictureShowsAtOnce()
    {
        const QString address = url(u"cells/a.png"_qs);
        QVERIFY(loader().saveImageInLocal(address, pngBytes(QSize(2, 2), Qt::green)));
        MyUIImageView view;
        // Set first, so the check proves the cached picture replaces it.
        view.setImage(QImage(1, 1, QImage::Format_RGB32)); // an old picture goes first
        view.setImageUrl(address);
        loader().LoadImage(&view);
        QCOMPARE(shown(view), QColor(Qt::green));
        QVERIFY(!view.isAnimating());
        // No request reached the server, so the picture came from the cache alone.
        QCOMPARE(m_server.count(), 0);
    }

    void downloadShowsLoadingThenPicture()
    {
        m_server.enqueue(picture(Qt::red, true));
        MyUIImageView view;
        view.setImage(QImage(1, 1, QImage::Format_RGB32));
        view.setImageUrl(url(u"cells/b.png"_qs));
        loader().LoadImage(&view);
        QVERIFY(view.isAnimating());
        // The old 1×1 picture is cleared as soon as the download starts.
        QVERIFY(!view.image());
        // Waits until the request has reached the server; releaseOne before that would find no
        // socket and do nothing.
        QTRY_COMPARE(m_server.hangingCount(), 1);
        m_server.releaseOne(picture(Qt::red));
        QTRY_VERIFY(view.image().has_value());
        QCOMPARE(shown(view), QColor(Qt::red));
        QVERIFY(!view.isAnimating());
    }

    void failedDownloadEndsLoading()
    {
        m_server.enqueue(404, {});
        MyUIImageView view;
        view.setImageUrl(url(u"cells/missing.png"_qs));
        loader().LoadImage(&view);
        QVERIFY(view.isAnimating());
        // A 404 ends the loading state without setting any picture.
        QTRY_VERIFY(!view.isAnimating());
        QVERIFY(!view.image());
    }

    // A reused cell shows only the picture of its current URL.
    void reusedCellShowsOnlyItsCurrentUrl()
    {
        // first.png hangs; every other request gets blue at once.
        m_server.setHandler([](const RecordedRequest &request) {
            if (request.target.endsWith("first.png"))
                return picture(Qt::red, true);
            return picture(Qt::blue);
        });
        MyUIImageView view;
        view.setImageUrl(url(u"cells/first.png"_qs));
        loader().LoadImage(&view);
        QTRY_COMPARE(m_server.hangingCount(), 1);
        view.setImageUrl(url(u"cells/second.png"_qs));
        loader().LoadImage(&view);
        QTRY_COMPARE(shown(view), QColor(Qt::blue));
        QVERIFY(!view.isAnimating());
        // The stale red answer for first.png arrives only after blue is shown, and WAIT_IDLE makes
        // sure it is processed before the colour is checked again.
        m_server.releaseOne(picture(Qt::red));
        WAIT_IDLE();
        QCOMPARE(shown(view), QColor(Qt::blue));
        QVERIFY(!view.isAnimating());
    }

    // Every answer ends the loading state; only the picture waits for its own URL.
    void staleAnswerEndsTheLoadingStateOnly()
    {
        // Both requests hang, so the test controls the order of answers.
        m_server.setHandler([](const RecordedRequest &) { return picture(Qt::red, true); });
        MyUIImageView view;
        view.setImageUrl(url(u"cells/a.png"_qs));
        loader().LoadImage(&view);
        QTRY_COMPARE(m_server.hangingCount(), 1);
        view.setImageUrl(url(u"cells/b.png"_qs));
        loader().LoadImage(&view);
        QTRY_COMPARE(m_server.hangingCount(), 2);
        QVERIFY(view.isAnimating());
        // m_hanging is first-in first-out, so this answers a.png, which the view no longer
        // carries.
        m_server.releaseOne(picture(Qt::red)); // a.png
        QTRY_VERIFY(!view.isAnimating());
        // The stale answer stops the animation but leaves the view without a picture while b.png
        // is still pending.
        QVERIFY(!view.image());
        m_server.releaseOne(picture(Qt::blue)); // b.png
        QTRY_COMPARE(shown(view), QColor(Qt::blue));
        QVERIFY(!view.isAnimating());
    }

    void urlChangedWithoutReloadKeepsPicture()
    {
        m_server.enqueue(picture(Qt::red, true));
        MyUIImageView view;
        view.setImageUrl(url(u"cells/c.png"_qs));
        loader().LoadImage(&view);
        QTRY_COMPARE(m_server.hangingCount(), 1);
        // The URL changes without a new LoadImage, so the c.png answer ends loading but is not
        // shown.
        view.setImageUrl(url(u"cells/other.png"_qs));
        m_server.releaseOne(picture(Qt::red));
        QTRY_VERIFY(!view.isAnimating());
        QVERIFY(!view.image());
    }

    void viewGoneBeforeTheAnswer()
    {
        m_server.enqueue(picture(Qt::red, true));
        auto *view = new MyUIImageView;
        view->setImageUrl(url(u"cells/d.png"_qs));
        loader().LoadImage(view);
        QTRY_COMPARE(m_server.hangingCount(), 1);
        // Deleted while its request hangs; the answer still arrives after the view is gone.
        delete view;
        m_server.releaseOne(picture(Qt::red));
        WAIT_IDLE();
        // The downloaded picture is cached even though no view was left to show it.
        QVERIFY(QFileInfo::exists(LoadImageRequest::cacheFilePath(url(u"cells/d.png"_qs))));
    }
};

QTEST_MAIN(TestMyUIImageView)
#include "tst_myuiimageview.moc"
