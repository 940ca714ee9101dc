/*
 * Starts the server program named by LOYALTY_SERVER as a child process and talks to it over HTTP
 * for server tests. start passes port 0 for both services, then reads the ports back from the
 * first line the server prints, which it must print within 30 seconds. post, get and the form
 * helpers block until a reply arrives, so they need start to have succeeded first. On PostgreSQL,
 * start creates a database of the fixture's own once and reuses it on later starts; the destructor
 * stops the server and then drops that database. Keys are made and checked by running openssl as a
 * child process, and memoryKb and cpuTicks read the server's /proc entries.
 */
#include "ServiceFixture.h"

#include "../../../src/Classes/CipherConstants.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>

namespace {

// Hex of the text up to its first NUL byte. openssl's -K and -iv take the key in hex.
QByteArray hexOf(const char *text)
{
    return QByteArray(text).toHex();
}

// The input goes in on stdin. Closing the write channel gives openssl its end of input. Failing to
// start, a timeout or a nonzero exit all give an empty result, so callers end up with an empty
// string.
QByteArray runOpenssl(const QStringList &args, const QByteArray &input)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), args);
    if (!openssl.waitForStarted(10000))
        return {};
    openssl.write(input);
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(10000) || openssl.exitCode() != 0)
        return {};
    return openssl.readAllStandardOutput();
}

} // namespace

// psql on the cluster's maintenance database; false when it fails.
static bool runPsql(const QString &address, const QString &sql)
{
    // -X skips the user's psqlrc, and ON_ERROR_STOP=1 makes a failed statement end psql with a
    // nonzero exit code, which the check below turns into false.
    QProcess psql;
    psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                        QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), address,
                                        QStringLiteral("-c"), sql});
    return psql.waitForStarted(10000) && psql.waitForFinished(60000) && psql.exitStatus() == QProcess::NormalExit
        && psql.exitCode() == 0;
}

static QString clusterAddress()
{
    // Empty when the variable is not set; skipReason reports that case.
    return qEnvironmentVariable("LOYALTY_TEST_POSTGRES");
}

ServiceFixture::~ServiceFixture()
{
    // Asks the server to end, and kills it if it has not ended within five seconds.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished(5000);
    }
    if (m_ownsDatabase) {
        // The database name is the address's path without its leading slash:
        // ".../loyalty_test_7_1_42" gives "loyalty_test_7_1_42".
        const QString name = QUrl(m_database).path().mid(1);
        // FORCE disconnects any remaining sessions, so the drop does not wait on them.
        runPsql(clusterAddress(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    }
}

bool ServiceFixture::onPostgres()
{
    return qEnvironmentVariable("LOYALTY_TEST_BACKEND") == QLatin1String("postgresql");
}

QString ServiceFixture::skipReason()
{
    // Empty when the tests can run. PostgreSQL is requested but no cluster address is given is the
    // only case that yields a reason.
    if (onPostgres() && clusterAddress().isEmpty())
        return QStringLiteral("LOYALTY_TEST_BACKEND=postgresql needs LOYALTY_TEST_POSTGRES (a postgresql:// address "
                              "of a cluster the tests may make databases in); ./dev.sh test provides one");
    return {};
}

bool ServiceFixture::runSql(const QString &sql) const
{
    // When a PostgreSQL database is in use, the SQL goes through psql. Otherwise it goes to the
    // SQLite file in the data folder, and -bail stops at the first failing statement.
    if (!m_database.isEmpty())
        return runPsql(m_database, sql);
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), m_dataDir.filePath(QStringLiteral("loyalty-server.db")), sql});
    return sqlite.waitForStarted(10000) && sqlite.waitForFinished(60000) && sqlite.exitStatus() == QProcess::NormalExit
        && sqlite.exitCode() == 0;
}

