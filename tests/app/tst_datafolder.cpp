#include "AppModes.h"
#include "AppPaths.h"
#include "AppTestSupport.h"
#include "ImageChooser.h"
#include "PhoneWindow.h"
#include "ScreenTour.h"
#include "UserMgr.h"

#include <QApplication>
#include <QDirIterator>
#include <QSettings>
#include <QTest>

// With a data folder given, the application writes nothing outside it: not
// its session, not Qt's own settings, not the media framework's cache.
class TestDataFolder : public QObject
{
    Q_OBJECT

public:
    explicit TestDataFolder(const QString &home) : m_home(home) {}

private:
    QString m_home;

    static QStringList filesUnder(const QString &dir)
    {
        QStringList files;
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

private Q_SLOTS:
    void nothingIsWrittenOutsideTheDataFolder()
    {
        AppTestEnvironment env;
        AppModes::installShell();
        UserMgr::setMemberId(7);
        // Every screen, the scanning view and its picture chooser among them.
        QVERIFY(ScreenTour::run([](QWidget *, const QString &, const QString &) { return true; }));
        {
            PhoneWindow window;
            window.show();
            auto *chooser = new ImageChooser(&window);
            chooser->show();
            chooser->setDirectory(env.dir.path());
            chooser->reject();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(filesUnder(m_home), QStringList());
        QCOMPARE(UserMgr::getMemberId(), 7);
        QCOMPARE(QSettings(AppPaths::settingsFile(), QSettings::IniFormat).value(u"imageChooser/lastFolder"_qs),
                 QVariant(env.dir.path()));
        QVERIFY(AppPaths::settingsFile().startsWith(env.dir.path()));
    }
};

int main(int argc, char **argv)
{
    // A home of its own, set before anything asks where the user's folders are.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "GST_REGISTRY"})
        qunsetenv(name);
    QApplication app(argc, argv);
    TestDataFolder test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datafolder.moc"
