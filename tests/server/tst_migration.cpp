// The schema's numbered steps, and the copy of an SQLite data folder into
// PostgreSQL (loyalty-server --migrate-from): every row arrives, numbering
// goes on after the copied rows, and a database that holds data already is
// refused.
#include "ServiceFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

// Company key from the fixture; it fills the company segment of every loyalty path below.
const QString K = ServiceFixture::companyKey();

// Builds a loyalty path as the method, the middle segments, then the pass key current at the call,
// joined by slashes. For example, path("syncPointCards", {"7", K}) gives
// "syncPointCards/7/<K>/<pass key>". Build it just before sending, since the pass key is read when
// the path is made.
QString path(const QString &method, const QStringList &middle)
{
    return (QStringList{method} + middle + QStringList{ServiceFixture::passKeyNow()}).join(QLatin1Char('/'));
}

// Outcome of one migration run, as the test reads it from the child process.
struct Run
{
    // Stays -1 unless the process ended normally within the wait, so a crash or a hang fails any
    // comparison with 0 or 1.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the server binary named by the LOYALTY_SERVER environment variable with --migrate-from and
// --database, and waits up to 120 s. Both output streams are read even when the wait ran out, so a
// failed check can still print what the process said.
Run migrate(const QString &dataDir, const QString &address)
{
    QProcess server;
    server.start(qEnvironmentVariable("LOYALTY_SERVER"),
                 {QStringLiteral("--migrate-from"), dataDir, QStringLiteral("--database"), address});
    Run run;
    // A crash or a time-out skips this line and leaves exitCode at -1.
    if (server.waitForFinished(120000) && server.exitStatus() == QProcess::NormalExit)
        run.exitCode = server.exitCode();
    run.out = QString::fromUtf8(server.readAllStandardOutput());
    run.err = QString::fromUtf8(server.readAllStandardError());
    return run;
}

// A minimal point card whose ids are text, as the phone sends them. memberId ties it to the
// migrated member, so the copied card can be found by that member afterwards.
QJsonObject card(const QString &key, qint64 memberId)
{
    return {{QStringLiteral("cardKey"), key},
            {QStringLiteral("name"), QStringLiteral("Noodle stamp card")},
            {QStringLiteral("memberId"), QString::number(memberId)},
            {QStringLiteral("eventId"), QStringLiteral("1")},
            {QStringLiteral("merchantId"), QStringLiteral("1001")},
            {QStringLiteral("lastUpdatedTime"), QStringLiteral("1000")},
            {QStringLiteral("totalPoints"), QStringLiteral("10")}};
}

} // namespace

class TestMigration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Skips every test in the suite when the fixture reports a reason, before any server is
    // started.
    void initTestCase()
    {
        if (const QString why = ServiceFixture::skipReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }

    // A database a later build has brought further is not touched.
    void aNewerSchemaIsRefused()
    {
        // The first start lays down the schema so that schema_version exists. Stopping before the
        // insert means the next start reads the table fresh.
        ServiceFixture server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        QVERIFY(server.stop());
        // Version 99 stands above any step this build has, so startup has to refuse the database
        // rather than migrate it.
        QVERIFY(server.runSql(QStringLiteral("INSERT INTO schema_version (version) VALUES (99)")));
        // The refusal shows as a failed start; its reason is only in the server log inside the
        // data folder.
        QVERIFY(!server.start());
        QFile log(QDir(server.dataDir()).filePath(QStringLiteral("server.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("is newer than this build's"));
    }

    void aDataFolderIsCopiedWhole()
    {
        // The target of the copy has to be PostgreSQL, so this test runs only when the suite
        // itself runs on that backend.
        if (!ServiceFixture::onPostgres())
            QSKIP("the copy goes into PostgreSQL: run with LOYALTY_TEST_BACKEND=postgresql");
        // The source runs on SQLite whatever backend the suite uses. Its data folder is the input
        // to --migrate-from once the source has stopped.
        ServiceFixture source(ServiceFixture::Backend::Sqlite);
        QVERIFY2(source.start(), qPrintable(source.error()));
        const QString account = source.registerMember(QStringLiteral("moved"));
        QVERIFY(!account.isEmpty());
        const qint64 memberId = source.loyaltyMemberFor(account, QStringLiteral("secret1"));
        QVERIFY(memberId > 0);
        const auto synced = source.loyaltyBody(path(QStringLiteral("syncPointCards"), {QString::number(memberId), K}),
                                               QJsonDocument(QJsonArray{card(QStringLiteral("moved-card"), memberId)})
                                                   .toJson(QJsonDocument::Compact));
        QCOMPARE(synced.status, 200);
        // The source is stopped before the copy so that nothing writes to the folder while it is
        // read.
        QVERIFY(source.stop());

        ServiceFixture target;
        // The target gets its database ready without starting a service on it, leaving the tables
        // empty for the copy.
        QVERIFY2(target.prepareDatabase(), qPrintable(target.error()));
        const Run first = migrate(source.dataDir(), target.databaseAddress());
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        // The counts cover every row of each table in the folder, not only the card synced above.
        // "N rows, N copied" means none was dropped.
        QVERIFY2(first.out.contains(QStringLiteral("point_cards: 3 rows, 3 copied")), qPrintable(first.out));
        QVERIFY2(first.out.contains(QStringLiteral("stores: 32 rows, 32 copied")), qPrintable(first.out));

        // A second copy would mix two folders: refused, nothing added.
        const Run again = migrate(source.dataDir(), target.databaseAddress());
        // The second run must exit with 1 and report that the database is not empty. Nothing it
        // might have added is checked here, but the single card found below shows no second copy
        // landed.
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("not empty")), qPrintable(again.err));

        // The service started on the copied database has to read what the migration wrote.
        QVERIFY2(target.start(), qPrintable(target.error()));
        // The member logs in with the password given on SQLite, and is the same loyalty member.
        QCOMPARE(target.loyaltyMemberFor(account, QStringLiteral("secret1")), memberId);
        // The admin view lists the member's cards. Exactly one card with the synced key proves the
        // copy neither lost it nor doubled it.
        const auto held = target.get(target.loyaltyPort(), QStringLiteral("admin/pointCards?memberId=%1").arg(memberId));
        QCOMPARE(held.array().size(), 1);
        QCOMPARE(held.array()[0].toObject().value(QStringLiteral("cardKey")).toString(), QStringLiteral("moved-card"));
        // New members are numbered after the copied ones.
        const qint64 next = target.loyaltyMemberFor(target.registerMember(QStringLiteral("after")), QStringLiteral("secret1"));
        // If the id counters were not moved past the copied rows, the new member would get a
        // smaller id or collide with a copied one.
        QVERIFY2(next > memberId, qPrintable(QString::number(next)));
        QVERIFY(target.stop());
    }
};

QTEST_GUILESS_MAIN(TestMigration)
#include "tst_migration.moc"