// A database of this fixture's own, named after the process and a counter.
bool ServiceFixture::makeDatabase()
{
    // The counter is shared by every fixture in the process.
    static int made = 0;
    // For example, pid 4321 making its second database at a time ending in 123456 ms gives
    // loyalty_test_4321_2_123456. The millisecond part differs between runs that share a pid.
    const QString name = QStringLiteral("loyalty_test_%1_%2_%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(++made)
                             .arg(QDateTime::currentMSecsSinceEpoch() % 1000000);
    if (!runPsql(clusterAddress(), QStringLiteral("CREATE DATABASE %1").arg(name))) {
        m_error = QStringLiteral("cannot create the database ") + name;
        return false;
    }
    // Keeps the cluster address's host and credentials and swaps in the new database's path.
    QUrl address(clusterAddress());
    address.setPath(QLatin1Char('/') + name);
    m_database = address.toString();
    m_ownsDatabase = true;
    return true;
}

bool ServiceFixture::start(const QStringList &options, bool adminViews)
{
    const QString program = qEnvironmentVariable("LOYALTY_SERVER");
    if (program.isEmpty()) {
        m_error = QStringLiteral("LOYALTY_SERVER is not set");
        return false;
    }
    QStringList database;
    // Only fixtures left on Backend::Chosen follow the PostgreSQL setting. Others run the server
    // without --database.
    if (onPostgres() && m_backend == Backend::Chosen) {
        if (!skipReason().isEmpty()) {
            m_error = skipReason();
            return false;
        }
        // A fixture that already has a database keeps it, so a restarted server sees the same
        // data.
        if (m_database.isEmpty() && !makeDatabase())
            return false;
        database = {QStringLiteral("--database"), m_database};
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // The server's stderr is appended to server.log, so the output of restarts accumulates in one
    // file.
    m_process->setStandardErrorFile(m_dataDir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    // Port 0 lets the server pick free ports. The chosen ports come back in its first line.
    m_process->start(program, QStringList{QStringLiteral("--data-dir"), m_dataDir.path(),
                                          QStringLiteral("--loyalty-port"), QStringLiteral("0"),
                                          QStringLiteral("--catalogue-port"), QStringLiteral("0")}
                                  + (adminViews ? QStringList{QStringLiteral("--admin-views")} : QStringList())
                                  + database + options);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start ") + program;
        return false;
    }
    // Each wait lasts up to 30 seconds. The server must print a whole line before that line is
    // read.
    while (!m_process->canReadLine()) {
        if (!m_process->waitForReadyRead(30000)) {
            m_error = QStringLiteral("no listening line");
            return false;
        }
    }
    const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
    // The line must be exactly "listening loyalty=<n> catalogue=<n>", for example "listening
    // loyalty=40123 catalogue=40124".
    const auto match = QRegularExpression(QStringLiteral("^listening loyalty=(\\d+) catalogue=(\\d+)$")).match(line);
    if (!match.hasMatch()) {
        m_error = QStringLiteral("unexpected first line: ") + line;
        return false;
    }
    m_loyaltyPort = match.captured(1).toInt();
    m_cataloguePort = match.captured(2).toInt();
    // A port of 0 in the line also counts as a failed start.
    return m_loyaltyPort > 0 && m_cataloguePort > 0;
}

bool ServiceFixture::stop()
{
    // Without a started process there is nothing to stop, and the result is false.
    if (!m_process)
        return false;
    m_process->terminate();
    const bool finished = m_process->waitForFinished(10000);
    // True only for an exit with code 0 within ten seconds of the request to end.
    return finished && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

void ServiceFixture::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(10000);
}

qint64 ServiceFixture::memoryKb(const QByteArray &field) const
{
    // With no process the path uses pid 0.
    QFile status(QStringLiteral("/proc/%1/status").arg(m_process ? m_process->processId() : 0));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

qint64 ServiceFixture::cpuTicks() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process ? m_process->processId() : 0));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QByteArray line = stat.readAll();
    // The command name may hold spaces or parentheses, so the split starts after the last ')'; the
    // + 2 skips ") ".
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // The result is user time plus system time, in clock ticks.
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

ServiceFixture::Reply ServiceFixture::post(int port, const QString &path, const QByteArray &body,
                                           const QByteArray &contentType)
{
    // The URL puts a slash before the path, so callers pass it without one.
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *reply = m_network.post(request, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waits at most 20 seconds. A reply that never finishes leaves status 0 and whatever body
    // arrived.
    if (!reply->isFinished())
        finished.wait(20000);
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    // The reply is deleted later, once control returns to the event loop.
    reply->deleteLater();
    return out;
}

ServiceFixture::Reply ServiceFixture::get(int port, const QString &path)
{
    QNetworkReply *reply =
        m_network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(path))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(20000);
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    reply->deleteLater();
    return out;
}

ServiceFixture::Reply ServiceFixture::catalogue(const QString &method, QUrlQuery params, bool addSkey)
{
    // A caller's own SKEY, or addSkey false, leaves the query as given.
    if (addSkey && !params.hasQueryItem(QStringLiteral("SKEY")))
        params.addQueryItem(QStringLiteral("SKEY"), QStringLiteral("skey-demo-4f9a"));
    // QUrlQuery leaves '+' as it is, while form decoding reads '+' as a space, so it is encoded as
    // %2B.
    return post(m_cataloguePort, QStringLiteral("catalogue/") + method + QStringLiteral(".json"),
                params.query(QUrl::FullyEncoded).toUtf8().replace('+', "%2B"), "application/x-www-form-urlencoded; charset=utf-8");
}

ServiceFixture::Reply ServiceFixture::loyaltyForm(const QString &path, const QUrlQuery &params)
{
    return post(m_loyaltyPort, QStringLiteral("MerchantApps/service/thirdParty/") + path,
                params.query(QUrl::FullyEncoded).toUtf8().replace('+', "%2B"), "application/x-www-form-urlencoded; charset=utf-8");
}

ServiceFixture::Reply ServiceFixture::loyaltyBody(const QString &path, const QByteArray &json)
{
    // The JSON is sent as text/plain.
    return post(m_loyaltyPort, QStringLiteral("MerchantApps/service/thirdParty/") + path, json,
                "text/plain; charset=utf-8");
}

QString ServiceFixture::passKey(qint64 ms)
{
    // The time is rounded down to whole seconds, as in 12345678 → "12345000", so keys made in the
    // same second match.
    const QByteArray text = QByteArray::number(ms / 1000 * 1000);
    // AES-128-CBC under the fixture's key and IV, returned as hex. An openssl failure gives an
    // empty string.
    const QByteArray raw = runOpenssl({QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-K"),
                                       QString::fromLatin1(hexOf(CipherConstants::kKeyText)), QStringLiteral("-iv"),
                                       QString::fromLatin1(hexOf(CipherConstants::kIvText))},
                                      text);
    return QString::fromLatin1(raw.toHex());
}

// Uses the same IV as passKey but a key the caller supplies.
QString ServiceFixture::encryptWith(const QByteArray &text, const QByteArray &keyText)
{
    const QByteArray raw = runOpenssl({QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-K"),
                                       QString::fromLatin1(keyText.toHex()), QStringLiteral("-iv"),
                                       QString::fromLatin1(hexOf(CipherConstants::kIvText))},
                                      text);
    return QString::fromLatin1(raw.toHex());
}

QString ServiceFixture::passKeyNow()
{
    return passKey(QDateTime::currentMSecsSinceEpoch());
}

QByteArray ServiceFixture::tripleDesDecrypt(const QByteArray &base64)
{
    // The triple-DES key is the hex of the two constants joined together.
    const QByteArray key =
        hexOf(CipherConstants::kKeyText) + hexOf(CipherConstants::kTripleDesKeyCompletion);
    // des-ede3 is openssl's ECB triple DES. -base64 -A reads the input as one line of Base64, and
    // -d decrypts it.
    return runOpenssl({QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-des-ede3"),
                       QStringLiteral("-K"), QString::fromLatin1(key), QStringLiteral("-base64"),
                       QStringLiteral("-A")},
                      base64);
}

QString ServiceFixture::registerMember(const QString &accountPrefix)
{
    // Accounts get a counter suffix shared by every call in the process, so each registration is
    // new.
    static int made = 0;
    const QString account = accountPrefix + QString::number(++made);
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("email"), account + QStringLiteral("@example.com"));
    form.addQueryItem(QStringLiteral("name"), account);
    form.addQueryItem(QStringLiteral("nickname"), account);
    form.addQueryItem(QStringLiteral("password"), QStringLiteral("secret1"));
    form.addQueryItem(QStringLiteral("tel"), QStringLiteral("13800000000"));
    // The reply is ignored, so the account name comes back even if the registration failed.
    catalogue(QStringLiteral("memberRegister"), form);
    return account;
}

