// Start-up: from process start to the first painted home tab, as a ratio to
// a minimal Qt Widgets program (bench_startup_window: a 320 x 568 window
// with a label, exiting after its first paint) measured in the same run,
// interleaved, the median of the pairs. Both run offscreen and say
// "painted" when their first frame has been painted and flushed; the time
// is taken when that line arrives.
//
//   bench_startup [pairs]      (at least 11; 15 by default)
//
// The app side is this program again with BENCH_STARTUP_CHILD=app: the
// application's own start-up (as main() runs it), exiting once the home
// tab's first frame has been painted. Every run uses one data folder, made
// by an unmeasured first run: the start measured is an ordinary one, not
// the very first.

#include "AppModes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kDefaultPairs = 15;
constexpr int kMinimumPairs = 11;
constexpr int kChildTimeoutMs = 30000;

// Says "painted" on stdout once the first frame holding the home tab has
// been painted and flushed (the outermost event that painted it has ended),
// then quits.
class FirstFrameApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && receiver->objectName() == u"newsButton"_qs)
            m_homePainted = true;
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (m_depth == 0 && m_homePainted && !m_reported) {
            m_reported = true;
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, this, &QCoreApplication::quit);
        }
        return result;
    }

private:
    int m_depth = 0;
    bool m_homePainted = false;
    bool m_reported = false;
};

int runApp(int argc, char *argv[])
{
    const QString data = qEnvironmentVariable("BENCH_STARTUP_DATA");
    AppModes modes = AppModes::parse({QString::fromLocal8Bit(argv[0]), u"--data-dir"_qs, data});
    modes.prepareEnvironment();
    FirstFrameApplication app(argc, argv);
    QTimer::singleShot(kChildTimeoutMs, &app, [] { QCoreApplication::exit(1); });
    return modes.exec();
}

// Wall time from starting program to its "painted" line; -1 when it failed.
double runOnce(const QString &program, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    double paintedMs = -1;
    while (paintedMs < 0 && process.waitForReadyRead(kChildTimeoutMs)) {
        if (process.readAll().contains("painted"))
            paintedMs = double(timer.nsecsElapsed()) / 1e6;
    }
    if (!process.waitForFinished(kChildTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return -1;
    return paintedMs;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qgetenv("BENCH_STARTUP_CHILD") == "app")
        return runApp(argc, argv);

    QCoreApplication app(argc, argv);
    const int pairs = std::max(kMinimumPairs, argc > 1 ? std::atoi(argv[1]) : kDefaultPairs);
    const QString self = QCoreApplication::applicationFilePath();
    const QString window = QDir(QCoreApplication::applicationDirPath()).filePath(u"bench_startup_window"_qs);
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    const QTemporaryDir data;
    QProcessEnvironment appEnvironment = base;
    appEnvironment.insert(u"BENCH_STARTUP_CHILD"_qs, u"app"_qs);
    appEnvironment.insert(u"BENCH_STARTUP_DATA"_qs, data.path());

    // One unmeasured pair warms the file cache for both and fills the data folder.
    if (runOnce(window, base) < 0 || runOnce(self, appEnvironment) < 0) {
        std::fprintf(stderr, "bench_startup: a child run failed\n");
        return 1;
    }
    QList<double> windowMs;
    QList<double> homeMs;
    for (int i = 0; i < pairs; ++i) {
        // Alternate which runs first, so neither always finds the other's leftovers.
        const bool windowFirst = i % 2 == 0;
        const double first = windowFirst ? runOnce(window, base) : runOnce(self, appEnvironment);
        const double second = windowFirst ? runOnce(self, appEnvironment) : runOnce(window, base);
        if (first < 0 || second < 0) {
            std::fprintf(stderr, "bench_startup: a child run failed\n");
            return 1;
        }
        windowMs << (windowFirst ? first : second);
        homeMs << (windowFirst ? second : first);
    }
    const double windowMedian = median(windowMs);
    const double homeMedian = median(homeMs);
    std::printf("startup_pairs: %d\n", pairs);
    std::printf("startup_minimal_window_ms: %.1f\n", windowMedian);
    std::printf("startup_home_tab_ms: %.1f\n", homeMedian);
    std::printf("startup_home_tab_ratio: %.3f\n", homeMedian / windowMedian);
    return 0;
}
