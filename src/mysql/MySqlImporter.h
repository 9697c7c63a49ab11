#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "mysql/ImportacaoArquivo.h"
#include "mysql/MySqlLocator.h"
#include "mysql/ProcessRunner.h"

// Loads the base database through the command-line client: creates the
// database, feeds each SQL file of the dump folder to one client run, in a
// fixed order, and checks at the end that a known table exists.
class MySqlImporter {
public:
    struct ResultadoImport {
        bool sucesso = false;
        QString mensagem;

        bool operator==(const ResultadoImport&) const = default;
        QString toString() const;
    };

    // How importar reports its progress, on the thread that runs it.
    class ImportProgress {
    public:
        virtual ~ImportProgress() = default;
        virtual void onArquivo(const QString& nome, int indice, int total) = 0;
        virtual void onMensagem(const QString& mensagem) = 0;
    };

    static constexpr int TIMEOUT_CRIAR_DATABASE = 30;
    static constexpr int TIMEOUT_VERIFICACAO = 15;
    static inline const QString TABELA_VERIFICADA = QStringLiteral("mdfe");

    MySqlImporter(std::shared_ptr<ProcessRunner> runner, std::shared_ptr<MySqlLocator> locator,
                  ImportacaoArquivo::Prazos prazos = {});

    ResultadoImport importar(const QString& host, const QString& port, const QString& user, const QString& password,
                             const QString& database, const std::filesystem::path& dumpDir,
                             ImportProgress& progress) const;

    // The SQL files directly in the folder, in import order; empty when the
    // folder can't be listed.
    static std::vector<std::filesystem::path> listarArquivosSql(const std::filesystem::path& pasta);

    // The 10 arguments of one file import; the database goes in as
    // "--database=NAME".
    static QStringList buildComandoImport(const std::filesystem::path& mysqlPath, const QString& host,
                                          const QString& port, const QString& user,
                                          const std::filesystem::path& arquivoOpcoes, const QString& database);

    ResultadoImport criarDatabase(const std::filesystem::path& mysqlPath, const QString& host, const QString& port,
                                  const QString& user, const QString& password, const QString& database) const;

    ResultadoImport importarArquivo(const std::filesystem::path& mysqlPath, const QString& host, const QString& port,
                                    const QString& user, const QString& password, const QString& database,
                                    const std::filesystem::path& arquivo) const;

    static void notificar(ImportProgress& progress, const QString& mensagem);

    // The client's error text as the message, the log line and the card get it:
    // MariaDB's client repeats the whole failing statement, which may be
    // megabytes. Beyond a few KiB only the beginning, the last line that begins
    // with "ERROR" and the end are kept, at most TRECHO_ERRO UTF-16 units each,
    // each cut marked with the number of units left out. A cut falls on a line
    // start when one is near, and never inside a character.
    static QString resumirErroCliente(const QString& erro);
    static constexpr qsizetype TRECHO_ERRO = 4096;

    // Does the database exist and hold a table? Never fails: any trouble answers no.
    bool isDatabasePopulado(const QString& host, const QString& port, const QString& user, const QString& password,
                            const QString& database) const;

    // Does the table exist in the database?
    ResultadoImport smokeCheck(const std::filesystem::path& mysqlPath, const QString& host, const QString& port,
                               const QString& user, const QString& password, const QString& database,
                               const QString& tabela) const;

    // Quoting of names inside SQL texts.
    static QString identificador(const QString& nome);    // `name`, backticks doubled
    static QString dentroDeLiteral(const QString& nome);  // backslashes and single quotes doubled

private:
    // Runs one statement; the option file is gone when it returns.
    ProcessRunner::ProcessResult executarSql(const std::filesystem::path& mysqlPath, const QString& host,
                                             const QString& port, const QString& user, const QString& password,
                                             const QString& sql, int timeout) const;

    std::shared_ptr<ProcessRunner> runner_;
    std::shared_ptr<MySqlLocator> locator_;
    ImportacaoArquivo::Prazos prazos_;
};
