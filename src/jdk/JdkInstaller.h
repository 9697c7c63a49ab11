#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include <QString>

#include "base/BuildSettings.h"

class StageProgress;

// Puts the ERP's Java 21 runtime into the "jdk" folder below the installation
// folder: asks the runtime vendor's metadata service for the newest package,
// downloads its ZIP archive, unpacks it through a staging folder, checks it and
// moves it into place. An installed runtime (jdk/release present) is left alone.
class JdkInstaller {
public:
    struct AzulPackageInfo {
        QString javaVersion;  // e.g. 21.0.5; "21" when the service gave no numbers
        QString downloadUrl;
    };

    using Log = std::function<void(const QString&)>;
    using Mover = std::function<void(const std::filesystem::path& de, const std::filesystem::path& para)>;

    // How the installer reaches the outside world; tests point it elsewhere.
    struct Ambiente {
        QString metadataBaseUrl;  // scheme://host[:port] of the metadata service
        Mover moverAtomico;       // one atomic move; throws when it can't be done
        std::chrono::milliseconds consultaConexao{15'000};
        std::chrono::milliseconds consultaLeitura{15'000};
        std::chrono::milliseconds downloadConexao{30'000};
        std::chrono::milliseconds downloadLeitura{300'000};

        // The build's metadata host over HTTPS and a rename as the move.
        static Ambiente padrao(const nortavo::BuildSettings& settings = nortavo::BuildSettings::doBuild());
    };

    JdkInstaller();
    explicit JdkInstaller(Ambiente ambiente);

    // stage may be null (no progress shown). Throws nortavo::Falha with a
    // message for the user.
    void baixarEInstalar(const std::filesystem::path& installDir, StageProgress* stage, const Log& log) const;

    // Never throws: every failure is logged and gives nothing.
    std::optional<AzulPackageInfo> consultarVersaoMaisRecente() const;
    void baixarJdk(const QString& url, const std::filesystem::path& archive, StageProgress* stage) const;
    void instalar(const std::filesystem::path& archive, const std::filesystem::path& installDir,
                  const std::filesystem::path& jdkDir, StageProgress* stage, const Log& log) const;

    static void copyRecursive(const std::filesystem::path& source, const std::filesystem::path& target);
    static void deleteRecursive(const std::filesystem::path& folder);

private:
    Ambiente ambiente_;
};
