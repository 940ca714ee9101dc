// The microblog client's pieces that need no service: PKCE and the token
// file between runs.
#include "AppPaths.h"
#include "MicroblogTokenStore.h"
#include "Pkce.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Points the app's data directory at one temporary directory for every test, so the token file is
// written there; the directory lives as long as the test object.
class TestMicroblogClient : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void init() { AppPaths::setDataDir(dir.path()); }
    void cleanup()
    {
        // Runs while the data directory still points at the temporary one, so the file the test
        // wrote is the one removed and no test sees the previous one's file.
        MicroblogTokenStore::clear();
        AppPaths::setDataDir(QString());
    }

    // RFC 7636, appendix B.
    void challengeOfTheRfcExample()
    {
        QCOMPARE(Pkce::challengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
                 QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void verifiersAreFreshAndUrlSafe()
    {
        const QByteArray first = Pkce::newVerifier();
        const QByteArray second = Pkce::newVerifier();
        // A verifier is 43 characters from the URL-safe set with no padding, and two calls in a
        // row differ.
        QCOMPARE(first.size(), 43);
        QVERIFY(QRegularExpression(u"^[A-Za-z0-9_-]{43}$"_qs).match(QString::fromLatin1(first)).hasMatch());
        QVERIFY(first != second);
    }

    void tokenKeptOwnerOnly()
    {
        // A fixed millisecond instant in UTC, so the expiry read back must compare equal exactly.
        const QDateTime expires = QDateTime::fromMSecsSinceEpoch(1900000000000LL, Qt::UTC);
        QVERIFY(MicroblogTokenStore::save({u"access-1"_qs, u"refresh-1"_qs, expires}));
        const QFileDevice::Permissions permissions = QFile::permissions(MicroblogTokenStore::filePath());
        // 0x7777 keeps every read, write and execute bit of owner, user, group and other; only the
        // owner and current-user read and write bits may remain.
        QCOMPARE(permissions & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                           | QFileDevice::WriteUser);
        const std::optional<MicroblogToken> read = MicroblogTokenStore::load();
        QVERIFY(read);
        QCOMPARE(read->accessToken, u"access-1"_qs);
        QCOMPARE(read->refreshToken, u"refresh-1"_qs);
        QCOMPARE(read->expiresAt, expires);
    }

    void badFilesRefusedAndRemoved_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("othersMayRead");
        // A well-formed token file; only the row that lets group and others read it is refused,
        // for its permissions alone.
        const QByteArray good = R"({"accessToken":"a","refreshToken":"r","expiresAt":1900000000000})";
        QTest::newRow("readable by others") << good << true;
        QTest::newRow("not JSON") << QByteArray("\x01\x02garbage") << false;
        QTest::newRow("no access token") << QByteArray(R"({"refreshToken":"r"})") << false;
        QTest::newRow("access token a number") << QByteArray(R"({"accessToken":5})") << false;
        QTest::newRow("expiry a text") << QByteArray(R"({"accessToken":"a","expiresAt":"soon"})") << false;
        QTest::newRow("oversized") << QByteArray(R"({"accessToken":")") + QByteArray(20000, 'a') + "\"}" << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void badFilesRefusedAndRemoved()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, othersMayRead);
        QFile file(MicroblogTokenStore::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        // Owner-only unless the row asks for group and other read, so every other row is refused
        // for its contents.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (othersMayRead)
            permissions |= QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(file.setPermissions(permissions));
        QVERIFY(!MicroblogTokenStore::load());
        // A refused file is deleted, not left in place.
        QVERIFY(!QFile::exists(MicroblogTokenStore::filePath()));
        // The next login replaces it.
        QVERIFY(MicroblogTokenStore::save({u"fresh"_qs, {}, {}}));
        // The saved token reads back with an empty refresh token and a default expiry.
        QCOMPARE(MicroblogTokenStore::load()->accessToken, u"fresh"_qs);
    }
};

QTEST_MAIN(TestMicroblogClient)
#include "tst_microblogclient.moc"
