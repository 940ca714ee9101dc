/*
 * Exercises LoadImageRequest's disk cache and its downloads against a ScriptedHttpServer on the
 * local machine. Every test gets a fresh temporary root whose "documents" folder is the app data
 * directory, a cleared server with an empty default answer, and the real clock. cacheFilePath maps
 * a URL's path and query to a file under that folder, or to an empty path when the URL is refused.
 * LoadImageFromLocal judges a cached file by its modification day against Clock, LoadImage answers
 * from the cache or downloads and stores, and LoadImageFromServer reports the URL with the decoded
 * picture. cleanup waits until HttpClient has nothing in flight or queued, so no transfer outlives
 * its test.
 */
#include "AppPaths.h"
#include "BuildConfig.h"
#include "Clock.h"
#include "HttpClient.h"
#include "LoadImageRequest.h"
#include "PngBytes.h"
#include "ScriptedHttpServer.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

// QTRY_COMPARE keeps running the event loop until the sum is zero and fails if that does not
// happen within its timeout; requests still waiting in the queue count as much as those already
// sent.
#define WAIT_IDLE() QTRY_COMPARE(HttpClient::inFlightCount() + HttpClient::queuedCount(), 0)

namespace {

// Every file under a folder, relative to it.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    // QDir::Hidden also lists dot-files and the walk descends into every subfolder, so a file
    // written anywhere under the root is reported with a path such as "documents/main.db".
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

void setModified(const QString &path, const QDateTime &when)
{
    // QFile::setFileTime works only on an open file, hence the read-write open before the
    // modification time is changed.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

class TestLoadImageRequest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root; // holds the documents folder and nothing else
    // Path of the documents folder inside m_root; init sets it as the data directory without
    // creating it, so saving must make the folders it writes into.
    QString m_documents;
    // One server serves the whole test case; init clears its record of requests, its handler and
    // its default answer.
    ScriptedHttpServer m_server;
    // Every test talks to the same singleton; only the folder and the server setup are renewed by
    // init.
    LoadImageRequest &loader() { return LoadImageRequest::getInstance(); }
    // Paths are passed without a leading slash, yet downloadsOnceThenUsesTheCache sees the target
    // "/shop/p.png?v=1" from "shop/p.png?v=1", so the base URL brings the slash.
    QString url(const QString &path) const { return m_server.baseUrl() + path; }

private Q_SLOTS:
    void initTestCase()
    {
        // The server must already be listening, since its base URL goes to BuildConfig and every
        // download is sent there.
        QVERIFY(m_server.isListening());
        BuildConfig::setLoyaltyBaseUrl(m_server.baseUrl());
        // A 5000 ms transfer timeout bounds each request, so one the server never answers still
        // ends and WAIT_IDLE can reach zero.
        HttpClient::setTransferTimeout(5000);
    }

    void init()
    {
        // A new root per test means files cached by one test cannot answer another test's lookups.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_documents = m_root->filePath(u"documents"_qs);
        AppPaths::setDataDir(m_documents);
        m_server.clear();
        m_server.setHandler({});
        m_server.setDefaultAnswer(ScriptedAnswer{});
        // A null source restores the real clock; cacheValidForTheCalendarDay replaces it for its
        // own checks.
        Clock::setSource(nullptr);
    }

    void cleanup()
    {
        // Waiting first lets late callbacks and cache writes finish while this test's folder and
        // server setup are still in place.
        WAIT_IDLE();
        Clock::setSource(nullptr);
    }

    void cacheLocation_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("relative"); // empty: not cached

        // The cached path is the URL's path after the host, with the port dropped.
        QTest::newRow("event picture") << u"http://h:1/merchantImgs/salesEventImgs/N.png"_qs
                                       << u"merchantImgs/salesEventImgs/N.png"_qs;
        // Percent escapes and the query are kept verbatim in the file name, not decoded.
        QTest::newRow("percent signs and query stay") << u"http://h/img/a%20b.png?w=2&x=%41"_qs
                                                      << u"img/a%20b.png?w=2&x=%41"_qs;
        // Empty pieces inside the path are dropped, so a//b becomes a/b.
        QTest::newRow("empty pieces collapse") << u"http://h/a//b/c.png"_qs << u"a/b/c.png"_qs;
        // From here each row is refused: no path, a trailing slash, main.db beside the database,
        // an empty first piece, and any "." or ".." piece, even one inside the query.
        QTest::newRow("no path") << u"http://h"_qs << QString();
        QTest::newRow("empty file name") << u"http://h/a/"_qs << QString();
        QTest::newRow("file beside the database") << u"http://h/main.db"_qs << QString();
        // Unlike an empty piece further in, a leading one makes the whole URL refused rather than
        // collapsed.
        QTest::newRow("leading empty piece") << u"http://h//preferences.ini"_qs << QString();
        QTest::newRow("dot dot out") << u"http://h/a/../../x.png"_qs << QString();
        QTest::newRow("dot dot file") << u"http://h/a/.."_qs << QString();
        QTest::newRow("dot dot in query") << u"http://h/a/b.png?p=/../../../x"_qs << QString();
        QTest::newRow("dot piece") << u"http://h/a/./x.png"_qs << QString();
    }

