/*
 * Loads a folder of SQL files into a MySQL database, with one run of the command-line client per
 * file. importar finds the client, creates the database, lists and sorts the files, imports them
 * one after another and finally checks that a known table exists; the first step that fails ends
 * the sequence, and its work so far is not undone. Each step that contacts the server writes its
 * own option file with the password and holds it until its run is over. Single statements go
 * through the process runner, whole files through ImportacaoArquivo with the time limits given to
 * the constructor. The methods are const and hand results on by return value.
 */
#include "mysql/MySqlImporter.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include <QRegularExpression>

#include "base/Falha.h"
#include "base/Log.h"
#include "mysql/ArquivoTemporario.h"
#include "mysql/MySqlDetector.h"
#include "mysql/Textos.h"

namespace fs = std::filesystem;

namespace {

spdlog::logger& logger() {
    static const auto l = nortavo::log::get("nortavo.instalador.mysql.MySqlImporter");
    return *l;
}

std::string s(const QString& t) { return t.toStdString(); }

// Goes through UTF-16, the form QString uses, so a file name with characters outside the system's
// narrow code page survives on Windows.
QString nomeDe(const fs::path& p) { return QString::fromStdU16String(p.filename().u16string()); }

QString chaveOrdem(const QString& nome) {
    // Lower case makes the order ignore case, and the prefix moves names containing "flyway"
    // towards the end: "Flyway_history.sql" gets the key "zzz_flyway_history.sql" and follows
    // "sistema_mdfe.sql".
    const QString baixo = nome.toLower();
    return baixo.contains(QLatin1String("flyway")) ? QStringLiteral("zzz_") + baixo : baixo;
}

// The count a client run printed: the last line of its output, a decimal
// 32-bit integer.
std::optional<int> lerContagem(const QString& stdOut) {
    static const QRegularExpression numero(QStringLiteral("^[+-]?[0-9]+$"));
    // For "COUNT(*)\n3" the last piece is "3", so the column heading printed above the value is
    // passed over.
    const QString ultima = textos::aparar(stdOut.split(u'\n').last());
    if (!numero.match(ultima).hasMatch()) return std::nullopt;
    bool ok = false;
    // The pattern checks the form and toInt the range: 99999999999 matches the pattern but
    // overflows an int, so ok turns false and no count is returned.
    const int valor = ultima.toInt(&ok);
    return ok ? std::optional(valor) : std::nullopt;
}

}  // namespace

QString MySqlImporter::ResultadoImport::toString() const {
    return QStringLiteral("ResultadoImport[sucesso=%1, mensagem=%2]")
        .arg(sucesso ? QStringLiteral("true") : QStringLiteral("false"), mensagem);
}

MySqlImporter::MySqlImporter(std::shared_ptr<ProcessRunner> runner, std::shared_ptr<MySqlLocator> locator,
                             ImportacaoArquivo::Prazos prazos)
    : runner_(std::move(runner)), locator_(std::move(locator)), prazos_(prazos) {
    if (!runner_ || !locator_) throw std::invalid_argument("MySqlImporter: runner e locator sao obrigatorios");
}

QString MySqlImporter::identificador(const QString& nome) {
    // A copy, because replace edits in place. a`b comes back as `a``b`, with the outer quotes
    // already on.
    QString dentro = nome;
    return u'`' + dentro.replace(u'`', QStringLiteral("``")) + u'`';
}

QString MySqlImporter::dentroDeLiteral(const QString& nome) {
    QString r = nome;
    // a\b'c becomes a\\b''c. Neither replacement produces the character the other looks for, so
    // they don't disturb each other. The surrounding quotes are left to the caller, unlike in
    // identificador.
    return r.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("''"));
}

