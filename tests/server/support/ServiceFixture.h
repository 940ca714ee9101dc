#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

// Runs one loyalty-server on free ports with its own data folder and talks
// to it over HTTP the way the phone does. With LOYALTY_TEST_BACKEND=postgresql
// the server keeps its data in a database of its own, made in the cluster of
// LOYALTY_TEST_POSTGRES (a postgresql:// address) and dropped at the end.
class ServiceFixture
{
public:
    struct Reply
    {
        int status = 0;
        QByteArray body;
        QJsonDocument json() const { return QJsonDocument::fromJson(body); }
        QJsonArray array() const { return json().array(); }
        QJsonObject object() const { return json().object(); }
    };

    // Which database the server keeps its data in: as the test run asks
    // (LOYALTY_TEST_BACKEND), or SQLite whatever it asks.
    enum class Backend { Chosen, Sqlite };
    explicit ServiceFixture(Backend backend = Backend::Chosen) : m_backend(backend) {}
    ~ServiceFixture();

    // Why the backend the test run asks for cannot be had ("" when it can):
    // a suite skips with it.
    static QString skipReason();
    static bool onPostgres();
    // Another instance on the database of one already started (PostgreSQL
    // only); that fixture keeps owning it.
    void shareDatabaseOf(const ServiceFixture &first) { m_database = first.m_database; }
    // The postgresql:// address of the server's database; "" on SQLite.
    QString databaseAddress() const { return m_database; }
    QString dataDir() const { return m_dataDir.path(); }
    // Makes the PostgreSQL database now, before any start (for a copy into it).
    bool prepareDatabase() { return m_database.isEmpty() ? makeDatabase() : true; }
    // Runs SQL on the server's database behind its back (psql or sqlite3):
    // for tests that need data no request makes. False when it fails.
    bool runSql(const QString &sql) const;

    // Starts the server (with the admin views, and any further options);
    // false (with error()) when it does not come up. After stop() it starts
    // again on the same data folder.
    bool start(const QStringList &options = {}, bool adminViews = true);
    // Stops it with SIGTERM; true when it ended cleanly with status 0.
    bool stop();
    QString error() const { return m_error; }
    // Ends it with SIGKILL, as a power cut would; start() runs it again.
    void kill();
    // Processor time the server has used so far, in clock ticks (Linux /proc).
    qint64 cpuTicks() const;
    // Its resident memory now, and the most it has had, in KiB (Linux /proc); -1 when unknown.
    qint64 rssKb() const { return memoryKb("VmRSS:"); }
    qint64 peakRssKb() const { return memoryKb("VmHWM:"); }

    int loyaltyPort() const { return m_loyaltyPort; }
    int cataloguePort() const { return m_cataloguePort; }

    // A catalogue method with form parameters; the SKEY is added unless given.
    Reply catalogue(const QString &method, QUrlQuery params, bool addSkey = true);
    // A loyalty path (after "MerchantApps/service/thirdParty/") with a form body.
    Reply loyaltyForm(const QString &path, const QUrlQuery &params);
    // A loyalty path with an "array" body: JSON text sent as text/plain.
    Reply loyaltyBody(const QString &path, const QByteArray &json);
    Reply get(int port, const QString &path);
    Reply post(int port, const QString &path, const QByteArray &body, const QByteArray &contentType);

    // The pass key for a time, made with the openssl tool from the shared key.
    static QString passKey(qint64 ms);
    static QString passKeyNow();
    // AES-128-CBC of a text with another key text (a phone of another build).
    static QString encryptWith(const QByteArray &text, const QByteArray &keyText);
    // Deciphers a triple-DES Base64 text with the openssl tool.
    static QByteArray tripleDesDecrypt(const QByteArray &base64);
    static QString companyKey() { return QStringLiteral("GRP-DEMO-7Q2X"); }

    // Logs in with the catalogue and maps the member as the phone does.
    qint64 loyaltyMemberFor(const QString &account, const QString &password);
    // Registers a new catalogue member (password "secret1"); its account.
    QString registerMember(const QString &accountPrefix);
    // The catalogue's outer member id of an account, "" when the login fails.
    QString outerMemberIdFor(const QString &account, const QString &password);
    // The names of the stores the catalogue keeps as a member's favourites.
    QStringList favouriteStoreNames(const QString &outerMemberId);

private:
    qint64 memoryKb(const QByteArray &field) const;

    bool makeDatabase();

    QTemporaryDir m_dataDir;
    const Backend m_backend;
    QString m_database;
    bool m_ownsDatabase = false;
    std::unique_ptr<QProcess> m_process;
    QNetworkAccessManager m_network;
    int m_loyaltyPort = 0;
    int m_cataloguePort = 0;
    QString m_error;
};
