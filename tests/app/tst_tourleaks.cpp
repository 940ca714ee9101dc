// Every screen of the tour opened and closed again and again, in both
// languages, over the reference services: the live objects and widgets come
// back to where they were.
#include "AppModes.h"
#include "AppTestSupport.h"
#include "ScreenTour.h"
#include "ServiceFixture.h"

#include <QApplication>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QTest>

#include <memory>

// Qt's table of tool hooks (QtCore's qhooks_p.h): a callback for every
// object made and every object destroyed.
extern Q_DECL_IMPORT quintptr qtHookData[];

namespace {

enum HookIndex { HookDataSize = 1, QtVersion = 2, AddQObject = 3, RemoveQObject = 4 };
constexpr int Rounds = 20;

// The objects made since counting began; worker threads make some too.
struct Census
{
    QMutex lock;
    QSet<QObject *> live;
};

Census &census()
{
    static Census c;
    return c;
}

// Qt's gesture manager keeps the gestures of destroyed scroll areas to
// delete them later on its own; they are not the app's to free.
bool counted(const QObject *object)
{
    return !object->inherits("QGesture");
}

void objectAdded(QObject *object)
{
    QMutexLocker locker(&census().lock);
    census().live.insert(object);
}

void objectRemoved(QObject *object)
{
    QMutexLocker locker(&census().lock);
    census().live.remove(object);
}

QSet<QObject *> liveObjects()
{
    QMutexLocker locker(&census().lock);
    QSet<QObject *> live;
    for (QObject *object : std::as_const(census().live)) {
        if (counted(object))
            live.insert(object);
    }
    return live;
}

// What the objects made since `before` are, for the failure message.
QString describeNew(const QSet<QObject *> &before)
{
    QMap<QString, int> kinds;
    for (QObject *object : liveObjects()) {
        if (before.contains(object))
            continue;
        QString kind = QString::fromLatin1(object->metaObject()->className());
        if (!object->objectName().isEmpty())
            kind += u" \"%1\""_qs.arg(object->objectName());
        if (const QObject *parent = object->parent())
            kind += u" in %1"_qs.arg(QString::fromLatin1(parent->metaObject()->className()));
        if (object->thread() != qApp->thread())
            kind += u" (worker thread)"_qs;
        ++kinds[kind];
    }
    QStringList lines;
    for (auto it = kinds.constBegin(); it != kinds.constEnd(); ++it)
        lines << u"%1 x%2"_qs.arg(it.key()).arg(it.value());
    return lines.join(u", "_qs);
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

    ServiceFixture services;
    std::unique_ptr<AppTestEnvironment> env;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(qtHookData[QtVersion], quintptr(QT_VERSION));
        QVERIFY(qtHookData[HookDataSize] > RemoveQObject);
        QCOMPARE(qtHookData[AddQObject], quintptr(0));
        qtHookData[AddQObject] = reinterpret_cast<quintptr>(&objectAdded);
        qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&objectRemoved);
        QVERIFY2(services.start(), qPrintable(services.error()));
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
        const ScreenTour::Services reference{u"http://127.0.0.1:%1/"_qs.arg(services.loyaltyPort()),
                                             u"http://127.0.0.1:%1/"_qs.arg(services.cataloguePort())};
        const auto tour = [&screens, &reference] {
            screens = 0;
            const bool completed = ScreenTour::run(
                [&screens](QWidget *, const QString &, const QString &) {
                    ++screens;
                    return true;
                },
                reference);
            settle();
            return completed;
        };
        // The first round fills what lives on: caches, fonts, the services' clients.
        QVERIFY(tour());
        QVERIFY(screens > 50);
        const QSet<QObject *> objects = liveObjects();
        const qsizetype widgets = QApplication::allWidgets().size();
        for (int round = 0; round < Rounds; ++round)
            QVERIFY(tour());
        QCOMPARE(QApplication::allWidgets().size(), widgets);
        // Objects a worker thread deleted later go only when that thread ends
        // (a pool thread after 30 s idle), so some of the first round's may
        // be gone too; a leak stays for good.
        const auto settled = [&objects] {
            const QSet<QObject *> live = liveObjects();
            return live.size() <= objects.size() && QSet<QObject *>(live).subtract(objects).isEmpty();
        };
        if (!settled())
            qInfo("still settling: %s", qPrintable(describeNew(objects)));
        QTRY_VERIFY2_WITH_TIMEOUT(settled(), qPrintable(describeNew(objects)), 45000);
    }
};

QTEST_MAIN(TestTourLeaks)
#include "tst_tourleaks.moc"
