/*
 * Turns the command line into one of three runs and carries it out: the interactive shell, an
 * offscreen self-test, or a screenshot tour written as PNG files. The calls go in order: parse,
 * then prepareEnvironment before the QApplication is built so that the offscreen platform can
 * still be chosen, then exec once the application exists. exec applies the data folder and the
 * edition configuration first, because every later step reads files and settings, and then
 * branches to writeScreenshots, runSelfTest or the normal launch.
 */
#include "AppModes.h"

#include "AppDelegate.h"
#include "AppPaths.h"
#include "Application.h"
#include "CameraFeed.h"
#include "CustomNavigationBar.h"
#include "EditionConfig.h"
#include "QRScannerView.h"
#include "LocationService.h"
#include "PhoneButton.h"
#include "PhoneWindow.h"
#include "ScaledHost.h"
#include "ScreenTools.h"
#include "ScreenTour.h"
#include "Strings.h"
#include "StyledViews.h"
#include "TabBarController.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <memory>

namespace {

// Long enough for the version check to come back from a slow service.
constexpr int SelfTestTimeoutMs = 15000;

// The tour's further screens besides the design's own 320 x 568, each in a
// folder named by its size.
const QList<QSize> TourScreens{QSize(360, 720), QSize(412, 915)};

// "412x915" in logical pixels; an invalid size when the text is no size or
// an unreasonable one.
QSize sizeFrom(const QString &text)
{
    // Three or four digits on each side of a lowercase x and nothing else: "412x915" gives 412 x
    // 915, while "412X915" fails the pattern, and "100x200" matches but falls under the 240 x 320
    // floor, so both come back as an invalid QSize.
    static const QRegularExpression form(u"^(\\d{3,4})x(\\d{3,4})$"_qs);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    return size.width() >= 240 && size.height() >= 320 && size.width() <= 4096 && size.height() <= 4096 ? size
                                                                                                    : QSize();
}

// The explicit data folder wins, then LOYALTY_DATA_DIR, each with a "screenshots" subfolder; only
// when both are empty does the tour go to the system's temporary directory.
QString tourDirFor(const QString &dataDir)
{
    QString base = dataDir;
    if (base.isEmpty())
        base = qEnvironmentVariable("LOYALTY_DATA_DIR");
    if (base.isEmpty())
        return QDir(QDir::tempPath()).filePath(u"loyalty-screenshots"_qs);
    return QDir(base).filePath(u"screenshots"_qs);
}

} // namespace

void AppModes::installShell()
{
    StyledViews::registerLayoutClasses();
    ScreenTools::installMessageHandler();
    CustomNavigationBar::install();
}

namespace {

struct Options
{
    QCommandLineOption config{u"config"_qs,
                              u"Merges the edition configuration in FILE (a JSON object) over the built-in one."_qs,
                              u"FILE"_qs};
    QCommandLineOption nmea{u"nmea"_qs, u"Replays the positions recorded in FILE (NMEA sentences)."_qs,
                            u"FILE"_qs};
    QCommandLineOption dataDir{u"data-dir"_qs,
                               u"Keeps the database, the image cache and the preferences in DIR "
                               "(default: LOYALTY_DATA_DIR or the user's data folder)."_qs,
                               u"DIR"_qs};
    QCommandLineOption scanImage{u"scan-image"_qs,
                                 u"The QR scanner reads the picture at PATH instead of the camera "
                                 "(default: LOYALTY_SCAN_IMAGE)."_qs,
                                 u"PATH"_qs};
    QCommandLineOption screenshots{u"screenshots"_qs,
                                   u"Renders every screen in both languages to DIR and exits."_qs, u"DIR"_qs};
    QCommandLineOption windowSize{u"window-size"_qs,
                                  u"Opens the window SIZE logical pixels large (e.g. 412x915, a phone's "
                                  "screen); the design scales to its width (default: 320x568)."_qs,
                                  u"SIZE"_qs};
    QCommandLineOption selfTest{u"self-test"_qs,
                                u"Launches and activates the app offscreen, exits 0 when it stands."_qs};
    QCommandLineOption help{QStringList{u"h"_qs, u"help"_qs}, u"Prints this help and exits."_qs};
    QCommandLineOption version{QStringList{u"v"_qs, u"version"_qs}, u"Prints the version and exits."_qs};

    void addTo(QCommandLineParser &parser) const
    {
        parser.setApplicationDescription(
            u"The merchant group's loyalty app: stores, point cards, coupons and the wallet. Without a "
            "display (DISPLAY and WAYLAND_DISPLAY unset) it writes the screenshot tour instead."_qs);
        // A single dash before a word reads as that long option, so "-config FILE" works like
        // "--config FILE"; "-h" and "-v" still match because they are registered as names too.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({config, nmea, dataDir, scanImage, screenshots, windowSize, selfTest, help, version});
    }
};

} // namespace