    void cacheLocation()
    {
        QFETCH(QString, url);
        QFETCH(QString, relative);
        const QString path = LoadImageRequest::cacheFilePath(url);
        // An empty expected value stands for a refused URL; otherwise the path is the documents
        // folder, a slash and the relative part.
        QCOMPARE(path, relative.isEmpty() ? QString() : m_documents + u'/' + relative);
        // Hosts are not told apart.
        QCOMPARE(LoadImageRequest::cacheFilePath(QString(url).replace(u"//h"_qs, u"//other.example"_qs)), path);
    }

    void hostileUrlWritesNothingOutside()
    {
        // Four ways out of the folder or onto main.db: plain "..", an encoded slash before "..",
        // main.db itself, and "." mixed with "..".
        const QList<QString> hostile{url(u"a/../../../escaped.png"_qs), url(u"..%2F/../escaped2.png"_qs),
                                     url(u"main.db"_qs), url(u"x/./../../y/escaped3.png"_qs)};
        // Every request gets a 4 by 3 red PNG, so each download succeeds and only the cache step
        // can refuse.
        m_server.setDefaultAnswer(ScriptedAnswer{200, pngBytes(QSize(4, 3), Qt::red), "image/png", false});
        int answered = 0;
        for (const QString &address : hostile) {
            QVERIFY(!loader().saveImageInLocal(address, "bytes"));
            // The callback captures answered by reference, so all four answers must arrive before
            // the test returns, which the QTRY_COMPARE below waits for.
            loader().LoadImage(address, [&answered](std::optional<QImage> image) {
                QVERIFY(image.has_value()); // still handed over
                ++answered;
            });
        }
        QTRY_COMPARE(answered, int(hostile.size()));
        // The scan starts at the temporary root, one level above documents, so a file escaping the
        // folder by a single ".." is listed too.
        const QStringList everything = filesUnder(m_root->path());
        for (const QString &file : everything)
            QVERIFY2(!file.contains(u"escaped"_qs) && file != u"documents/main.db"_qs, qPrintable(file));
    }

    void cacheValidForTheCalendarDay()
    {
        const QString address = url(u"pics/a.png"_qs);
        QVERIFY(loader().saveImageInLocal(address, pngBytes(QSize(4, 3), Qt::green)));
        const QString path = LoadImageRequest::cacheFilePath(address);
        QVERIFY(QFileInfo::exists(path));
        // With the real clock a file written just now is valid.
        QVERIFY(loader().LoadImageFromLocal(address).has_value());

        // Written at 00:00:01 today, still good at 23:59:59.
        const QDate today = QDate::currentDate();
        // Same calendar day, almost 24 hours apart: still valid, because the check compares dates,
        // not elapsed time.
        setModified(path, QDateTime(today, QTime(0, 0, 1)));
        Clock::setSource([today] { return QDateTime(today, QTime(23, 59, 59)).toMSecsSinceEpoch(); });
        QVERIFY(loader().LoadImageFromLocal(address).has_value());

        // Seen the next day: removed.
        Clock::setSource([today] { return QDateTime(today.addDays(1), QTime(0, 0, 0)).toMSecsSinceEpoch(); });
        // One second after the last check the date differs, so the lookup fails and also deletes
        // the stale file.
        QVERIFY(!loader().LoadImageFromLocal(address).has_value());
        QVERIFY(!QFileInfo::exists(path));

        // An empty URL maps to no path and yields no picture.
        QVERIFY(!loader().LoadImageFromLocal(QString()).has_value());
    }

