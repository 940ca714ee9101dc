/*
 * Checks the program's start-up modes. It covers how AppModes::parse turns a command line and the
 * LOYALTY_SCAN_IMAGE variable into settings or an error, and how the built program exits early on
 * --help, --version or a wrong option. It also covers how prepareEnvironment switches to offscreen
 * drawing with a screenshots folder when no display is set, and what runSelfTest and
 * writeScreenshots produce. Each test gets a fresh AppTestEnvironment from init, and cleanup
 * clears the loyalty base URL that the self-test points elsewhere. Tests that change process
 * environment variables put them back before their first check, so a failing check cannot carry
 * them into later tests.
 */
#include "AppModes.h"
#include "AppTestSupport.h"
#include "BuildConfig.h"
#include "ScriptedHttpServer.h"
#include "UserMgr.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QImage>
#include <QTest>

#include <memory>

class TestAppModes : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;

private Q_SLOTS:
    // Built anew for every test function, so each test writes into its own temporary folder,
    // reached through env->dir.
    void init() { env = std::make_unique<AppTestEnvironment>(); }
    void cleanup()
    {
        // The self-test points BuildConfig at a scripted server and then at a dead port; resetting
        // to an empty URL keeps later tests from reaching either.
        BuildConfig::setLoyaltyBaseUrl(QString());
        env.reset();
    }

    // Each row gives argv, the value put into LOYALTY_SCAN_IMAGE, and the seven settings flattened
    // to text in the order commandLine builds them. It also gives a fragment the error must
    // contain; an empty fragment means parsing must succeed.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environmentScan");
        QTest::addColumn<QStringList>("expected"); // config, nmea, data, screenshots, scan, self-test, window size
        QTest::addColumn<QString>("error"); // a part of the error text; empty: understood
        const QString app = u"loyalty"_qs;
        // With no options every text setting stays empty, self-test reads "0" and the window size
        // is invalid, so it flattens to an empty string.
        QTest::newRow("nothing") << QStringList{app} << QString() << QStringList{{}, {}, {}, {}, {}, u"0"_qs, {}}
                                 << QString();
        // Options come both as a separate value and as --name=value, and a path holding a space
        // must come through whole.
        QTest::newRow("everything")
            << QStringList{app, u"--config"_qs, u"a.json"_qs, u"--nmea=b.nmea"_qs, u"--data-dir"_qs, u"/d"_qs,
                           u"--screenshots=/s"_qs, u"--scan-image"_qs, u"/tmp/b c.png"_qs, u"--self-test"_qs,
                           u"--window-size"_qs, u"412x915"_qs}
            << QString()
            << QStringList{u"a.json"_qs, u"b.nmea"_qs, u"/d"_qs, u"/s"_qs, u"/tmp/b c.png"_qs, u"1"_qs, u"412x915"_qs}
            << QString();
        QTest::newRow("scan picture from the environment")
            << QStringList{app} << u"/tmp/env.png"_qs
            << QStringList{{}, {}, {}, {}, u"/tmp/env.png"_qs, u"0"_qs, {}} << QString();
        // When both are given, the --scan-image option is used and the environment value is
        // ignored.
        QTest::newRow("the argument wins over the environment")
            << QStringList{app, u"--scan-image=/tmp/arg.png"_qs} << u"/tmp/env.png"_qs
            << QStringList{{}, {}, {}, {}, u"/tmp/arg.png"_qs, u"0"_qs, {}} << QString();
        // --data-dir with nothing after it is an error that names the option.
        QTest::newRow("folder missing") << QStringList{app, u"--data-dir"_qs} << QString() << QStringList()
                                        << u"data-dir"_qs;
        QTest::newRow("unknown option") << QStringList{app, u"--colour"_qs} << QString() << QStringList()
                                        << u"colour"_qs;
        // A size must have the WIDTHxHEIGHT form; 100x100 has the form but is still refused as too
        // small, while 412x915 in the "everything" row passes.
        QTest::newRow("window size no size") << QStringList{app, u"--window-size=large"_qs} << QString()
                                             << QStringList() << u"window size 'large'"_qs;
        QTest::newRow("window size too small") << QStringList{app, u"--window-size=100x100"_qs} << QString()
                                               << QStringList() << u"window size '100x100'"_qs;
        // A positional argument is refused rather than ignored.
        QTest::newRow("stray argument") << QStringList{app, u"extra"_qs} << QString() << QStringList()
                                        << u"extra"_qs;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environmentScan);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        // Saved first and put back straight after parse, before any check can fail and leave the
        // test early.
        const QByteArray saved = qgetenv("LOYALTY_SCAN_IMAGE");
        // Every row sets the variable, so a value in the runner's own environment cannot reach the
        // rows that expect no scan image.
        qputenv("LOYALTY_SCAN_IMAGE", environmentScan.toLocal8Bit());
        const AppModes modes = AppModes::parse(arguments);
        qputenv("LOYALTY_SCAN_IMAGE", saved);
        // No row asks for help or version, so infoText stays empty whether parsing succeeds or
        // fails.
        QVERIFY(modes.infoText.isEmpty());
        if (!error.isEmpty()) {
            QVERIFY2(modes.error.contains(error), qPrintable(modes.error));
            // Each error row also requires the usage text, not just the message.
            QVERIFY2(modes.error.contains(u"Usage: loyalty"_qs), "the usage follows the error");
            return;
        }
        QCOMPARE(modes.error, QString());
        // Flattening into one list lets a single QCOMPARE show every setting; a 412x915 size
        // becomes the text "412x915", an invalid size the empty string.
        QCOMPARE((QStringList{modes.configFile, modes.nmeaFile, modes.dataDir, modes.screenshotsDir,
                              modes.scanImage, modes.selfTest ? u"1"_qs : u"0"_qs,
                              modes.windowSize.isValid()
                                  ? u"%1x%2"_qs.arg(modes.windowSize.width()).arg(modes.windowSize.height())
                                  : QString()}),
                 expected);
    }

    // The program itself, without a display: --help and --version print and
    // leave at once; a wrong option is an error. Nothing is written anywhere.
    void programExitsBeforeStarting_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed");
        QTest::newRow("--help") << QStringList{u"--help"_qs} << 0 << u"--screenshots <DIR>"_qs;
        QTest::newRow("-h") << QStringList{u"-h"_qs} << 0 << u"--self-test"_qs;
        QTest::newRow("--version") << QStringList{u"--version"_qs} << 0 << u"loyalty 1.0"_qs;
        // A wrong option exits with code 2 and its message goes to standard error, which is the
        // stream read below for a nonzero code.
        QTest::newRow("unknown option") << QStringList{u"--bogus"_qs} << 2 << u"Unknown option 'bogus'"_qs;
    }
    void programExitsBeforeStarting()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        // The built program is found from the LOYALTY_SERVER path: that file's folder, one level
        // up, then src/loyalty; the check fails showing that path if nothing is there.
        const QString program =
            QFileInfo(qEnvironmentVariable("LOYALTY_SERVER")).dir().filePath(u"../src/loyalty"_qs);
        QVERIFY2(QFileInfo::exists(program), qPrintable(program));
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing the display variables runs the program headless, so these options must finish
        // before any window is needed.
        for (const QString &name : {u"DISPLAY"_qs, u"WAYLAND_DISPLAY"_qs, u"QT_QPA_PLATFORM"_qs})
            environment.remove(name);
        // HOME, the data folder and TMPDIR all lie inside one temporary folder, and its emptiness
        // at the end shows nothing was written.
        environment.insert(u"HOME"_qs, home.path());
        environment.insert(u"LOYALTY_DATA_DIR"_qs, home.filePath(u"data"_qs));
        environment.insert(u"TMPDIR"_qs, home.filePath(u"tmp"_qs));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        // A program still running after 30 seconds fails here.
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        const QString output = QString::fromLocal8Bit(exitCode == 0 ? process.readAllStandardOutput()
                                                                    : process.readAllStandardError());
        QVERIFY2(output.contains(printed), qPrintable(output));
        if (exitCode != 0)
            QVERIFY(output.contains(u"Usage: loyalty"_qs));
        // Hidden entries are listed too, so a dot-file or dot-folder created anywhere under HOME
        // also fails the check.
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void withoutDisplayTheTourIsWritten()
    {
        // The values are saved with their null state, so a variable that was unset before is unset
        // again rather than set to empty.
        const QByteArray saved[] = {qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("QT_QPA_PLATFORM")};
        const char *names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        for (const char *name : names)
            qunsetenv(name);
        // parse and prepareEnvironment run while no display variable is set, and QT_QPA_PLATFORM
        // is read before the originals are restored.
        AppModes modes = AppModes::parse({u"loyalty"_qs, u"--data-dir"_qs, env->dir.path()});
        const QString notice = modes.prepareEnvironment();
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        for (int i = 0; i < 3; ++i) {
            if (saved[i].isNull())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved[i]);
        }
        // With no display and no --screenshots option, the folder falls back to "screenshots"
        // inside the data folder, and the returned notice names it.
        const QString folder = QDir(env->dir.path()).filePath(u"screenshots"_qs);
        QCOMPARE(modes.screenshotsDir, folder);
        QVERIFY(notice.contains(folder));
        QCOMPARE(platform, QByteArray("offscreen"));

        // With a display nothing changes.
        AppModes shown = AppModes::parse({u"loyalty"_qs});
        // Needs the runner to have a display or platform setting of its own; the restored
        // variables are what make this true.
        QVERIFY(AppModes::displayAvailable());
        QCOMPARE(shown.prepareEnvironment(), QString());
        QVERIFY(shown.screenshotsDir.isEmpty());
    }

    void selfTestRunsLaunchAndActivation()
    {
        ScriptedHttpServer server;
        // Every request gets this same JSON answer, an iosBuild number and an iosUrl.
        server.setDefaultAnswer(ScriptedAnswer{200, QByteArray("{\"iosBuild\":1,\"iosUrl\":\"http://dl.example/\"}"),
                                               QByteArrayLiteral("application/json"), false});
        BuildConfig::setLoyaltyBaseUrl(server.baseUrl());
        QCOMPARE(AppModes::runSelfTest(), 0);
        // One request, the version check, reaches the base URL set above.
        QCOMPARE(server.count(), 1);
        QVERIFY(server.last().segments().contains(u"checkVersion"_qs));

        // A dead service is no failure of the shell.
        BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:1/"_qs);
        QCOMPARE(AppModes::runSelfTest(), 0);
    }

    void screenshotTour()
    {
        // A member id set before the tour must read the same after it, because the tour goes
        // through the logout screens.
        UserMgr::setMemberId(42);
        const QString dir = QDir(env->dir.path()).filePath(u"shots"_qs);
        // writeScreenshots returns the paths it wrote, named language-screen.png, such as
        // en-1-home.png.
        const QStringList files = AppModes::writeScreenshots(dir);
        // The tour's logout must not reach the real session.
        QCOMPARE(UserMgr::getMemberId(), 42);
        for (const QString &language : {u"en"_qs, u"zh_CN"_qs}) {
            for (const QString &name : {u"1-home"_qs, u"4-order"_qs, u"6-floatview"_qs, u"7-logout-confirm"_qs,
                                       u"8-logout-done"_qs, u"9-store-rows"_qs}) {
                const QString path = QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(language, name));
                QVERIFY2(files.contains(path), qPrintable(path));
            }
        }
        QImage home(QDir(dir).filePath(u"en-1-home.png"_qs));
        QImage menu(QDir(dir).filePath(u"en-6-floatview.png"_qs));
        // The wallet screen is the picture without the member menu in the comparison at the end.
        QImage wallet(QDir(dir).filePath(u"en-5-wallet.png"_qs));
        QVERIFY(!home.isNull());
        // Dividing by the device pixel ratio gives the logical size, so a 2x picture of 640x1136
        // pixels still compares as 320x568.
        QCOMPARE(home.size() / home.devicePixelRatio(), QSize(320, 568));
        // The further screens at their real size, in both languages.
        for (const QSize &screen : {QSize(360, 720), QSize(412, 915)}) {
            // Each further screen size is written into a subfolder named like 360x720.
            const QString folder = QDir(dir).filePath(u"%1x%2"_qs.arg(screen.width()).arg(screen.height()));
            for (const QString &language : {u"en"_qs, u"zh_CN"_qs}) {
                const QImage picture(QDir(folder).filePath(language + u"-1-home.png"_qs));
                QCOMPARE(picture.size() / picture.devicePixelRatio(), screen);
            }
        }
        // The member menu shows above the strip in one picture and not in the other.
        const QPoint inMenu(265 * int(menu.devicePixelRatio()), 470 * int(menu.devicePixelRatio()));
        QVERIFY(menu.pixel(inMenu) != wallet.pixel(inMenu));
    }
};

// Builds a main that runs each private slot in turn, with init before and cleanup after every
// test.
QTEST_MAIN(TestAppModes)
#include "tst_appmodes.moc"