QString ServiceFixture::outerMemberIdFor(const QString &account, const QString &password)
{
    QUrlQuery login;
    login.addQueryItem(QStringLiteral("account"), account);
    login.addQueryItem(QStringLiteral("password"), password);
    // The ID goes through toVariant, so a number or a string in the JSON both come out as text.
    return catalogue(QStringLiteral("memberLogin"), login).object().value(QStringLiteral("memberID")).toVariant().toString();
}

QStringList ServiceFixture::favouriteStoreNames(const QString &outerMemberId)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("memberID"), outerMemberId);
    QStringList names;
    // One name per entry of the reply's array, in reply order.
    for (const QJsonValue &held : catalogue(QStringLiteral("getMyFavorList"), form).array())
        names << held[QStringLiteral("storeName")].toString();
    return names;
}

qint64 ServiceFixture::loyaltyMemberFor(const QString &account, const QString &password)
{
    const QString outer = outerMemberIdFor(account, password);
    // A failed login yields no usable ID, and the result is 0 without the mapping call.
    if (outer.toLongLong() <= 0)
        return 0;
    QUrlQuery map;
    map.addQueryItem(QStringLiteral("outerMemberId"), outer);
    map.addQueryItem(QStringLiteral("account"), account);
    map.addQueryItem(QStringLiteral("phone"), QString());
    // The path carries the company key and a pass key for the current second. The phone is sent
    // empty.
    const Reply mapped = loyaltyForm(QStringLiteral("mapMemberId/%1/%2").arg(companyKey(), passKeyNow()), map);
    // The mapped member ID is the reply body read as a number. Any status other than 200 gives 0.
    return mapped.status == 200 ? mapped.body.toLongLong() : 0;
}
