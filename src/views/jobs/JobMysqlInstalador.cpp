/*
 * Downloads the MySQL installer, compares its SHA-256 with the expected one and starts it with
 * msiexec. Each step throws on failure, so a file that does not match is never opened, and one
 * handler logs the failure and posts its message. The success callback means that msiexec was
 * started, not that MySQL is installed.
 */
#include "views/jobs/JobMysqlInstalador.h"

#include <system_error>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "base/Falha.h"
#include "base/Log.h"
#include "base/Plataforma.h"
#include "core/InstaladorConfig.h"
#include "remote/TransferenciaHttp.h"
#include "views/jobs/FalhaDeJob.h"

namespace fs = std::filesystem;

namespace {

auto& logger() {
    static auto l = nortavo::log::get("nortavo.instalador.views.FrmInstalador");
    return l;
}

// Goes through UTF-16 so that accented folder names survive, and uses the platform's separators.
QString texto(const fs::path& p) { return QDir::toNativeSeparators(QString::fromStdU16String(p.u16string())); }

}  // namespace

JobMysqlInstalador::JobMysqlInstalador(QString url, fs::path pastaInstalacao, QString sha256Esperado, Janela janela)
    : url_(std::move(url)),
      pastaInstalacao_(std::move(pastaInstalacao)),
      sha256Esperado_(std::move(sha256Esperado)),
      janela_(std::move(janela)) {}

QString JobMysqlInstalador::urlPacote(const QString& base) {
    // Surrounding spaces and every trailing slash are removed, so a base ending in "//" loses both
    // before CAMINHO is appended.
    QString b = base.trimmed();
    while (b.endsWith(QLatin1Char('/'))) b.chop(1);
    return b + CAMINHO;
}

void JobMysqlInstalador::operator()() const {
    try {
        const fs::path arquivo = baixar();
        verificar(arquivo);
        abrir(arquivo);
        janela_.postar(janela_.sucesso);
    } catch (...) {
        const QString mensagem = falhaDeJob::registrar(*logger(), "[FrmInstalador] Falha ao baixar MySQL MSI: ",
                                                       std::current_exception());
        janela_.postar([f = janela_.falha, mensagem] { f(mensagem); });
    }
}

// Returns the path of the complete file, or throws on a folder, transport, write or status
// failure.
fs::path JobMysqlInstalador::baixar() const {
    // .instalador-tmp, the parent of the dump folder.
    const fs::path pasta = InstaladorConfig::tmpDumpDir(pastaInstalacao_).parent_path();
    std::error_code erro;
    fs::create_directories(pasta, erro);
    // The error code is tested, not the return value, because create_directories also returns
    // false when the folder already exists.
    if (erro)
        throw nortavo::IoError("Nao foi possivel criar a pasta " + texto(pasta).toStdString() + ": " + erro.message());
    const fs::path arquivo = pasta / ARQUIVO.toStdU16String();

    TransferenciaHttp::Opcoes opcoes;
    opcoes.conexao = TIMEOUT_CONEXAO;
    opcoes.inatividade = TIMEOUT_INATIVIDADE;
    opcoes.seguirRedirecionamentos = true;
    TransferenciaHttp transferencia(url_.toStdString(), opcoes);
    logger()->info("[FrmInstalador] Baixando MySQL MSI de {}", url_.toStdString());

    // The body goes into the file whatever the status, replacing an earlier one whole.
    QFile saida(texto(arquivo));
    // The file is opened inside this callback, so a request that fails before any response leaves
    // an earlier download untouched.
    const auto resultado = transferencia.executar([&](const RespostaHttp&) -> TransferenciaHttp::Destino {
        if (!saida.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw nortavo::IoError("Nao foi possivel gravar " + saida.fileName().toStdString() + ": " +
                                   saida.errorString().toStdString());
        return [&saida](const char* dados, std::size_t n) {
            // A short write, as on a full disk, counts as a failure just like an error does.
            if (saida.write(dados, qint64(n)) != qint64(n))
                throw nortavo::IoError("Nao foi possivel gravar " + saida.fileName().toStdString() + ": " +
                                       saida.errorString().toStdString());
        };
    });
    // Noted before close(), which resets the open state that the clean-up below depends on.
    const bool aberto = saida.isOpen();
    // Buffered data may only fail to reach the disk here, so the flush result counts as part of
    // the write. A file that was never opened has nothing to flush.
    const bool gravado = !aberto || saida.flush();
    saida.close();
    if (resultado.falhaTransporte || !gravado) {
        // A body cut short is worth nothing: no half file is left behind.
        if (aberto) fs::remove(arquivo, erro);
        // The transport's own message comes first; the write message is used only when the
        // transfer itself went through.
        throw nortavo::IoError(resultado.falhaTransporte ? *resultado.falhaTransporte
                                                         : "Nao foi possivel gravar " + texto(arquivo).toStdString());
    }
    const long status = resultado.resposta.status;
    if (status != 200 && status != 206) throw nortavo::IoError("HTTP " + std::to_string(status));
    logger()->info("[FrmInstalador] MySQL MSI salvo em {}", texto(arquivo).toStdString());
    return arquivo;
}

// Returns quietly on a match; otherwise removes the file and throws, so abrir is not reached.
void JobMysqlInstalador::verificar(const fs::path& arquivo) const {
    QFile f(texto(arquivo));
    QCryptographicHash sha(QCryptographicHash::Sha256);
    // The file is hashed from the device, without loading it whole into memory.
    const bool lido = f.open(QIODevice::ReadOnly) && sha.addData(&f);
    f.close();
    const QString obtido = QString::fromLatin1(sha.result().toHex());
    // The computed digest is lowercase hex, so the expected value may be in either case and have
    // spaces around it.
    if (lido && obtido.compare(sha256Esperado_.trimmed(), Qt::CaseInsensitive) == 0) return;
    std::error_code erro;
    // The error code overload keeps a failed removal from replacing the exception thrown next.
    fs::remove(arquivo, erro);
    throw nortavo::IoError(lido ? "o SHA-256 do arquivo baixado nao confere com o esperado"
                                : "Nao foi possivel ler " + texto(arquivo).toStdString());
}

void JobMysqlInstalador::abrir(const fs::path& arquivo) {
    QProcess msiexec;
    msiexec.setProgram(nortavo::plataforma::programa(QStringLiteral("msiexec")));
    // Made absolute so that the path does not depend on the working directory of the new process.
    msiexec.setArguments({QStringLiteral("/i"), texto(fs::absolute(arquivo))});
    msiexec.setStandardInputFile(QProcess::nullDevice());
    msiexec.setStandardOutputFile(QProcess::nullDevice());
    msiexec.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so the installer outlives both this object and the program; only a failure to
    // start is noticed here.
    if (!msiexec.startDetached())
        throw nortavo::IoError("Nao foi possivel iniciar o msiexec: " + msiexec.errorString().toStdString());
}
