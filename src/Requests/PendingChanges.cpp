/*
 * Keeps one flag per record type in the INI preferences file, under "unsynced_changes/" followed
 * by the type name. mark writes true, and clear removes the key so has() reads false. Each call
 * opens its own QSettings on the file.
 */
#include "PendingChanges.h"

#include "AppPaths.h"

#include <QSettings>

namespace {

QString keyFor(const QString &typeName)
{
    return QStringLiteral("unsynced_changes/") + typeName;
}

void write(const QString &typeName, bool pending)
{
    QSettings preferences(AppPaths::preferencesFile(), QSettings::IniFormat);
    if (pending)
        preferences.setValue(keyFor(typeName), true);
    else
        preferences.remove(keyFor(typeName));
}

} // namespace

bool PendingChanges::has(const QString &typeName)
{
    return QSettings(AppPaths::preferencesFile(), QSettings::IniFormat).value(keyFor(typeName)).toBool();
}

void PendingChanges::mark(const QString &typeName)
{
    write(typeName, true);
}

void PendingChanges::clear(const QString &typeName)
{
    write(typeName, false);
}
