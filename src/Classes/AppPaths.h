#pragma once

#include <QString>

// Where the files that persist between runs live: the documents folder (the
// database, the image cache), the member session's preferences file and the
// application's own settings beside it. All can be pointed at another folder,
// by setDataDir or the LOYALTY_DATA_DIR environment variable, for tests and
// demos; nothing is then written outside that folder.
namespace AppPaths {

QString documentsDir();
QString preferencesFile();
// The application's settings that are no part of the member session.
QString settingsFile();
void setDataDir(const QString &dir); // empty restores the defaults
QString dataDir(); // the folder set, empty for the defaults

} // namespace AppPaths