    void yesterdaysPictureIsDownloadedAgain()
    {
        const QString address = url(u"pics/b.png"_qs);
        QVERIFY(loader().saveImageInLocal(address, pngBytes(QSize(4, 3), Qt::green)));
        // Moving the modification time back one day makes the cached green picture stale under the
        // real clock.
        setModified(LoadImageRequest::cacheFilePath(address), QDateTime::currentDateTime().addDays(-1));
        m_server.enqueue(ScriptedAnswer{200, pngBytes(QSize(4, 3), Qt::blue), "image/png", false});
        // The outer optional records that the callback ran; the inner one whether it carried a
        // picture.
        std::optional<std::optional<QImage>> answer;
        loader().LoadImage(address, [&answer](std::optional<QImage> image) { answer = image; });
        QTRY_VERIFY(answer.has_value());
        // The stale file is not used: exactly one request reaches the server.
        QCOMPARE(m_server.count(), 1);
        QCOMPARE(QColor(answer->value().pixel(0, 0)), QColor(Qt::blue));
        // The download replaced the cached file, so a later local read gives blue as well.
        QCOMPARE(QColor(loader().LoadImageFromLocal(address)->pixel(0, 0)), QColor(Qt::blue));
    }

    void rejectedUrlsAnswerAtOnce_data()
    {
        QTest::addColumn<QString>("address");
        // Empty, https and a bare scheme are all refused without any network traffic.
        QTest::newRow("empty") << QString();
        QTest::newRow("https") << u"https://h/a/b.png"_qs;
        QTest::newRow("scheme only") << u"http://"_qs;
    }

    void rejectedUrlsAnswerAtOnce()
    {
        QFETCH(QString, address);
        std::optional<std::optional<QImage>> answer;
        loader().LoadImage(address, [&answer](std::optional<QImage> image) { answer = image; });
        // For refused addresses the callback runs inside LoadImage itself, unlike accepted ones.
        QVERIFY(answer.has_value()); // before returning
        QVERIFY(!answer->has_value());
        QCOMPARE(HttpClient::inFlightCount(), 0);
    }

    void downloadsOnceThenUsesTheCache()
    {
        const QString address = url(u"shop/p.png?v=1"_qs);
        // One scripted 200, then 500 for anything else, so a second download would show as a
        // failed answer and a second request.
        m_server.enqueue(ScriptedAnswer{200, pngBytes(QSize(4, 3), Qt::red), "image/png", false});
        m_server.setDefaultAnswer(ScriptedAnswer{500, {}, {}, false});
        std::optional<std::optional<QImage>> answer;
        loader().LoadImage(address, [&answer](std::optional<QImage> image) { answer = image; });
        // Even a first lookup does not answer within the call; the callback arrives from the event
        // loop.
        QVERIFY(!answer.has_value()); // the lookup runs in the background
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        QCOMPARE(m_server.last().method, QByteArray("GET"));
        QCOMPARE(m_server.last().target, QByteArray("/shop/p.png?v=1"));
        // The query is part of the file name on disk.
        QVERIFY(QFileInfo::exists(m_documents + u"/shop/p.png?v=1"_qs));

        answer.reset();
        loader().LoadImage(address, [&answer](std::optional<QImage> image) { answer = image; });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        // The second load is answered from the cache: the server still counts one request.
        QCOMPARE(m_server.count(), 1);
    }

    void serverAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("cached");
        QTest::newRow("picture") << 200 << pngBytes(QSize(4, 3), Qt::red) << true << true;
        // A 200 answer is stored whatever its bytes, even when they do not decode; only the
        // handed-over image is empty.
        QTest::newRow("not a picture is cached anyway") << 200 << QByteArray("<html>") << false << true;
        // An empty 200 body is neither decoded nor stored.
        QTest::newRow("empty body") << 200 << QByteArray() << false << false;
        // A non-200 status stores nothing, even when the body is a valid picture.
        QTest::newRow("status 404") << 404 << pngBytes(QSize(4, 3), Qt::red) << false << false;
    }

    void serverAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, image);
        QFETCH(bool, cached);
        const QString address = url(u"dl/x.png"_qs);
        m_server.enqueue(status, body);
        std::optional<std::pair<QString, std::optional<QImage>>> answer;
        // The callback gets the requested URL back with the picture, so callers can match answers
        // to requests.
        loader().LoadImageFromServer(address, [&answer](QString u, std::optional<QImage> picture) {
            answer = std::make_pair(u, picture);
        });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->first, address);
        QCOMPARE(answer->second.has_value(), image);
        const QString path = LoadImageRequest::cacheFilePath(address);
        QCOMPARE(QFileInfo::exists(path), cached);
        if (cached) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Reading the stored file back decodes only when the download itself decoded.
            QCOMPARE(file.readAll(), body); // the bytes exactly as received
            QCOMPARE(loader().LoadImageFromLocal(address).has_value(), image);
        }
    }
};

QTEST_GUILESS_MAIN(TestLoadImageRequest)
#include "tst_loadimagerequest.moc"