MySqlImporter::ResultadoImport MySqlImporter::importar(const QString& host, const QString& port, const QString& user,
                                                       const QString& password, const QString& database,
                                                       const fs::path& dumpDir, ImportProgress& progress) const {
    const auto mysql = locator_->localizar();
    if (!mysql) return {false, MySqlDetector::MSG_NAO_ENCONTRADO};

    notificar(progress, QStringLiteral("Criando database '") + database + QStringLiteral("'..."));
    // The failed result is handed on as it is, since its message already names the database. This
    // step comes before the folder is read, so a folder without SQL files still leaves the
    // database created.
    if (auto criado = criarDatabase(*mysql, host, port, user, password, database); !criado.sucesso) return criado;

    const auto arquivos = listarArquivosSql(dumpDir);
    // Also the outcome when the folder could not be listed; the log then has the reason.
    if (arquivos.empty())
        return {false, QStringLiteral("Nenhum arquivo .sql encontrado em: ") + textos::deCaminho(dumpDir)};
    logger().info("[MySqlImporter] {} arquivos SQL encontrados para importar.", arquivos.size());

    const int total = static_cast<int>(arquivos.size());
    for (int i = 0; i < total; ++i) {
        const QString nome = nomeDe(arquivos[i]);
        // Progress counts from 1 while the vector counts from 0: three files are reported as 1/3,
        // 2/3 and 3/3. Both calls come before the run, so the name shown is the file being worked
        // on.
        progress.onArquivo(nome, i + 1, total);
        notificar(progress, QStringLiteral("Importando: ") + nome + QStringLiteral(" (") + QString::number(i + 1) +
                                 u'/' + QString::number(total) + u')');
        const auto r = importarArquivo(*mysql, host, port, user, password, database, arquivos[i]);
        // Stops at the first failure. Files before this one were separate client runs and stay
        // imported.
        if (!r.sucesso) return {false, QStringLiteral("Falha ao importar ") + nome + QStringLiteral(": ") + r.mensagem};
    }

    notificar(progress, QStringLiteral("Verificando integridade do banco..."));
    // Only a failure is returned from here; the success text of the check gives way to the one
    // with the file count.
    if (auto verificado = smokeCheck(*mysql, host, port, user, password, database, TABELA_VERIFICADA);
        !verificado.sucesso)
        return verificado;
    return {true, QStringLiteral("Import concluido: %1 arquivos importados com sucesso.").arg(total)};
}

std::vector<fs::path> MySqlImporter::listarArquivosSql(const fs::path& pasta) {
    std::vector<std::pair<QString, fs::path>> achados;
    std::error_code erro;
    // The error_code overloads report trouble through erro instead of throwing. The loop tests
    // erro first, so a failed open or a failed step ends it at once.
    for (fs::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro)) {
        const QString nome = nomeDe(it->path());
        // The extension is compared in lower case, so "DUMP.SQL" is taken too. The key is stored
        // next to the path so that the sort need not compute it for each comparison.
        if (nome.toLower().endsWith(QLatin1String(".sql"))) achados.emplace_back(chaveOrdem(nome), it->path());
    }
    if (erro) {
        // Entries found before the error are thrown away: a partial list would be imported and
        // reported as if it were the whole dump.
        logger().warn("[MySqlImporter] Falha ao listar arquivos SQL em {}: {}", s(textos::deCaminho(pasta)),
                      erro.message());
        return {};
    }
    // By the key's character codes; equal keys keep a fixed order by name.
    std::sort(achados.begin(), achados.end(), [](const auto& a, const auto& b) {
        // The folder iterator promises no order, so the sort alone fixes it. Digits compare as
        // characters, not as numbers: "10_a.sql" comes before "2_a.sql". Keys are equal when names
        // differ in case alone, and then the names as written decide.
        if (a.first != b.first) return a.first < b.first;
        return nomeDe(a.second) < nomeDe(b.second);
    });
    std::vector<fs::path> arquivos;
    for (auto& [chave, caminho] : achados) arquivos.push_back(std::move(caminho));
    return arquivos;
}

// The dump file is not among the arguments; importarArquivo hands it to ImportacaoArquivo
// separately. Naming the character set makes the client treat the dump as utf8mb4 whatever its own
// default is.
QStringList MySqlImporter::buildComandoImport(const fs::path& mysqlPath, const QString& host, const QString& port,
                                              const QString& user, const fs::path& arquivoOpcoes,
                                              const QString& database) {
    // As the value of its option, never a plain argument: a name that begins
    // with "-" would be read as an option of its own ("--execute=...").
    return MySqlDetector::argumentosConexao(mysqlPath, host, port, user, arquivoOpcoes)
           << QStringLiteral("--default-character-set=utf8mb4") << QStringLiteral("--database=") + database;
}

