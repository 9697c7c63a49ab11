/*
 * Answers two questions by running outside programs: whether a service reports itself as running,
 * and whether the mysql client can log in with the given credentials. A login check finds the
 * client, writes the password to an option file, runs one statement under a time limit and turns a
 * non-zero exit code into a message for the user. The option file has to exist before the command
 * is built, because its path is one of the arguments, and has to outlast the run. The static
 * helpers that write that file and build the arguments keep no state, and MySqlImporter uses them
 * for its own client runs.
 */
#include "mysql/MySqlDetector.h"

#include <filesystem>
#include <system_error>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>

#include "base/Falha.h"
#include "base/Interrompido.h"
#include "base/Log.h"
#include "base/Plataforma.h"
#include "mysql/ArquivoTemporario.h"
#include "mysql/Textos.h"

namespace {

spdlog::logger& logger() {
    static const auto l = nortavo::log::get("nortavo.instalador.mysql.MySqlDetector");
    return *l;
}

// The client's option-file escapes, so that it reads back exactly the password.
QString escaparOpcao(const QString& valor) {
    QString r;
    r.reserve(valor.size() + 8);
    for (QChar c : valor) {
        switch (c.unicode()) {
            case u'\\': r += QStringLiteral("\\\\"); break;
            case u'"': r += QStringLiteral("\\\""); break;
            case u'\n': r += QStringLiteral("\\n"); break;
            case u'\r': r += QStringLiteral("\\r"); break;
            case u'\t': r += QStringLiteral("\\t"); break;
            default: r += c;
        }
    }
    return r;
}

// Lines as a reader of the text sees them: a final line break ends the last
// line rather than starting an empty one; an empty text has no lines.
QStringList linhas(const QString& texto) {
    // The two-character break stands first in the pattern so that a Windows line end counts as one
    // break; with \r tried first it would yield an extra empty line.
    static const QRegularExpression quebra(QStringLiteral("\r\n|\r|\n"));
    QStringList l = texto.split(quebra);
    // "a\r\nb\n" splits into a, b and an empty piece, which is dropped here. Just one piece goes,
    // so a blank line before the final break stays. An empty text splits into a single empty piece
    // and so ends as an empty list.
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
}

// The comparison is case-sensitive: callers pass text already in upper case together with
// upper-case words.
bool contemAlgum(const QString& texto, std::initializer_list<const char*> palavras) {
    for (const char* p : palavras)
        if (texto.contains(QLatin1String(p))) return true;
    return false;
}

}  // namespace

const QString MySqlDetector::MSG_NAO_ENCONTRADO = QStringLiteral(
    "mysql.exe nao encontrado. Instale o MySQL 8 e adicione ao PATH, ou instale em "
    "C:\\Program Files\\MySQL\\MySQL Server 8.0\\bin.");

QString MySqlDetector::ResultadoConexao::toString() const {
    return QStringLiteral("ResultadoConexao[sucesso=%1, mensagem=%2]")
        .arg(sucesso ? QStringLiteral("true") : QStringLiteral("false"), mensagem);
}

MySqlDetector::MySqlDetector(std::shared_ptr<ProcessRunner> runner, std::shared_ptr<MySqlLocator> locator)
    : runner_(std::move(runner)), locator_(std::move(locator)) {
    // The members are tested, not the parameters, which are empty after the moves. The other
    // methods dereference both pointers without a check of their own.
    if (!runner_ || !locator_) throw std::invalid_argument("MySqlDetector: runner e locator sao obrigatorios");
}

bool MySqlDetector::isServicoRodando() const {
    try {
        const auto r = runner_->run({QStringLiteral("sc"), QStringLiteral("query"), SERVICO}, TIMEOUT_SERVICO);
        // The answer rests on the text alone; the exit code is merely logged.
        const bool rodando = r.combinedOutput().toUpper().contains(QLatin1String("RUNNING"));
        logger().info("[MySqlDetector] sc query {}: rodando={}, exitCode={}", SERVICO.toStdString(), rodando,
                      r.exitCode);
        return rodando;
    } catch (const std::exception& e) {
        // A query that could not be run gives the same answer as a stopped service; the log line
        // is what tells them apart.
        logger().warn("[MySqlDetector] Falha ao consultar servico MySQL: {}", e.what());
        return false;
    }
}

MySqlDetector::ResultadoConexao MySqlDetector::validarConexao(const QString& host, const QString& port,
                                                              const QString& user,
                                                              const QString& password) const {
    const auto mysql = locator_->localizar();
    // Returns before the option file is made, so without a client the password is not written to
    // disk.
    if (!mysql) return {false, MSG_NAO_ENCONTRADO};
    try {
        // Lives until the end of the try block, past the return of run, so the client can still
        // read the file while it starts.
        const ArquivoTemporario opcoes(criarArquivoOpcoes(password));
        const QStringList comando =
            buildComandoConexao(*mysql, host, port, user, opcoes.caminho(), QStringLiteral("SELECT 1"));
        logger().info("[MySqlDetector] Validando conexao: {}:{} usuario={}", host.toStdString(), port.toStdString(),
                      user.toStdString());
        const auto r = runner_->run(comando, TIMEOUT_CONEXAO);
        if (r.exitCode != 0) return {false, interpretarErroMysql(r.combinedOutput())};
        logger().info("[MySqlDetector] Conexao validada com sucesso.");
        return {true, QStringLiteral("Conexao validada com sucesso.")};
    } catch (const nortavo::Falha& e) {  // I/O failures and the worker's stop
        // Only Falha and what derives from it becomes a result here; the std::invalid_argument of
        // argumentosConexao is a programming error and would reach the caller.
        logger().warn("[MySqlDetector] Excecao ao validar conexao: {}", e.what());
        return {false, QStringLiteral("Erro ao executar mysql.exe: ") + QString::fromStdString(e.what())};
    }
}

