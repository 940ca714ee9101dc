// loyalty-server's default demo folder and tile file: the installed copies
// beside an installed executable (<prefix>/bin -> <prefix>/share/loyalty-server),
// the build's own otherwise.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestServerPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsFollowTheInstalledLayout_data()
    {
        QTest::addColumn<bool>("withDemo");
        QTest::addColumn<bool>("withTiles");
        QTest::newRow("nothing installed") << false << false;
        QTest::newRow("demo folder only") << true << false;
        QTest::newRow("tiles only") << false << true;
        QTest::newRow("both installed") << true << true;
    }

    void defaultsFollowTheInstalledLayout()
    {
        QFETCH(bool, withDemo);
        QFETCH(bool, withTiles);
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QDir root(prefix.path());
        QVERIFY(root.mkpath(QStringLiteral("bin")));
        const QString server = root.filePath(QStringLiteral("bin/loyalty-server"));
        QVERIFY(QFile::copy(qEnvironmentVariable("LOYALTY_SERVER"), server));
        const QString share = root.filePath(QStringLiteral("share/loyalty-server"));
        const QString demo = share + QStringLiteral("/demo");
        const QString tiles = share + QStringLiteral("/demo-tiles.mbtiles");
        QVERIFY(root.mkpath(share));
        if (withDemo)
            QVERIFY(root.mkpath(demo));
        if (withTiles) {
            QFile file(tiles);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        QProcess process;
        process.start(server, {QStringLiteral("--help")});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        const QString help = QString::fromUtf8(process.readAllStandardOutput());
        QCOMPARE(help.contains(QStringLiteral("(default %1)").arg(demo)), withDemo);
        QCOMPARE(help.contains(QStringLiteral("(default %1)").arg(tiles)), withTiles);
        // Without the installed copies the build's own stay the defaults.
        QCOMPARE(help.contains(QStringLiteral("/server/demo)")), !withDemo);
        QCOMPARE(help.contains(QStringLiteral("/server/demo-tiles.mbtiles)")), !withTiles);
    }
};

QTEST_GUILESS_MAIN(TestServerPaths)
#include "tst_serverpaths.moc"
