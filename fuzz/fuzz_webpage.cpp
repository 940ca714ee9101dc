// The web view's page guard and layout on any page: the page is refused or
// built and laid out, and either way within 100 ms of the thread's own time
// (what other processes take of the machine does not count).
#include "PageDocument.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr qint64 LimitMs = 100;
constexpr int PageWidth = 300;
const QUrl PageUrl(QStringLiteral("http://127.0.0.1/news/1.html"));

qint64 threadTimeMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    // The font database loads with the first page, not the one measured.
    PageDocument::build(QStringLiteral("<p>warm</p>"), false, PageUrl, PageWidth);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString page = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qint64 start = threadTimeMs();
    std::shared_ptr<PageDocument> document = PageDocument::build(page, false, PageUrl, PageWidth);
    const qint64 elapsed = threadTimeMs() - start;
    document.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (elapsed > LimitMs) {
        std::fprintf(stderr, "fuzz_webpage: the page took %lld ms (limit %lld ms)\n", static_cast<long long>(elapsed),
                     static_cast<long long>(LimitMs));
        std::abort();
    }
    return 0;
}
