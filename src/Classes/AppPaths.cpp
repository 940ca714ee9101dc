/*
 * Resolves the storage folders from one override: a data folder read once from LOYALTY_DATA_DIR or
 * set by setDataDir, with the platform's standard locations used when it is empty. Each folder is
 * created when asked for, and the override also moves QSettings' user-scope files.
 */
#include "AppPaths.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace AppPaths {

namespace {

// Qt's own components keep user settings (the file dialog's history) in the
// user's configuration folder; with a data folder set they go there too.
void placeUserSettings(const QString &dir)
{
    const QString folder =
        dir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) : dir;
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, folder);
}

QString &overriddenDir()
{
    // Initialised on first use only, so the environment is read once, and setDataDir replaces the
    // value for the rest of the run.
    static QString dir = [] {
        const QString fromEnvironment = qEnvironmentVariable("LOYALTY_DATA_DIR");
        if (!fromEnvironment.isEmpty())
            placeUserSettings(fromEnvironment);
        return fromEnvironment;
    }();
    return dir;
}

QString ensured(const QString &dir)
{
    // The result of mkpath is ignored, so the path is answered whether or not it could be made.
    QDir().mkpath(dir);
    return dir;
}

QString configDir()
{
    return overriddenDir().isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                                     : overriddenDir();
}

} // namespace

QString documentsDir()
{
    if (!overriddenDir().isEmpty())
        return ensured(overriddenDir());
    return ensured(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString preferencesFile()
{
    return ensured(configDir()) + QStringLiteral("/preferences.ini");
}

QString settingsFile()
{
    return ensured(configDir()) + QStringLiteral("/settings.ini");
}

void setDataDir(const QString &dir)
{
    overriddenDir() = dir;
    placeUserSettings(dir);
}

QString dataDir()
{
    return overriddenDir();
}

} // namespace AppPaths
