// The defaults of --demo-dir and --tiles: the installed copies beside an
// installed executable, otherwise the build's own.
#pragma once

#include <filesystem>
#include <string>

namespace DefaultPaths {

// The folder of installed data for an executable at exePath
// (<prefix>/bin/loyalty-server gives <prefix>/share/loyalty-server).
std::filesystem::path installedDataDir(const std::filesystem::path &exePath);

// The seed files and pictures: the installed folder when it exists, else fallback.
std::string demoDir(const std::filesystem::path &exePath, const std::string &fallback);

// The MBTiles file: the installed one when it exists, else fallback.
std::string tilesFile(const std::filesystem::path &exePath, const std::string &fallback);

// This process's executable (empty when the system does not say).
std::filesystem::path currentExecutable();

} // namespace DefaultPaths
