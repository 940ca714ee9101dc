#include "CameraFeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

namespace {

// Found from the binary, as built (build/plugins beside build/src, tests,
// bench) or as installed (/usr/lib/<triplet>/loyalty beside /usr/bin).
QStringList pluginCandidates()
{
    const QDir binary(QCoreApplication::applicationDirPath());
    return {binary.filePath(QStringLiteral("../plugins/libloyalty_camera.so")),
            binary.filePath(QStringLiteral("../" LOYALTY_PLUGIN_DIR "/libloyalty_camera.so"))};
}

} // namespace

CameraFeedFactory *CameraFeeds::factory()
{
    static CameraFeedFactory *const loaded = [] () -> CameraFeedFactory * {
        for (const QString &file : pluginCandidates()) {
            if (!QFile::exists(file))
                continue;
            QPluginLoader loader(file);
            if (auto *factory = qobject_cast<CameraFeedFactory *>(loader.instance()))
                return factory; // stays loaded for the process
            qWarning("camera plugin %s: %s", qPrintable(file), qPrintable(loader.errorString()));
        }
        return nullptr;
    }();
    return loaded;
}
