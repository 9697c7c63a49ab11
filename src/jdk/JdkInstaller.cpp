/*
 * Installs a Java 21 JDK below the installation folder unless one is already there.
 * baixarEInstalar asks the metadata service for a package, streams its zip to disk, unpacks it
 * into a staging folder and moves the JDK's root from there to its final place. A file named
 * release marks a usable JDK and is checked before the work, after unpacking and after the move. A
 * failed query is logged and comes back as an empty result, while failures in the later steps are
 * thrown.
 */
#include "JdkInstaller.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "base/BuildSettings.h"
#include "base/Falha.h"
#include "base/Log.h"
#include "core/StageProgress.h"
#include "core/ZipUtil.h"
#include "remote/TransferenciaHttp.h"

namespace fs = std::filesystem;
using nortavo::Falha;
using nortavo::IoError;

namespace {

// One result is enough, because lerPacote uses only the first element.
const char* const CONSULTA =
    "/metadata/v1/zulu/packages/?java_version=21&os=windows&arch=x64&archive_type=zip&java_package_type=jdk"
    "&release_status=ga&availability_types=CA&page=1&page_size=1";
constexpr int64_t MIB = 1024 * 1024;
const QString TEXTO_BAIXANDO = QStringLiteral("Baixando Java 21...");
const QString TEXTO_EXTRAINDO = QStringLiteral("Extraindo Java 21...");

spdlog::logger& logger() {
    static const auto l = nortavo::log::get("JdkInstaller");
    return *l;
}

std::string texto(const fs::path& p) {
    // Gives UTF-8 whatever the platform's narrow encoding, for logs and messages.
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

QString qtexto(const fs::path& p) { return QString::fromStdU16String(p.u16string()); }

// A status other than 200 from the metadata service; the body is not read.
struct StatusInesperado {
    long status;
};

// The first package of the metadata answer, or nothing (logged) when the
// service gave none or an incomplete one. Throws on a malformed answer.
std::optional<JdkInstaller::AzulPackageInfo> lerPacote(const QByteArray& corpo) {
    const QByteArray t = corpo.trimmed();
    QJsonArray pacotes;
    // An empty body or a bare null counts as no packages, not as a malformed answer.
    if (!t.isEmpty() && t != "null") {
        QJsonParseError erro{};
        const QJsonDocument doc = QJsonDocument::fromJson(t, &erro);
        if (erro.error != QJsonParseError::NoError)
            throw std::runtime_error("JSON invalido: " + erro.errorString().toStdString());
        if (!doc.isArray()) throw std::runtime_error("a resposta nao e um array JSON");
        pacotes = doc.array();
        // A null element is tolerated here, but refused further down when it comes first.
        for (const auto& p : pacotes)
            if (!p.isObject() && !p.isNull()) throw std::runtime_error("um pacote da resposta nao e um objeto JSON");
    }
    if (pacotes.isEmpty()) {
        logger().warn("API Azul nao retornou pacotes");
        return std::nullopt;
    }
    if (!pacotes.first().isObject()) throw std::runtime_error("o primeiro pacote da resposta e nulo");
    const QJsonObject pacote = pacotes.first().toObject();

    const QJsonValue url = pacote.value(QLatin1String("download_url"));
    if (url.isUndefined() || url.isNull()) {
        logger().warn("Resposta da API Azul incompleta: {}",
                      QJsonDocument(pacote).toJson(QJsonDocument::Compact).toStdString());
        return std::nullopt;
    }
    if (!url.isString()) throw std::runtime_error("download_url nao e um texto");

    // Stays at 21 when java_version is missing, null or empty. Otherwise its parts are joined, so
    // [21, 0, 5] gives 21.0.5.
    QString versao = QStringLiteral("21");
    const QJsonValue numeros = pacote.value(QLatin1String("java_version"));
    if (!numeros.isUndefined() && !numeros.isNull()) {
        if (!numeros.isArray()) throw std::runtime_error("java_version nao e um array");
        QStringList partes;
        for (const auto& n : numeros.toArray()) {
            const double d = n.toDouble();
            if (!n.isDouble() || d != std::floor(d) || d < std::numeric_limits<int32_t>::min() ||
                d > std::numeric_limits<int32_t>::max())
                throw std::runtime_error("java_version tem um elemento que nao e um inteiro");
            partes << QString::number(static_cast<int32_t>(d));
        }
        if (!partes.isEmpty()) versao = partes.join(QLatin1Char('.'));
    }
    return JdkInstaller::AzulPackageInfo{versao, url.toString()};
}

// Passes unpacked byte counts to the stage under the Java label instead of ZipUtil's own; with a
// null stage they are dropped.
class ProgressoExtracao : public ZipUtil::Progress {
public:
    explicit ProgressoExtracao(StageProgress* stage) : stage_(stage) {}
    void add(int64_t bytes, const QString&) override {
        if (stage_) stage_->add(bytes, TEXTO_EXTRAINDO);
    }

private:
    StageProgress* stage_;
};

// Finds the JDK's root whether or not the zip wraps it in a top folder. Exactly one real directory
// is taken as the root, even beside loose files; none, several or a listing error give staging
// itself. A lone zulu21 yields staging/zulu21, while bin and lib together yield staging. The
// caller's check for release settles whether the choice was right.
fs::path raizExtraida(const fs::path& staging) {
    std::vector<fs::path> pastas;
    std::error_code ec;
    for (fs::directory_iterator it(staging, ec), fim; !ec && it != fim; it.increment(ec))
        if (it->symlink_status().type() == fs::file_type::directory) pastas.push_back(it->path());
    if (ec || pastas.size() != 1) return staging;
    return pastas.front();
}

}  // namespace

JdkInstaller::Ambiente JdkInstaller::Ambiente::padrao(const nortavo::BuildSettings& settings) {
    Ambiente a;
    const QString& host = settings.metadataHost;
    // A host that already carries a scheme is kept as given; only a bare one gets https.
    a.metadataBaseUrl = host.contains(QLatin1String("://")) ? host : QStringLiteral("https://") + host;
    // fs::rename throws when it can't move the folder, which instalar takes as its cue to copy.
    a.moverAtomico = [](const fs::path& de, const fs::path& para) { fs::rename(de, para); };
    return a;
}

JdkInstaller::JdkInstaller() : JdkInstaller(Ambiente::padrao()) {}

// CONSULTA begins with a slash, so those ending the base URL are dropped to avoid doubling it. A
// missing mover is replaced by the default, as calling an empty function would throw.
JdkInstaller::JdkInstaller(Ambiente ambiente) : ambiente_(std::move(ambiente)) {
    while (ambiente_.metadataBaseUrl.endsWith(QLatin1Char('/'))) ambiente_.metadataBaseUrl.chop(1);
    if (!ambiente_.moverAtomico) ambiente_.moverAtomico = Ambiente::padrao().moverAtomico;
}

// stage may be null, but log is called unchecked and must be callable.
void JdkInstaller::baixarEInstalar(const fs::path& installDir, StageProgress* stage, const Log& log) const {
    const fs::path jdk = installDir / "jdk";
    // A jdk folder without this file does not count as installed: the work goes ahead and instalar
    // replaces the folder.
    if (fs::exists(jdk / "release")) {
        logger().info("JDK ja presente em {}, pulando.", texto(jdk));
        log(QStringLiteral("Java 21 ja instalado, pulando."));
        return;
    }
    const auto pacote = consultarVersaoMaisRecente();
    if (!pacote) throw Falha("Nao foi possivel consultar a API da Azul para baixar o Java 21");
    log(QStringLiteral("Java 21 mais recente na Azul: ") + pacote->javaVersion);
    // installDir must exist by now, since opening the file creates no folders. If a later step
    // fails the zip stays behind, and the next run overwrites it from the start.
    const fs::path archive = installDir / "jdk-pending.zip";
    baixarJdk(pacote->downloadUrl, archive, stage);
    instalar(archive, installDir, jdk, stage, log);
    log(QStringLiteral("[OK] Java 21 (") + pacote->javaVersion + QStringLiteral(") instalado em ") + qtexto(jdk));
}

// Every standard exception ends as an empty result, so the caller can raise one general failure;
// the cause is found only in the log.
std::optional<JdkInstaller::AzulPackageInfo> JdkInstaller::consultarVersaoMaisRecente() const {
    try {
        TransferenciaHttp::Opcoes o;
        o.conexao = ambiente_.consultaConexao;
        o.inatividade = ambiente_.consultaLeitura;
        o.seguirRedirecionamentos = true;
        o.headers = {"Accept: application/json", "User-Agent: Nortavo-Instalador/JdkChecker"};
        const std::string url = ambiente_.metadataBaseUrl.toStdString() + CONSULTA;
        TransferenciaHttp::Resultado r;
        try {
            r = TransferenciaHttp(url, o).executar([](const RespostaHttp& resposta) -> TransferenciaHttp::Destino {
                // Throwing here abandons the transfer. The catch around executar logs it as a
                // warning, apart from the errors handled further out.
                if (resposta.status != 200) throw StatusInesperado{resposta.status};
                return {};
            });
        } catch (const StatusInesperado& s) {
            logger().warn("API Azul retornou status {}", s.status);
            return std::nullopt;
        }
        // executar reports a transport failure in its result instead of throwing. Unchecked, an
        // empty body left by a broken connection would pass for an answer without packages.
        if (r.falhaTransporte) throw IoError(*r.falhaTransporte);
        return lerPacote(r.resposta.body);
    } catch (const std::exception& e) {
        logger().error("Erro ao consultar API Azul: {}", e.what());
        return std::nullopt;
    }
}

void JdkInstaller::baixarJdk(const QString& url, const fs::path& archive, StageProgress* stage) const {
    logger().info("Baixando JDK de: {}", url.toStdString());
    TransferenciaHttp::Opcoes o;
    o.conexao = ambiente_.downloadConexao;
    o.inatividade = ambiente_.downloadLeitura;
    o.seguirRedirecionamentos = true;
    o.headers = {"User-Agent: Nortavo-Instalador/JdkDownloader"};

    // These three live outside the callbacks because the returned sink captures them by reference
    // and still runs after the header callback has returned.
    std::ofstream arquivo;
    int64_t total = -1;
    int64_t feito = 0;
    const auto aoCabecalhos = [&](const RespostaHttp& r) -> TransferenciaHttp::Destino {
        // Checked before the file is opened, so an error page is never saved as the archive.
        if (r.status != 200) throw Falha("Download do JDK falhou com status " + std::to_string(r.status));
        total = r.tamanhoDeclarado;
        // An undeclared size becomes 0, which begin shows as an indeterminate bar.
        if (stage) stage->begin(std::max<int64_t>(total, 0), TEXTO_BAIXANDO);
        // Cleared so that the message below can't carry a stale code from an earlier call.
        errno = 0;
        arquivo.open(archive, std::ios::binary | std::ios::trunc);
        if (!arquivo)
            throw IoError("Não foi possível gravar " + texto(archive) + ": " + std::generic_category().message(errno));
        return [&](const char* dados, std::size_t n) {
            arquivo.write(dados, std::streamsize(n));
            if (!arquivo) throw IoError("Falha ao gravar " + texto(archive));
            feito += int64_t(n);
            if (!stage) return;
            // Both figures are whole MiB rounded down: 1572864 bytes received read as 1.
            stage->add(int64_t(n), total >= 1 ? QString::asprintf("Baixando Java 21... %lld / %lld MB",
                                                                  static_cast<long long>(feito / MIB),
                                                                  static_cast<long long>(total / MIB))
                                              : TEXTO_BAIXANDO);
        };
    };
    const auto r = TransferenciaHttp(url.toStdString(), o).executar(aoCabecalhos);
    if (r.falhaTransporte) throw IoError(*r.falhaTransporte);
    if (!r.cabecalhos) throw IoError("Resposta incompleta do servidor");
    // Closing flushes the last buffered bytes, so a full disk may show only now; left to the
    // destructor, that failure would go unnoticed.
    arquivo.close();
    if (arquivo.fail()) throw IoError("Falha ao gravar " + texto(archive));

    std::error_code ec;
    // Serves the log alone: if the size can't be read it shows as 0 and the download still counts.
    const auto tamanho = fs::file_size(archive, ec);
    logger().info("JDK ZIP baixado: {} ({} MB)", texto(archive), ec ? 0 : static_cast<int64_t>(tamanho) / MIB);
}

void JdkInstaller::instalar(const fs::path& archive, const fs::path& installDir, const fs::path& jdkDir,
                            StageProgress* stage, const Log& log) const {
    const fs::path staging = installDir / "jdk-staging";
    // Leftovers of an interrupted run would mix with the new files, or give raizExtraida a second
    // folder and so the wrong root.
    deleteRecursive(staging);
    fs::create_directories(staging);

    log(TEXTO_EXTRAINDO);
    // At least 1, because begin takes 0 as unknown and would make the bar indeterminate.
    if (stage) stage->begin(std::max<int64_t>(ZipUtil::estimateUncompressed(archive), 1), TEXTO_EXTRAINDO);
    ProgressoExtracao progresso(stage);
    ZipUtil::extractWithProgress(archive, staging, progresso);

    const fs::path raiz = raizExtraida(staging);
    // Tested before jdkDir is touched, so a bad archive leaves what is there in place.
    if (!fs::exists(raiz / "release")) {
        deleteRecursive(staging);
        throw Falha("JDK extraido invalido (sem arquivo 'release'): " + texto(raiz));
    }
    // The target is cleared first, since a folder can't be renamed onto one that has content.
    deleteRecursive(jdkDir);
    try {
        ambiente_.moverAtomico(raiz, jdkDir);
    } catch (const std::exception& e) {
        logger().warn("ATOMIC_MOVE indisponivel, copiando recursivamente: {}", e.what());
        copyRecursive(raiz, jdkDir);
    }
    if (!fs::exists(jdkDir / "release")) throw Falha("Falha ao instalar o JDK em " + texto(jdkDir));
    // Reached only once the result is confirmed. The move may have taken staging itself, when the
    // zip had no top folder; deleteRecursive accepts a missing path.
    deleteRecursive(staging);
    fs::remove(archive);
}

// Merges into target: files of the same name are replaced and others already there remain. Links
// to folders are not descended into, which is the iterator's default.
void JdkInstaller::copyRecursive(const fs::path& source, const fs::path& target) {
    fs::create_directories(target);
    for (const auto& entrada : fs::recursive_directory_iterator(source)) {
        // Worked out from the path text alone: with source /a/raiz, the entry /a/raiz/bin/java
        // lands in target/bin/java.
        const fs::path destino = target / entrada.path().lexically_relative(source);
        const auto tipo = entrada.symlink_status().type();
        if (tipo == fs::file_type::directory) {
            fs::create_directories(destino);
            continue;
        }
        fs::create_directories(destino.parent_path());
        if (tipo == fs::file_type::symlink) {
            // a link is copied as a link, never as what it points at
            if (fs::exists(fs::symlink_status(destino))) fs::remove(destino);
            fs::copy_symlink(entrada.path(), destino);
        } else {
            // MinGW's library refuses to overwrite ("File exists") whatever
            // the option says: a file already there goes first.
            if (fs::is_regular_file(fs::symlink_status(destino))) fs::remove(destino);
            fs::copy_file(entrada.path(), destino, fs::copy_options::overwrite_existing);
        }
    }
}

// Failing to list the folder throws, but failing to remove an entry is ignored, so the folder may
// survive the call.
void JdkInstaller::deleteRecursive(const fs::path& folder) {
    const auto estado = fs::symlink_status(folder);
    if (!fs::exists(estado)) return;
    std::vector<fs::path> caminhos{folder};
    // a link in the folder's place goes alone: what it points at is not ours
    if (estado.type() == fs::file_type::directory)
        for (const auto& entrada : fs::recursive_directory_iterator(folder)) caminhos.push_back(entrada.path());
    // Descending order puts contents before their folder, because a path sorts below anything it
    // is a prefix of: jdk/bin/java goes first, then jdk/bin, then jdk. fs::remove refuses a folder
    // that isn't empty, so ascending order would leave the tree standing.
    std::sort(caminhos.begin(), caminhos.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() > b.native(); });
    for (const auto& p : caminhos) {
        std::error_code ignorado;
        fs::remove(p, ignorado);
    }
}
