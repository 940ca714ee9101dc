/*
 * Saves the four XDG directory variables and BROWSER, points the XDG ones into a temporary folder
 * and unsets BROWSER; the destructor restores each, unsetting those that had not been set.
 * registerHandler writes a .desktop entry and appends a default-application line to mimeapps.list
 * inside that folder.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Points the freedesktop.org lookup of URL scheme handlers at an empty
// folder for the fixture's lifetime, so a test decides which schemes the
// "desktop" can open, whatever the machine has installed (no $BROWSER either).
class SchemeHandlerSandbox
{
public:
    SchemeHandlerSandbox()
    {
        // Both value and set-ness are kept, so a variable that was set to an empty value comes
        // back set, not unset.
        for (const char *name : kVariables) {
            m_saved << qgetenv(name);
            m_wasSet << qEnvironmentVariableIsSet(name);
        }
        // Only config and data/applications are created; etc and share stay missing, so the
        // system-wide lists point at nothing.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_dir.filePath(QStringLiteral("etc")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("share")).toUtf8());
        qunsetenv("BROWSER");
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
        QDir(m_dir.path()).mkpath(QStringLiteral("data/applications"));
    }
    ~SchemeHandlerSandbox()
    {
        // Indices line up because the constructor appended to m_saved and m_wasSet in kVariables
        // order.
        for (int i = 0; i < int(std::size(kVariables)); ++i) {
            if (m_wasSet.at(i))
                qputenv(kVariables[i], m_saved.at(i));
            else
                qunsetenv(kVariables[i]);
        }
    }

    // Registers an application for the scheme as the desktop would.
    void registerHandler(const QString &scheme)
    {
        // Example: scheme "mailto" writes data/applications/mailto-handler.desktop and the line
        // "x-scheme-handler/mailto=mailto-handler.desktop".
        const QString id = scheme + QStringLiteral("-handler.desktop");
        writeFile(QStringLiteral("data/applications/") + id,
                  "[Desktop Entry]\nType=Application\nName=Handler\nExec=true %u\n");
        // Each call appends its own [Default Applications] header, so two registrations give two
        // such groups in one file.
        appendFile(QStringLiteral("config/mimeapps.list"),
                   "[Default Applications]\nx-scheme-handler/" + scheme.toUtf8() + '=' + id.toUtf8() + '\n');
    }

    void writeFile(const QString &relativePath, const QByteArray &contents)
    {
        QFile file(m_dir.filePath(relativePath));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(contents);
    }
    void appendFile(const QString &relativePath, const QByteArray &contents)
    {
        QFile file(m_dir.filePath(relativePath));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(contents);
    }

private:
    static constexpr const char *kVariables[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                                                  "BROWSER"};
    // Declared before the lists and destroyed after the destructor body, so the folder outlives
    // the restore.
    QTemporaryDir m_dir;
    QList<QByteArray> m_saved;
    QList<bool> m_wasSet;
};
