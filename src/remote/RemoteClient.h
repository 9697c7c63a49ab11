#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include <QHashFunctions>
#include <QString>

// What the artifact download needs of a release-service client.
class RemoteClient {
public:
    // One entry of a remote folder listing.
    struct RemoteFile {
        QString name;
        int64_t size = 0;  // 0 when the service gives none; may be negative

        bool operator==(const RemoteFile&) const = default;
        QString toString() const;
    };

    using ChunkCallback = std::function<void(int64_t)>;

    virtual ~RemoteClient() = default;

    // Entries of a remote folder in the service's order. Throws nortavo::IoError.
    virtual std::vector<RemoteFile> listFolderWithSize(const QString& directory) = 0;

    // Downloads one remote file over the destination, calling onChunk (may be
    // empty) once per received chunk with the bytes it adds to the file: when a
    // broken transfer is tried again, its chunks count only past what an earlier
    // attempt reported, so the reports never add up to more than the file.
    // Throws nortavo::IoError.
    virtual void downloadFile(const QString& remotePath, const std::filesystem::path& destination,
                              const ChunkCallback& onChunk) = 0;

    virtual void close() = 0;

    // The folder of the ERP's libraries.
    std::vector<RemoteFile> listLibFolderWithSize();
};

size_t qHash(const RemoteClient::RemoteFile& f, size_t seed = 0) noexcept;

template <>
struct std::hash<RemoteClient::RemoteFile> {
    size_t operator()(const RemoteClient::RemoteFile& f) const noexcept { return qHash(f); }
};
