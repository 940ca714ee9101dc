// Every screen of the tour opened and closed again and again, in both
// languages: the live objects and widgets come back to where they were.
#include "AppModes.h"
#include "AppTestSupport.h"
#include "ScreenTour.h"

#include <QApplication>
#include <QTest>

#include <atomic>
#include <memory>

// Qt's table of tool hooks (QtCore's qhooks_p.h): a callback for every
// object made and every object destroyed.
extern Q_DECL_IMPORT quintptr qtHookData[];

namespace {

enum HookIndex { HookDataSize = 1, QtVersion = 2, AddQObject = 3, RemoveQObject = 4 };
constexpr int Rounds = 20;

std::atomic<qint64> &liveObjects()
{
    static std::atomic<qint64> count{0};
    return count;
}

void objectAdded(QObject *)
{
    ++liveObjects();
}

void objectRemoved(QObject *)
{
    --liveObjects();
}

// Deletions posted by the screens just closed run before counting.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace

class TestTourLeaks : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(qtHookData[QtVersion], quintptr(QT_VERSION));
        QVERIFY(qtHookData[HookDataSize] > RemoveQObject);
        QCOMPARE(qtHookData[AddQObject], quintptr(0));
        qtHookData[AddQObject] = reinterpret_cast<quintptr>(&objectAdded);
        qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&objectRemoved);
        env = std::make_unique<AppTestEnvironment>();
        AppModes::installShell();
    }
    void cleanupTestCase()
    {
        env.reset();
        qtHookData[AddQObject] = 0;
        qtHookData[RemoveQObject] = 0;
    }

    void everyScreenOpenedAndClosedLeavesNothing()
    {
        int screens = 0;
        const auto tour = [&screens] {
            screens = 0;
            const bool completed = ScreenTour::run([&screens](QWidget *, const QString &, const QString &) {
                ++screens;
                return true;
            });
            settle();
            return completed;
        };
        // The first round fills what lives on: caches, fonts, the services' clients.
        QVERIFY(tour());
        QVERIFY(screens > 50);
        const qint64 objects = liveObjects();
        const qsizetype widgets = QApplication::allWidgets().size();
        for (int round = 0; round < Rounds; ++round)
            QVERIFY(tour());
        QCOMPARE(QApplication::allWidgets().size(), widgets);
        QCOMPARE(liveObjects().load(), objects);
    }
};

QTEST_MAIN(TestTourLeaks)
#include "tst_tourleaks.moc"
