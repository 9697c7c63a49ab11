/*
 * Fetches the ERP archive, its libraries and the base database through a RemoteClient and unpacks
 * the two archives. baixarTudo must run before extrairArtefatos, which looks for the archives at
 * the paths baixarTudo wrote them to and passes over one that is absent. Both turn an IoError into
 * an ExcecaoInstalador that carries the cause, whereas the size estimate and the clean-up only log
 * a warning. Progress of the downloads goes to a listener that may be null.
 */
#include "DownloadService.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <vector>

#include "base/Falha.h"
#include "base/Log.h"
#include "core/InstaladorConfig.h"
#include "exceptions/ExcecaoInstalador.h"

namespace fs = std::filesystem;
using nortavo::IoError;

namespace {

const QString REMOTO_ERP = QStringLiteral("sistema/Nortavo-Plus.zip");
const QString REMOTO_BANCO = QStringLiteral("sistema/banco-base.zip");
const QString PASTA_SISTEMA = QStringLiteral("sistema");
const QString PREFIXO_LIBS = QStringLiteral("sistema/lib/");
const char* const ARQUIVO_ERP = "Nortavo-Plus.zip";
const char* const ARQUIVO_BANCO = "banco-base.zip";

spdlog::logger& logger() {
    static const auto l = nortavo::log::get("nortavo.instalador.core.DownloadService");
    return *l;
}

std::string texto(const fs::path& p) {
    // Goes through UTF-8 so that accented folder names reach the log the same way on each host,
    // whatever its narrow encoding.
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

fs::path caminho(const QString& nome) { return fs::path(nome.toStdU16String()); }

// The failure's message, "null" when it has none.
std::string mensagem(const std::exception& e) {
    const std::string m = e.what();
    return m.empty() ? "null" : m;
}

int64_t somar(int64_t total, int64_t tamanho) {
    const int64_t n = std::max<int64_t>(tamanho, 0);
    // Compares against the maximum less n because adding first could overflow. Sizes 100, -1 and
    // 50 add up to 150, as a negative size counts as 0, and a sum too large stays at the maximum.
    return total > std::numeric_limits<int64_t>::max() - n ? std::numeric_limits<int64_t>::max() : total + n;
}

bool ehJar(const QString& nome) { return nome.endsWith(QLatin1String(".jar"), Qt::CaseInsensitive); }

// A library is a plain .jar file name: nothing in it may lead out of the
// library folder, on Windows or elsewhere (separators, a drive or stream
// colon, a ".." segment).
bool ehLib(const QString& nome) {
    if (!ehJar(nome)) return false;
    if (nome.contains(QLatin1Char('/')) || nome.contains(QLatin1Char('\\')) || nome.contains(QLatin1Char(':')) ||
        nome.contains(QChar(u'\0')))
        return false;
    return nome != QLatin1String("..") && nome != QLatin1String(".");
}

void reportar(DownloadService::ProgressListener* listener, int64_t bytes, const QString& label) {
    if (listener) listener->onProgress(bytes, label);
}

// Only the sizes are compared, not the content. A missing file or an unreadable size gives false,
// which leads the callers to download.
bool mesmoTamanho(const fs::path& arquivo, int64_t tamanho) {
    std::error_code ec;
    if (!fs::exists(arquivo, ec)) return false;
    const auto n = fs::file_size(arquivo, ec);
    return !ec && static_cast<int64_t>(n) == tamanho;
}

// Creates a folder with its parents; an existing file in its place is a failure too.
void criarPasta(const fs::path& pasta) {
    std::error_code ec;
    fs::create_directories(pasta, ec);
    if (ec) throw IoError(texto(pasta) + ": " + ec.message());
    if (!fs::is_directory(pasta)) throw IoError(texto(pasta) + ": não é uma pasta");
}

}  // namespace

DownloadService::DownloadService(std::shared_ptr<RemoteClient> api, fs::path installDir, fs::path dumpDir)
    : api_(std::move(api)), installDir_(std::move(installDir)), dumpDir_(std::move(dumpDir)) {}

int64_t DownloadService::calcularTotalBytes() {
    // The folder listing is compared by bare name: the last "/" is at 7, so mid(8) leaves
    // "Nortavo-Plus.zip".
    const QString nomeErp = REMOTO_ERP.mid(REMOTO_ERP.lastIndexOf(QLatin1Char('/')) + 1);
    try {
        int64_t total = 0;
        for (const auto& f : api_->listFolderWithSize(PASTA_SISTEMA))
            if (f.name.compare(nomeErp, Qt::CaseInsensitive) == 0) total = somar(total, f.size);
        for (const auto& f : api_->listLibFolderWithSize())
            if (ehJar(f.name)) total = somar(total, f.size);
        return total;
    } catch (const IoError& e) {
        logger().warn("[DownloadService] Nao foi possivel estimar o total de bytes: {}", mensagem(e));
        // 0 therefore means that no estimate could be made, or that nothing matched; callers can't
        // tell the two apart.
        return 0;
    }
}

void DownloadService::baixarTudo(ProgressListener* listener) {
    try {
        criarPasta(installDir_);
        // This also creates the parent of dumpDir_, where the database archive is stored further
        // down.
        criarPasta(dumpDir_);
    } catch (const IoError&) {
        throw ExcecaoInstalador("Falha ao preparar diretorios para download", std::current_exception());
    }
    // The size -1 turns off the check for an up-to-date file in baixarArquivo, so both archives
    // are downloaded on every call.
    baixarArquivo(REMOTO_ERP, installDir_ / ARQUIVO_ERP, -1, QStringLiteral("Baixando ERP..."), listener);
    baixarLibs(listener);
    baixarArquivo(REMOTO_BANCO, dumpDir_.parent_path() / ARQUIVO_BANCO, -1, QStringLiteral("Baixando banco base..."),
                  listener);
}

void DownloadService::baixarArquivo(const QString& remotePath, const fs::path& destino, int64_t expectedSize,
                                    const QString& label, ProgressListener* listener) {
    const std::string nome = texto(destino.filename());
    if (expectedSize >= 0 && mesmoTamanho(destino, expectedSize)) {
        logger().info("[DownloadService] Arquivo ja atualizado, pulando: {}", nome);
        reportar(listener, expectedSize, label + QStringLiteral(" (ja atualizado)"));
        return;
    }
    logger().info("[DownloadService] Baixando: {} -> {}", remotePath.toStdString(), texto(fs::absolute(destino)));
    try {
        // The callback refers to this call's own parameters, so it must not be used after
        // downloadFile has returned.
        api_->downloadFile(remotePath, destino, [&](int64_t n) { reportar(listener, n, label); });
    } catch (const IoError& e) {
        throw ExcecaoInstalador("Falha ao baixar " + remotePath.toStdString() + ": " + mensagem(e),
                                std::current_exception());
    }
    std::error_code ec;
    const auto tamanho = fs::file_size(destino, ec);
    // The download already counts as done here; a size that can't be read only shows as 0 in the
    // log.
    logger().info("[DownloadService] Download concluido: {} ({} bytes)", nome, ec ? 0 : tamanho);
}

void DownloadService::baixarLibs(ProgressListener* listener) {
    std::vector<RemoteClient::RemoteFile> remotas;
    try {
        remotas = api_->listLibFolderWithSize();
    } catch (const IoError&) {
        throw ExcecaoInstalador("Falha ao listar bibliotecas remotas", std::current_exception());
    }
    const fs::path libs = InstaladorConfig::libsDir(installDir_);
    try {
        criarPasta(libs);
    } catch (const IoError&) {
        throw ExcecaoInstalador("Falha ao criar diretorio de libs: " + texto(libs), std::current_exception());
    }
    for (const auto& f : remotas) {
        // An unsuitable name is skipped and reported with 0 bytes instead of ending the whole
        // download.
        if (!ehLib(f.name)) {
            logger().info("[DownloadService] Ignorando arquivo nao-lib na pasta de libs: {}", f.name.toStdString());
            reportar(listener, 0, QStringLiteral("Ignorando (nao e lib): ") + f.name);
            continue;
        }
        // Joining the name relies on the ehLib check above: a name with a root or ".." parts could
        // give a path outside libs.
        const fs::path local = libs / caminho(f.name);
        if (f.size >= 1 && mesmoTamanho(local, f.size)) {
            logger().info("[DownloadService] Lib ja atualizada, pulando: {}", f.name.toStdString());
            // A skipped library reports its full size, as if those bytes had arrived.
            reportar(listener, f.size, QStringLiteral("Lib ja atualizada: ") + f.name);
            continue;
        }
        baixarArquivo(PREFIXO_LIBS + f.name, local, f.size, QStringLiteral("Baixando lib: ") + f.name, listener);
    }
}

void DownloadService::extrairArtefatos(ZipUtil::Progress& progress) {
    // Must be called from inside a catch block, as std::current_exception is null elsewhere.
    const auto falha = [](const std::exception& e) {
        return ExcecaoInstalador("Falha ao extrair artefatos: " + mensagem(e), std::current_exception());
    };
    try {
        const fs::path erp = installDir_ / ARQUIVO_ERP;
        if (fs::exists(erp)) {
            logger().info("[DownloadService] Extraindo ERP: {}", texto(erp));
            ZipUtil::extractWithProgress(erp, installDir_, progress);
            // Reached only when the extraction did not throw, so after a failure the archive is
            // still there for another attempt. A later call finds no ERP archive and goes straight
            // to the database, whose archive is not removed here.
            fs::remove(erp);
        }
        const fs::path banco = dumpDir_.parent_path() / ARQUIVO_BANCO;
        if (fs::exists(banco)) {
            logger().info("[DownloadService] Extraindo banco base: {}", texto(banco));
            criarPasta(dumpDir_);
            ZipUtil::extractWithProgress(banco, dumpDir_, progress);
        }
    } catch (const IoError& e) {
        throw falha(e);
    } catch (const fs::filesystem_error& e) {
        throw falha(e);
    }
}

void DownloadService::limparTemp(const std::optional<fs::path>& installDir) {
    if (!installDir) return;
    const fs::path tmp = InstaladorConfig::tmpDumpDir(*installDir).parent_path();
    std::error_code ec;
    if (!fs::exists(tmp, ec)) return;
    try {
        // The walk does not follow links, so nothing outside the folder is removed.
        std::vector<fs::path> caminhos{tmp};
        // When tmp is itself a link, the list holds just that link, and its target is not walked.
        // The paths are gathered before anything is deleted, so the iterator never walks a tree
        // that is changing.
        if (fs::is_directory(fs::symlink_status(tmp)))
            for (const auto& entrada : fs::recursive_directory_iterator(tmp)) caminhos.push_back(entrada.path());
        // Descending order puts the contents before their folder, as a path sorts after its own
        // prefix: "tmp/dump/a.sql", then "tmp/dump", then "tmp". fs::remove deletes a folder only
        // when it is empty.
        std::sort(caminhos.begin(), caminhos.end(),
                  [](const fs::path& a, const fs::path& b) { return a.native() > b.native(); });
        for (const auto& p : caminhos) {
            std::error_code ignorado;
            // An entry that can't be removed is passed over; the folders above it then stay as
            // well, while the rest is still deleted.
            fs::remove(p, ignorado);
        }
        logger().info("[DownloadService] Pasta temporaria removida: {}", texto(tmp));
    } catch (const fs::filesystem_error& e) {
        logger().warn("[DownloadService] Nao foi possivel remover temp {}: {}", texto(tmp), mensagem(e));
    }
}
