#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include <QString>

#include "core/ZipUtil.h"
#include "remote/RemoteClient.h"

// Brings the ERP archive, its libraries and the base-database archive from the
// release service into the installation folder, and unpacks the two archives.
// Every failure is raised as ExcecaoInstalador with the cause attached.
class DownloadService {
public:
    // Told of every received chunk and of every skipped or ignored file, on the
    // downloading thread; bytes is always an increment.
    class ProgressListener {
    public:
        virtual ~ProgressListener() = default;
        virtual void onProgress(int64_t bytes, const QString& label) = 0;
    };

    DownloadService(std::shared_ptr<RemoteClient> api, std::filesystem::path installDir,
                    std::filesystem::path dumpDir);

    // Bytes the download will report (the base-database archive aside); 0 when
    // the sizes can't be had.
    int64_t calcularTotalBytes();

    // The ERP archive, the libraries and the base-database archive, in this
    // order; the first failure ends it. listener may be null.
    void baixarTudo(ProgressListener* listener);

    void extrairArtefatos(ZipUtil::Progress& progress);

    // Removes the temporary folder below the installation folder; never fails.
    static void limparTemp(const std::optional<std::filesystem::path>& installDir);

    // expectedSize < 0 means none: the file is downloaded whatever is on disk.
    void baixarArquivo(const QString& remotePath, const std::filesystem::path& destino, int64_t expectedSize,
                       const QString& label, ProgressListener* listener);
    void baixarLibs(ProgressListener* listener);

private:
    std::shared_ptr<RemoteClient> api_;
    std::filesystem::path installDir_;
    std::filesystem::path dumpDir_;
};
