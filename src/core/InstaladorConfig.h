#pragma once

#include <filesystem>

// Where the installer works: the default installation folder and the fixed
// sub-folders derived from whichever folder the user chose.
class InstaladorConfig {
public:
    static std::filesystem::path basePath();
    static std::filesystem::path libsDir(const std::filesystem::path& pasta);
    static std::filesystem::path tmpDumpDir(const std::filesystem::path& pasta);
};