// A non-zero exit code is returned, not thrown, and each caller judges it. Failures to write the
// option file pass through as exceptions, which is why the callers wrap this in a try block.
ProcessRunner::ProcessResult MySqlImporter::executarSql(const fs::path& mysqlPath, const QString& host,
                                                        const QString& port, const QString& user,
                                                        const QString& password, const QString& sql,
                                                        int timeout) const {
    const ArquivoTemporario opcoes(MySqlDetector::criarArquivoOpcoes(password));
    return runner_->run(MySqlDetector::buildComandoConexao(mysqlPath, host, port, user, opcoes.caminho(), sql),
                        timeout);
}

MySqlImporter::ResultadoImport MySqlImporter::criarDatabase(const fs::path& mysqlPath, const QString& host,
                                                            const QString& port, const QString& user,
                                                            const QString& password, const QString& database) const {
    // IF NOT EXISTS lets a database that is already there count as success; the character set and
    // collation then have no effect on it.
    const QString sql = QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + identificador(database) +
                        QStringLiteral(" CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;");
    try {
        const auto r = executarSql(mysqlPath, host, port, user, password, sql, TIMEOUT_CRIAR_DATABASE);
        if (r.exitCode == 0) {
            logger().info("[MySqlImporter] Database '{}' criado/verificado com sucesso.", s(database));
            return {true, QStringLiteral("Database criado.")};
        }
        const QString saida = r.combinedOutput();
        logger().error("[MySqlImporter] Falha ao criar database: {}", s(saida));
        return {false, QStringLiteral("Falha ao criar database '") + database + QStringLiteral("': ") + saida};
    } catch (const nortavo::Falha& e) {
        return {false, QStringLiteral("Erro ao criar database: ") + QString::fromStdString(e.what())};
    }
}

MySqlImporter::ResultadoImport MySqlImporter::importarArquivo(const fs::path& mysqlPath, const QString& host,
                                                              const QString& port, const QString& user,
                                                              const QString& password, const QString& database,
                                                              const fs::path& arquivo) const {
    const QString nome = nomeDe(arquivo);
    const auto excecao = [&](const QString& mensagem) {
        return ResultadoImport{false, QStringLiteral("Excecao ao importar ") + nome + QStringLiteral(": ") + mensagem};
    };
    // Declared outside the try block but filled inside it: creation errors are caught, yet the
    // file lives on to the end of the method. As a local of the block it would be deleted before
    // the client starts.
    std::optional<ArquivoTemporario> opcoes;
    try {
        opcoes.emplace(MySqlDetector::criarArquivoOpcoes(password));
    } catch (const nortavo::Falha& e) {
        return excecao(QString::fromStdString(e.what()));
    }
    // The option file outlives the child: it is removed when this returns.
    const auto d =
        ImportacaoArquivo(buildComandoImport(mysqlPath, host, port, user, opcoes->caminho(), database), arquivo, prazos_)
            .executar();

    using Tipo = ImportacaoArquivo::Desfecho::Tipo;
    // Failure and timeout are sorted out first; the exit code is looked at only after both.
    if (d.tipo == Tipo::Falha) return excecao(d.falha);
    if (d.tipo == Tipo::Timeout) return {false, QStringLiteral("Timeout ao importar: ") + nome};
    if (d.exitCode == 0) {
        logger().debug("[MySqlImporter] Importado: {}", s(nome));
        return {true, QStringLiteral("OK")};
    }
    const QString inteiro = textos::aparar(d.erro);
    const QString erro = resumirErroCliente(inteiro);
    logger().error("[MySqlImporter] Falha ao importar {}: exitCode={}, stderr={}", s(nome), d.exitCode, s(erro));
    // Searches the full text, not the shortened one, because the phrase could lie in a part that
    // resumirErroCliente cut out.
    if (inteiro.toUpper().contains(QLatin1String("ROW SIZE TOO LARGE")))
        return {false, QStringLiteral("Erro 'Row size too large' ao importar ") + nome +
                           QStringLiteral(". Certifique-se de que o banco-base.zip foi gerado com ROW_FORMAT=DYNAMIC. "
                                          "Saida: ") +
                           erro};
    // A client that failed without printing anything leaves just its exit code to report.
    if (!erro.isEmpty()) return {false, erro};
    return {false, QStringLiteral("Erro desconhecido (exitCode=%1)").arg(d.exitCode)};
}

