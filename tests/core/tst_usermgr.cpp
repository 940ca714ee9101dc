/*
 * Checks how UserMgr keeps the member's id, account, flags and last position in an INI preferences
 * file under the AppPaths data folder. init gives each test a new empty temporary folder, so every
 * test starts with nothing stored. One test opens the file directly to pin the exact key names.
 * The others read values back through UserMgr to check the defaults, the move of a clear-text
 * password out of the file, what unremember and logout keep, and that values are still found after
 * the data folder is pointed away and back.
 */
#include "AppPaths.h"
#include "UserMgr.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestUserMgr : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, and by default that removes
        // its folder, so no preferences carry over from the last test.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Every UserMgr call in the test then reads and writes under this folder.
        AppPaths::setDataDir(m_dir->path());
    }

    // The defaults for an empty store are zero ids, an empty out id, no account or password, a 0.0
    // position and both flags off.
    void nothingStored()
    {
        QCOMPARE(UserMgr::getMemberId(), 0);
        QCOMPARE(UserMgr::getOutMemberId(), QString());
        QCOMPARE(UserMgr::getAccount(), std::nullopt);
        QCOMPARE(UserMgr::getClearTextPassword(), std::nullopt);
        QCOMPARE(UserMgr::getCurLat(), 0.0);
        QCOMPARE(UserMgr::getCurLon(), 0.0);
        QVERIFY(!UserMgr::getAutoLogin());
        QVERIFY(!UserMgr::getRememberMe());
    }

    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so this row fails if the
    // id passes through floating point. The text row checks that "123" is parsed to 123, and the
    // zero row is how a logout is stored.
    void memberIdAsTextOrNumber_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("text") << QVariant(u"123"_qs) << qint64(123);
        QTest::newRow("number") << QVariant(qint64(9007199254740993LL)) << qint64(9007199254740993LL);
        QTest::newRow("logout") << QVariant(0) << qint64(0);
    }
    void memberIdAsTextOrNumber()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, expected);
        UserMgr::setMemberId(stored);
        QCOMPARE(UserMgr::getMemberId(), expected);
    }

    // Calls each setter once and then reads the raw key names, so renaming any key fails this test
    // even when UserMgr still reads its own values back.
    void keysAreTheFileFormat()
    {
        UserMgr::setMemberId(5);
        UserMgr::setOutMemberId(u"out-5"_qs);
        UserMgr::rememberAccount(u"amy"_qs);
        UserMgr::setAutoLoginStatus(true);
        UserMgr::setRememberMeStatus(true);
        UserMgr::saveCurLocation(116.4, 39.9);
        UserMgr::setPasswordNotKeptTold();
        // A separate QSettings on the same path in INI format sees only what was written to disk.
        const QSettings file(AppPaths::preferencesFile(), QSettings::IniFormat);
        // No password: it lives in the system's secret store.
        const QStringList expected{u"current_latitude"_qs, u"current_longitude"_qs, u"out_user_id"_qs,
                                   u"password_not_kept_told"_qs, u"user_account"_qs, u"user_autologin"_qs,
                                   u"user_id"_qs, u"user_remember_me"_qs};
        // Exactly eight keys are expected, so an extra key, such as a stored password, fails the
        // test as surely as a missing one.
        QCOMPARE(file.allKeys(), expected);
    }

    // What older builds wrote: the password in clear, read once to move it out.
    void clearTextPasswordOfOlderBuilds()
    {
        // A temporary QSettings writes the key the way older files held it; its destructor flushes
        // the value to the file before UserMgr reads it.
        QSettings(AppPaths::preferencesFile(), QSettings::IniFormat).setValue(u"user_password"_qs, u"pw"_qs);
        QCOMPARE(UserMgr::getClearTextPassword(), std::optional<QString>(u"pw"_qs));
        UserMgr::dropClearTextPassword();
        QCOMPARE(UserMgr::getClearTextPassword(), std::nullopt);
        // The password is written again so that unremember on its own is shown to remove it too.
        QSettings(AppPaths::preferencesFile(), QSettings::IniFormat).setValue(u"user_password"_qs, u"pw"_qs);
        UserMgr::unremember();
        QCOMPARE(UserMgr::getClearTextPassword(), std::nullopt);
    }

    // A position is kept only when both values are positive in the tested rows. For example, a
    // longitude of -0.1, a latitude of -33.9 or a longitude of 0.0 each make both values read back
    // as 0.0.
    void savePosition_data()
    {
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("storedLon");
        QTest::addColumn<double>("storedLat");
        QTest::newRow("east and north") << 116.4 << 39.9 << 116.4 << 39.9;
        QTest::newRow("west of Greenwich") << -0.1 << 51.5 << 0.0 << 0.0;
        QTest::newRow("south") << 151.2 << -33.9 << 0.0 << 0.0;
        QTest::newRow("zero") << 0.0 << 39.9 << 0.0 << 0.0;
    }
    void savePosition()
    {
        QFETCH(double, lon);
        QFETCH(double, lat);
        QFETCH(double, storedLon);
        QFETCH(double, storedLat);
        UserMgr::saveCurLocation(lon, lat);
        QCOMPARE(UserMgr::getCurLon(), storedLon);
        QCOMPARE(UserMgr::getCurLat(), storedLat);
    }

    // unremember clears the id, the account and remember-me but leaves the position; only
    // clearCurLocation resets that.
    void unrememberKeepsPosition()
    {
        UserMgr::setMemberId(5);
        UserMgr::rememberAccount(u"amy"_qs);
        UserMgr::setRememberMeStatus(true);
        UserMgr::saveCurLocation(116.4, 39.9);
        UserMgr::unremember();
        QCOMPARE(UserMgr::getMemberId(), 0);
        QCOMPARE(UserMgr::getAccount(), std::nullopt);
        QVERIFY(!UserMgr::getRememberMe());
        QCOMPARE(UserMgr::getCurLat(), 39.9);
        UserMgr::clearCurLocation();
        QCOMPARE(UserMgr::getCurLat(), 0.0);
    }

    // A logout that writes id 0 and an empty out id must not drop the remembered account.
    void logoutWithRememberMeKeepsAccount()
    {
        UserMgr::setMemberId(5);
        UserMgr::rememberAccount(u"amy"_qs);
        UserMgr::setMemberId(0);
        UserMgr::setOutMemberId(QString());
        QCOMPARE(UserMgr::getMemberId(), 0);
        QCOMPARE(UserMgr::getAccount(), std::optional<QString>(u"amy"_qs));
    }

    void survivesReopening()
    {
        UserMgr::rememberAccount(u"amy"_qs);
        const QString file = AppPaths::preferencesFile();
        // Pointing the data folder away and back makes the account come back from the file on
        // disk, and the file path must be the same as before.
        AppPaths::setDataDir(QString());
        AppPaths::setDataDir(m_dir->path());
        QCOMPARE(AppPaths::preferencesFile(), file);
        QCOMPARE(UserMgr::getAccount(), std::optional<QString>(u"amy"_qs));
    }

private:
    // Owned by the test and replaced in init for each test function.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The tests need no widgets, so they run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestUserMgr)
#include "tst_usermgr.moc"