QStringList MySqlDetector::argumentosConexao(const std::filesystem::path& mysqlPath, const QString& host,
                                             const QString& port, const QString& user,
                                             const std::filesystem::path& arquivoOpcoes) {
    if (mysqlPath.empty() || arquivoOpcoes.empty())
        throw std::invalid_argument("caminho do mysql e do arquivo de opcoes sao obrigatorios");
    // These 8 entries open the command, and callers append theirs behind them, which keeps the
    // option file in first place. buildComandoConexao adds 3 to reach 11, the importer's
    // buildComandoImport adds 2 to reach 10.
    return {textos::deCaminho(mysqlPath),
            QStringLiteral("--defaults-extra-file=") + textos::deCaminho(arquivoOpcoes),
            QStringLiteral("-h"),
            host,
            QStringLiteral("-P"),
            port,
            QStringLiteral("-u"),
            user};
}

QStringList MySqlDetector::buildComandoConexao(const std::filesystem::path& mysqlPath, const QString& host,
                                               const QString& port, const QString& user,
                                               const std::filesystem::path& arquivoOpcoes, const QString& sql) {
    // The connect timeout is in seconds and makes the client give up by itself on a server that
    // does not answer, so that its own error text comes back for interpretarErroMysql.
    return argumentosConexao(mysqlPath, host, port, user, arquivoOpcoes)
           << QStringLiteral("--connect-timeout=10") << QStringLiteral("-e") << sql;
}

std::filesystem::path MySqlDetector::criarArquivoOpcoes(const QString& password) {
    // Qt answers an empty path for a temporary folder that does not exist;
    // the file must never land in the root folder instead.
    const QString pasta = QDir::tempPath();
    if (pasta.isEmpty() || !QFileInfo(pasta).isDir())
        throw nortavo::IoError("Nao foi possivel criar o arquivo de opcoes do mysql: pasta temporaria inexistente");
    // Named after this process, so a later start tells a file that a crash left
    // behind from one that a running installer holds; owner-only from the call
    // that creates it (on Windows the temporary folder's inherited rights are
    // not that).
    nortavo::plataforma::ArquivoDoDono novo;
    try {
        novo = nortavo::plataforma::criarArquivoDoDono(nortavo::arquivosSensiveis::modelo(pasta));
    } catch (const nortavo::IoError& e) {
        // Wrapped again so that the message, which validarConexao shows to the user, says which
        // file could not be created.
        throw nortavo::IoError(std::string("Nao foi possivel criar o arquivo de opcoes do mysql: ") + e.what());
    }
    // Registered while still empty: from here the exit's clean-up deletes it.
    if (!nortavo::arquivosSensiveis::registrar(novo.caminho))
        throw nortavo::IoError("Nao foi possivel criar o arquivo de opcoes do mysql: o instalador esta sendo encerrado");
    QFile& arquivo = *novo.arquivo;
    // The quotes keep spaces at either end and a "#" as part of the password. For the password a"b
    // the second line of the file is password="a\"b".
    const QByteArray conteudo =
        QByteArrayLiteral("[client]\npassword=\"") + escaparOpcao(password).toUtf8() + QByteArrayLiteral("\"\n");
    // write may only fill the buffer of QFile, so a full disk can first show at flush; both have
    // to succeed. The error text is taken before close, which can clear it.
    const bool gravado = arquivo.write(conteudo) == conteudo.size() && arquivo.flush();
    const std::string erro = arquivo.errorString().toStdString();
    arquivo.close();
    if (!gravado) {
        std::error_code ignorado;
        // Deleted first and forgotten afterwards, so the exit's clean-up still knows the path
        // until the removal has been tried. The error_code overload keeps a failed removal from
        // throwing and hiding the write error.
        std::filesystem::remove(novo.caminho, ignorado);
        nortavo::arquivosSensiveis::esquecer(novo.caminho);
        throw nortavo::IoError("Nao foi possivel gravar o arquivo de opcoes do mysql: " + erro);
    }
    return novo.caminho;
}

QString MySqlDetector::interpretarErroMysql(const QString& saida) {
    // The upper-case copy serves the searches for known phrases; the lines returned below come
    // from the original text and keep its case.
    const QString alto = saida.toUpper();
    if (alto.contains(QLatin1String("ACCESS DENIED"))) return QStringLiteral("Acesso negado: usuario ou senha incorretos.");
    if (contemAlgum(alto, {"COMMUNICATIONS LINK FAILURE", "CAN'T CONNECT", "CONNECTION REFUSED"}))
        return QStringLiteral(
            "Nao foi possivel conectar ao MySQL. Verifique se o servico esta rodando e a porta esta correta.");
    const QStringList ls = linhas(saida);
    if (contemAlgum(alto, {"UNKNOWN HOST", "NAME OR SERVICE NOT KNOWN"}))
        return QStringLiteral("Host nao encontrado: ") + textos::aparar(ls.value(0));
    // The first line with either spelling wins, so a warning printed ahead of the error is passed
    // over: from "Warning: x" followed by "ERROR 1049: y" the second line is returned. "Error" in
    // mixed case does not match.
    for (const QString& l : ls)
        if (l.contains(QLatin1String("ERROR")) || l.contains(QLatin1String("error"))) return l;
    // Without such a line the first line stands in, and a client that printed nothing gets the
    // fixed text.
    return ls.isEmpty() ? QStringLiteral("Erro ao conectar.") : ls.first();
}
