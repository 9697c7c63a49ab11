#pragma once

#include <cstdint>
#include <filesystem>

#include <QString>

// Unpacks ZIP archives by their central directory, safely and with progress.
class ZipUtil {
public:
    // Called after each unpacked chunk, on the unpacking thread.
    class Progress {
    public:
        virtual ~Progress() = default;
        virtual void add(int64_t bytes, const QString& text) = 0;
    };

    // Throws nortavo::IoError.
    static void extractWithProgress(const std::filesystem::path& archive,
                                    const std::filesystem::path& destination, Progress& progress);
    static int64_t estimateUncompressed(const std::filesystem::path& archive);
};