QString AppModes::usage()
{
    QCommandLineParser parser;
    Options().addTo(parser);
    // The first line names the program as it is installed, not as started.
    QString text = parser.helpText();
    const qsizetype lineEnd = text.indexOf(u'\n');
    return u"Usage: loyalty [options]"_qs + text.mid(lineEnd);
}

// The checks stop at the first hit, in this order: a parse error or a stray positional argument
// sets error, then --help and --version set infoText, and only then are the values read. So
// "--help --window-size 1x1" prints the help, and every early return leaves the later fields at
// their defaults.
AppModes AppModes::parse(const QStringList &arguments)
{
    AppModes modes;
    QCommandLineParser parser;
    const Options options;
    options.addTo(parser);
    if (!parser.parse(arguments)) {
        modes.error = parser.errorText() + u"\n\n"_qs + usage();
        return modes;
    }
    if (!parser.positionalArguments().isEmpty()) {
        modes.error = u"Unexpected argument '%1'."_qs.arg(parser.positionalArguments().constFirst())
            + u"\n\n"_qs + usage();
        return modes;
    }
    if (parser.isSet(options.help)) {
        modes.infoText = usage();
        return modes;
    }
    if (parser.isSet(options.version)) {
        // Read before any --config file is applied, since parse only records that path and exec
        // loads it.
        modes.infoText = u"loyalty %1"_qs.arg(EditionConfig::text(u"CFBundleVersion"_qs));
        return modes;
    }
    modes.configFile = parser.value(options.config);
    modes.nmeaFile = parser.value(options.nmea);
    modes.dataDir = parser.value(options.dataDir);
    modes.screenshotsDir = parser.value(options.screenshots);
    modes.selfTest = parser.isSet(options.selfTest);
    // Only a given size is checked; without the option it stays invalid, and exec then leaves the
    // window at its default size.
    if (parser.isSet(options.windowSize)) {
        modes.windowSize = sizeFrom(parser.value(options.windowSize));
        if (!modes.windowSize.isValid()) {
            modes.error = u"The window size '%1' is no WIDTHxHEIGHT between 240x320 and 4096x4096."_qs.arg(
                              parser.value(options.windowSize))
                + u"\n\n"_qs + usage();
            return modes;
        }
    }
    modes.scanImage = parser.isSet(options.scanImage) ? parser.value(options.scanImage)
                                                      : qEnvironmentVariable("LOYALTY_SCAN_IMAGE");
    return modes;
}

