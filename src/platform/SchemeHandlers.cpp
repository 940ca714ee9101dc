/*
 * Decides whether a URL scheme has a desktop handler by collecting the desktop ids listed for
 * x-scheme-handler/<scheme> in each mimeapps.list and mimeinfo.cache found in the config and
 * application directories. Ids under a [Removed Associations] group go into a removed set, and ids
 * under any other group go into an added list. The answer is true when some added id is not
 * removed and names a file present in an application directory, or, for http and https, when
 * $BROWSER is set.
 */
#include "SchemeHandlers.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace {

// Association files larger than this (1 MiB) are skipped whole rather than read in part.
constexpr qint64 kMaxListBytes = 1 << 20;

struct Associations
{
    QStringList added;
    QSet<QString> removed;
};

// Reads the desktop ids listed for mimeType in one association file.
void readList(const QString &path, const QString &mimeType, Associations &into)
{
    QFile file(path);
    // A file that cannot be opened or is over the limit adds nothing, and the caller goes on to
    // read the others.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > kMaxListBytes)
        return;
    QString group;
    const QString prefix = mimeType + u'=';
    while (!file.atEnd()) {
        // Each read stops at a bounded length, and the rest of a longer line comes back as a
        // further line.
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        // The header is remembered so that each key line is filed under the group it sits in. It
        // must match exactly after trimming.
        if (line.startsWith(u'[')) {
            group = line;
            continue;
        }
        // The prefix includes '=', so for scheme "http" a line "x-scheme-handler/https=a.desktop"
        // does not match.
        if (!line.startsWith(prefix))
            continue;
        // Example: "x-scheme-handler/mailto=a.desktop;b.desktop;" gives a.desktop and b.desktop,
        // and the trailing empty entry is dropped.
        const QStringList ids = line.mid(prefix.size()).split(u';', Qt::SkipEmptyParts);
        // Only this group subtracts. Any other group, and lines before any header, add.
        if (group == u"[Removed Associations]")
            into.removed.unite(QSet<QString>(ids.begin(), ids.end()));
        else
            into.added << ids;
    }
}

QStringList applicationDirs()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

bool desktopFileExists(const QString &id)
{
    const QStringList dirs = applicationDirs();
    return std::any_of(dirs.begin(), dirs.end(), [&](const QString &dir) {
        // True when id is a plain file directly under some application directory.
        return QFileInfo(dir + u'/' + id).isFile();
    });
}

} // namespace

bool SchemeHandlers::hasHandler(const QString &scheme)
{
    if (scheme.isEmpty())
        return false;
    // Schemes are compared in lower case, so "HTTP" and "http" give the same answer.
    const QString lower = scheme.toLower();
    // Any non-empty $BROWSER counts as a web handler without reading any file.
    if ((lower == u"http" || lower == u"https") && !qEnvironmentVariableIsEmpty("BROWSER"))
        return true;
    const QString mimeType = u"x-scheme-handler/"_qs + lower;
    Associations found;
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        readList(dir + u"/mimeapps.list"_qs, mimeType, found);
    for (const QString &dir : applicationDirs()) {
        readList(dir + u"/mimeapps.list"_qs, mimeType, found);
        readList(dir + u"/mimeinfo.cache"_qs, mimeType, found);
    }
    // A removal in any file cancels the id wherever it was added.
    return std::any_of(found.added.begin(), found.added.end(), [&](const QString &id) {
        return !found.removed.contains(id) && desktopFileExists(id);
    });
}
