#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <gio/gio.h>

#include <csignal>
#include <sys/prctl.h>

// A private D-Bus session for this process, and on demand a real Secret
// Service on it: gnome-keyring-daemon over an empty keyring in a temporary
// folder, unlocked at start. The bus activates nothing by itself, so only
// what the test started answers. Everything stops with the object.
// Link gio-2.0.
class SecretServiceSession
{
public:
    SecretServiceSession() = default;
    SecretServiceSession(const SecretServiceSession &) = delete;
    SecretServiceSession &operator=(const SecretServiceSession &) = delete;
    ~SecretServiceSession() { stop(); }

    // Starts the bus and points the whole process at it. Call before anything
    // in the process speaks to a session bus.
    bool startBus()
    {
        if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(u"run"_qs) || !QDir(m_dir.path()).mkpath(u"home"_qs))
            return false;
        QFile::setPermissions(runDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString config = m_dir.filePath(u"bus.conf"_qs);
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                       .arg(runDir())
                       .toUtf8());
        file.close();
        endWithThisProcess(m_bus);
        m_bus.start(u"dbus-daemon"_qs, {u"--config-file="_qs + config, u"--nofork"_qs, u"--print-address=1"_qs});
        if (!m_bus.waitForStarted(5000))
            return false;
        if (!QTest::qWaitFor([this] { return m_bus.canReadLine(); }, 10000))
            return false;
        m_address = m_bus.readLine().trimmed();
        if (m_address.isEmpty())
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
        // GLib ends a process whose shared session bus goes away; this one
        // outlives its bus on purpose.
        GError *error = nullptr;
        m_connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!m_connection) {
            g_clear_error(&error);
            return false;
        }
        g_dbus_connection_set_exit_on_close(m_connection, FALSE);
        return true;
    }

    // Starts the Secret Service and waits until it owns its name on the bus.
    bool startKeyring()
    {
        if (!m_connection)
            return false;
        if (m_keyringStarted)
            return m_keyring.state() == QProcess::Running;
        m_keyringStarted = true;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = m_dir.filePath(u"home"_qs);
        env.insert(u"HOME"_qs, home);
        env.insert(u"XDG_DATA_HOME"_qs, home + u"/data"_qs);
        env.insert(u"XDG_CONFIG_HOME"_qs, home + u"/config"_qs);
        env.insert(u"XDG_CACHE_HOME"_qs, home + u"/cache"_qs);
        env.insert(u"XDG_RUNTIME_DIR"_qs, runDir());
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, QString::fromUtf8(m_address));
        m_keyring.setProcessEnvironment(env);
        m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bool appeared = false;
        const guint watch = g_bus_watch_name_on_connection(m_connection, "org.freedesktop.secrets",
                                                           G_BUS_NAME_WATCHER_FLAGS_NONE, &SecretServiceSession::nameAppeared,
                                                           nullptr, &appeared, nullptr);
        // --unlock reads the keyring's password from the standard input and
        // makes the login keyring, the default collection, with it.
        endWithThisProcess(m_keyring);
        m_keyring.start(u"gnome-keyring-daemon"_qs, {u"--foreground"_qs, u"--unlock"_qs, u"--components=secrets"_qs});
        const bool started = m_keyring.waitForStarted(5000);
        if (started) {
            m_keyring.write("test-keyring");
            m_keyring.closeWriteChannel();
        }
        const bool up = started && QTest::qWaitFor([&] { return appeared; }, 20000);
        g_bus_unwatch_name(watch);
        return up;
    }

    // GLib's secret client keeps its session with the first keyring: one
    // started after another is not reached, so a process runs one at most.
    bool keyringStarted() const { return m_keyringStarted; }

    void stop()
    {
        stopProcess(m_keyring);
        stopProcess(m_bus);
        if (m_connection) {
            g_object_unref(m_connection);
            m_connection = nullptr;
        }
    }

    QByteArray address() const { return m_address; }

private:
    static void nameAppeared(GDBusConnection *, const gchar *, const gchar *, gpointer flag)
    {
        *static_cast<bool *>(flag) = true;
    }

    // A test that crashes or is killed takes its bus and keyring with it.
    static void endWithThisProcess(QProcess &process)
    {
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }

    static void stopProcess(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QString runDir() const { return m_dir.filePath(u"run"_qs); }

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QByteArray m_address;
    bool m_keyringStarted = false;
    GDBusConnection *m_connection = nullptr;
};