bool AppModes::displayAvailable()
{
    // Because prepareEnvironment may set QT_QPA_PLATFORM to offscreen, this answers true after
    // that call.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QString AppModes::prepareEnvironment()
{
    QString notice;
    if (screenshotsDir.isEmpty() && !selfTest && !displayAvailable()) {
        m_tourInstead = true;
        screenshotsDir = tourDirFor(dataDir);
        notice = QStringLiteral("No display (DISPLAY and WAYLAND_DISPLAY are unset): writing the screenshot "
                                "tour to %1 instead.")
                     .arg(screenshotsDir);
    }
    // Both non-interactive modes render with no window system. This must run before the
    // QApplication is made, since Qt picks its platform plugin when the application object is
    // constructed, and it leaves a platform the user chose untouched.
    if ((!screenshotsDir.isEmpty() || selfTest) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return notice;
}

int AppModes::exec()
{
    QTextStream err(stderr);
    // The data folder goes to AppPaths before the configuration or anything else touches files, so
    // the database, caches and settings land in it. Each setup failure here ends the run with 2.
    if (!dataDir.isEmpty()) {
        if (!QDir().mkpath(dataDir)) {
            err << "cannot use the data folder " << dataDir << '\n';
            return 2;
        }
        AppPaths::setDataDir(dataDir);
    }
    if (!configFile.isEmpty() && !EditionConfig::loadFile(configFile)) {
        err << "cannot read the configuration " << configFile << '\n';
        return 2;
    }
    // The desktop entry and the installed icons are named by the bundle id.
    const QString appId = EditionConfig::text(u"CFBundleIdentifier"_qs);
    QGuiApplication::setDesktopFileName(appId);
    QApplication::setWindowIcon(QIcon::fromTheme(appId));
    installShell();
    QRScannerView::setScanImagePath(scanImage);

    // Exit 1 when writeScreenshots answers nothing, which covers both a folder that cannot be made
    // and a tour that did not complete.
    if (!screenshotsDir.isEmpty()) {
        const QStringList files = writeScreenshots(screenshotsDir);
        if (files.isEmpty()) {
            err << "no screenshots written to " << screenshotsDir << '\n';
            return 1;
        }
        QTextStream(stdout) << files.size() << " screenshots in " << QDir(screenshotsDir).absolutePath() << '\n';
        return 0;
    }
    if (selfTest)
        return runSelfTest();

    Strings::install();
    AppDelegate delegate;
    // The recorded positions replace the system's location source. When the file cannot be read,
    // the LocationService is deleted here and the run ends with 2; otherwise the delegate receives
    // it.
    if (!nmeaFile.isEmpty()) {
        auto *location = new LocationService;
        QGeoPositionInfoSource *source = LocationService::nmeaFileSource(nmeaFile, location);
        if (!source) {
            err << "cannot read the positions " << nmeaFile << '\n';
            delete location;
            return 2;
        }
        location->setSource(source);
        delegate.setLocationManager(location);
    }
    delegate.connectApplicationEvents();
    ApplicationEvents::instance().launch();
    // Goes before the delegate, taking the window with it.
    std::unique_ptr<ScaledHost> host;
    if (PhoneWindow *window = delegate.window()) {
        host = std::make_unique<ScaledHost>(window);
        if (windowSize.isValid())
            host->resize(windowSize);
        host->show();
        host->activateWindow();
    }
    return QApplication::exec();
}

// Checks the shell's shape after a real launch: five tabs, strip buttons tagged 0 to 4, float view
// buttons tagged 1 to 3, the default tab selected, the float view hidden and a loadable camera
// plugin. Faults are collected so that one run reports all of them; only a failed launch returns 1
// at once.
int AppModes::runSelfTest()
{
    QTextStream out(stdout);
    Strings::install();
    AppDelegate delegate;
    bool answered = false;
    QEventLoop loop;
    // Connected before the launch, so an answer that comes during didFinishLaunchingWithOptions is
    // still caught and the wait below is skipped. A failed check is printed but never counted as a
    // fault.
    QObject::connect(&delegate, &AppDelegate::versionCheckFinished, &loop, [&](bool ok, bool prompted) {
        answered = true;
        out << "version check: " << (ok ? "answered" : "failed") << (prompted ? ", update offered" : "") << '\n';
        loop.quit();
    });
    if (!delegate.didFinishLaunchingWithOptions()) {
        out << "self-test: launch failed\n";
        return 1;
    }
    delegate.window()->show();
    delegate.applicationDidBecomeActive();

    QStringList faults;
    TabBarController *tabs = delegate.tabBarController();
    if (!tabs || tabs->viewControllers().size() != 5)
        faults << u"the five tabs are missing"_qs;
    for (int tag = 0; tag <= 4; ++tag) {
        if (!delegate.stripButton(tag))
            faults << QStringLiteral("no strip button %1").arg(tag);
    }
    for (int tag = 1; tag <= 3; ++tag) {
        if (!delegate.floatButton(tag))
            faults << QStringLiteral("no float view button %1").arg(tag);
    }
    // When tabs is null this comparison is skipped, because the missing tabs are already listed.
    const int defaultTab = EditionConfig::value(u"DEFAULT_TAB"_qs).toInt();
    if (tabs && tabs->selectedIndex() != defaultTab)
        faults << QStringLiteral("tab %1 selected instead of %2").arg(tabs->selectedIndex()).arg(defaultTab);
    if (delegate.floatView() && delegate.floatView()->isVisible())
        faults << u"the float view shows at start"_qs;
    // Loaded only at the first scan: an installation that lost it would not
    // show until then.
    if (!CameraFeeds::factory())
        faults << u"the camera plugin cannot be loaded"_qs;

    // Whichever comes first, the answer or the timer parented to the loop, quits the same loop, so
    // the wait is at most SelfTestTimeoutMs.
    if (!answered) {
        QTimer::singleShot(SelfTestTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!answered)
        out << "version check: no answer in time\n";
    for (const QString &fault : faults)
        out << "self-test: " << fault << '\n';
    out << (faults.isEmpty() ? "self-test passed" : "self-test failed") << '\n';
    return faults.isEmpty() ? 0 : 1;
}

QStringList AppModes::writeScreenshots(const QString &dir)
{
    QStringList written;
    if (!QDir().mkpath(dir))
        return written;
    installShell();
    // The design's own size in dir, the others at their real size in folders of their own.
    QList<QSize> screens{QSize()};
    screens << TourScreens;
    const bool completed = ScreenTour::run(
        [&](QWidget *window, const QString &language, const QString &name) {
            QString folder = dir;
            // A window inside a ScaledHost takes its folder from the host's size, so a 412 x 915
            // host writes dir/412x915/<language>-<name>.png; a window with no host writes straight
            // into dir.
            if (const ScaledHost *host = ScaledHost::of(window))
                folder = QDir(dir).filePath(u"%1x%2"_qs.arg(host->width()).arg(host->height()));
            const QString path = QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(language, name));
            if (!QDir().mkpath(folder) || !ScaledHost::shownWidget(window)->grab().save(path, "PNG"))
                return false;
            written << path;
            return true;
        },
        {}, screens);
    // A tour that did not complete answers an empty list even when some files were already saved,
    // so exec reports no screenshots.
    return completed ? written : QStringList();
}
