/*
 * Chooses default data paths: the share/loyalty-server folder two levels above the executable when
 * the wanted entry exists there, else the caller's fallback; currentExecutable reads that
 * executable from the /proc/self/exe link.
 */
#include "DefaultPaths.h"

#include <system_error>

namespace DefaultPaths {

std::filesystem::path installedDataDir(const std::filesystem::path &exePath)
{
    return exePath.parent_path().parent_path() / "share" / "loyalty-server";
}

std::string demoDir(const std::filesystem::path &exePath, const std::string &fallback)
{
    std::error_code ec;
    const auto installed = installedDataDir(exePath) / "demo";
    // An empty exePath always gives the fallback, and with ec a failed check counts as absent
    // instead of throwing.
    return !exePath.empty() && std::filesystem::is_directory(installed, ec) ? installed.string() : fallback;
}

std::string tilesFile(const std::filesystem::path &exePath, const std::string &fallback)
{
    std::error_code ec;
    const auto installed = installedDataDir(exePath) / "demo-tiles.mbtiles";
    return !exePath.empty() && std::filesystem::is_regular_file(installed, ec) ? installed.string() : fallback;
}

std::filesystem::path currentExecutable()
{
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

} // namespace DefaultPaths