namespace {

// How far from a cut a line start is taken instead, so a piece holds whole lines.
constexpr qsizetype PERTO_DE_LINHA = 256;

// A character above U+FFFF takes two UTF-16 units; true when i falls between them. The bounds come
// first so that both t[i - 1] and t[i] exist.
bool meioDePar(const QString& t, qsizetype i) {
    return i > 0 && i < t.size() && t[i].isLowSurrogate() && t[i - 1].isHighSurrogate();
}

// The end of a piece that begins at inicio and may reach fim: a line start
// near fim, else fim, never between the two halves of a surrogate pair.
qsizetype fimDeTrecho(const QString& t, qsizetype inicio, qsizetype fim) {
    if (fim >= t.size()) return t.size();
    // The search starts at fim - 1, so a cut that already falls on a line start stays put. With
    // fim 4096, a break at 4000 ends the piece at 4001, while one at 3000 is too far away and 4096
    // stands. Requiring the line start to lie past inicio keeps the piece from becoming empty.
    const qsizetype quebra = t.lastIndexOf(u'\n', fim - 1);
    if (quebra >= 0 && quebra + 1 > inicio && fim - (quebra + 1) <= PERTO_DE_LINHA) return quebra + 1;
    // Steps back, not forward, so the piece does not exceed its limit.
    return meioDePar(t, fim) ? fim - 1 : fim;
}

// The start of a piece that runs to the end and may begin at inicio.
qsizetype inicioDeTrecho(const QString& t, qsizetype inicio) {
    if (inicio <= 0) return 0;
    // The mirror of fimDeTrecho: the start moves forward only, which keeps the tail within its
    // limit. With inicio 10000, a break at 9999 leaves it there and one at 10100 moves it to
    // 10101. A break that is the very last character is refused, as nothing would follow it.
    const qsizetype quebra = t.indexOf(u'\n', inicio - 1);
    if (quebra >= 0 && quebra + 1 < t.size() && quebra + 1 - inicio <= PERTO_DE_LINHA) return quebra + 1;
    return meioDePar(t, inicio) ? inicio + 1 : inicio;
}

}  // namespace

QString MySqlImporter::resumirErroCliente(const QString& erro) {
    const qsizetype n = erro.size();
    // 3 * 4096 = 12288 units; up to that length the text is returned unchanged.
    if (n <= 3 * TRECHO_ERRO) return erro;
    // Ranges kept, in order: the beginning, the last "ERROR" line's start, the end.
    std::vector<std::pair<qsizetype, qsizetype>> trechos{{0, fimDeTrecho(erro, 0, TRECHO_ERRO)}};
    // The leading break in the search ties the match to a line start. A first line has no break
    // before it, hence the separate startsWith test; -1 means that no line begins with "ERROR".
    const qsizetype quebra = erro.lastIndexOf(QLatin1String("\nERROR"));
    const qsizetype linhaErro = quebra >= 0 ? quebra + 1 : (erro.startsWith(QLatin1String("ERROR")) ? 0 : -1);
    if (linhaErro >= 0) {
        const qsizetype fimLinha = erro.indexOf(u'\n', linhaErro);
        // Ends at the end of that line or after TRECHO_ERRO units, whichever comes first; a last
        // line without a break runs to n.
        trechos.emplace_back(linhaErro,
                             fimDeTrecho(erro, linhaErro, std::min(fimLinha < 0 ? n : fimLinha, linhaErro + TRECHO_ERRO)));
    }
    trechos.emplace_back(inicioDeTrecho(erro, n - TRECHO_ERRO), n);
    // The error line may lie inside the beginning or the end piece. Sorted by start, overlapping
    // ranges can be merged in one pass.
    std::sort(trechos.begin(), trechos.end());

    QString r;
    qsizetype ate = 0;  // end of what is already in r
    for (const auto& [inicio, fim] : trechos) {
        // Skips a range already covered. With n = 20000, no breaks near the cuts and the error
        // line at 18000 to 18100, the ranges are 0-4096, 15904-20000 and 18000-18100: the second
        // gets a marker for 11808 omitted units, the third is dropped here.
        if (fim <= ate) continue;
        if (inicio > ate) {
            r += QStringLiteral("\n[... %1 caracteres omitidos ...]\n").arg(inicio - ate);
            r += QStringView(erro).mid(inicio, fim - inicio);
        } else {
            // The range touches or overlaps what was copied, so only its part past ate is added,
            // without a marker.
            r += QStringView(erro).mid(ate, fim - ate);
        }
        ate = fim;
    }
    return r;
}

void MySqlImporter::notificar(ImportProgress& progress, const QString& mensagem) {
    progress.onMensagem(mensagem);
    logger().info("[MySqlImporter] {}", s(mensagem));
}

bool MySqlImporter::isDatabasePopulado(const QString& host, const QString& port, const QString& user,
                                       const QString& password, const QString& database) const {
    const auto mysql = locator_->localizar();
    if (!mysql) return false;
    // USE comes first so that a missing database fails the run instead of giving a count of 0. The
    // name is needed in two forms, quoted as an identifier there and as a string literal in the
    // WHERE clause.
    const QString sql = QStringLiteral("USE ") + identificador(database) +
                        QStringLiteral("; SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='") +
                        dentroDeLiteral(database) + QStringLiteral("';");
    try {
        const auto r = executarSql(*mysql, host, port, user, password, sql, TIMEOUT_VERIFICACAO);
        if (r.exitCode != 0) return false;  // also a database that does not exist
        const auto contagem = lerContagem(r.stdOut);
        // Thrown to reach the catch block below, which logs it and answers false like the other
        // failures.
        if (!contagem) throw nortavo::Falha("Contagem ilegivel na saida do mysql: \"" + s(r.stdOut) + "\"");
        return *contagem >= 1;
    } catch (const nortavo::Falha& e) {
        logger().warn("[MySqlImporter] Erro ao verificar populacao do banco: {}", e.what());
        return false;
    }
}

MySqlImporter::ResultadoImport MySqlImporter::smokeCheck(const fs::path& mysqlPath, const QString& host,
                                                         const QString& port, const QString& user,
                                                         const QString& password, const QString& database,
                                                         const QString& tabela) const {
    // The two-argument form of arg fills both markers in one pass, so a database name that itself
    // contains "%2" is left alone.
    const QString sql =
        QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='%1' AND table_name='%2';")
            .arg(dentroDeLiteral(database), dentroDeLiteral(tabela));
    try {
        const auto r = executarSql(mysqlPath, host, port, user, password, sql, TIMEOUT_VERIFICACAO);
        if (r.exitCode != 0)
            return {false, QStringLiteral("Smoke-check falhou: nao foi possivel consultar information_schema.")};
        const auto contagem = lerContagem(r.stdOut);
        // An unreadable answer is reported with the raw output, apart from a count of 0, which
        // means that the table is absent.
        if (!contagem) return {false, QStringLiteral("Smoke-check: resposta inesperada: ") + r.stdOut};
        if (*contagem >= 1) {
            logger().info("[MySqlImporter] Smoke-check OK: tabela '{}' existe.", s(tabela));
            return {true, QStringLiteral("Tabela '") + tabela + QStringLiteral("' verificada.")};
        }
        // %1 is used twice: for the table "mdfe" the message also names the file sistema_mdfe.sql.
        return {false, QStringLiteral("Smoke-check falhou: tabela '%1' nao foi criada no banco '%2'. Verifique se o "
                                      "dump contem o arquivo sistema_%1.sql.")
                           .arg(tabela, database)};
    } catch (const nortavo::Falha& e) {
        return {false, QStringLiteral("Excecao no smoke-check: ") + QString::fromStdString(e.what())};
    }
}
