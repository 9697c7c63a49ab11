#pragma once

#include <filesystem>
#include <memory>

#include <QString>
#include <QStringList>

#include "mysql/MySqlLocator.h"
#include "mysql/ProcessRunner.h"

// Is the MySQL service running, and can the command-line client log in? Every
// check is a run of an outside program; the password only ever travels in a
// client option file that the current user alone can read.
class MySqlDetector {
public:
    struct ResultadoConexao {
        bool sucesso = false;
        QString mensagem;

        bool operator==(const ResultadoConexao&) const = default;
        QString toString() const;
    };

    static inline const QString SERVICO = QStringLiteral("MySQL80");
    static constexpr int TIMEOUT_SERVICO = 10;
    static constexpr int TIMEOUT_CONEXAO = 30;
    static const QString MSG_NAO_ENCONTRADO;

    MySqlDetector(std::shared_ptr<ProcessRunner> runner, std::shared_ptr<MySqlLocator> locator);

    // Through "sc query MySQL80": RUNNING anywhere in the output. Never throws.
    bool isServicoRodando() const;

    // Logs in with "SELECT 1". Never throws for an expected cause.
    ResultadoConexao validarConexao(const QString& host, const QString& port, const QString& user,
                                    const QString& password) const;

    // What every client run starts with: the client, its option file (first, as
    // the client requires) and the connection arguments. Host, port and user
    // each follow their option letter as its own argument, which both clients
    // (MySQL and MariaDB) take as the value whatever it begins with. Throws
    // std::invalid_argument when a path is empty.
    static QStringList argumentosConexao(const std::filesystem::path& mysqlPath, const QString& host,
                                         const QString& port, const QString& user,
                                         const std::filesystem::path& arquivoOpcoes);

    // The 11 arguments of one client run of one statement.
    static QStringList buildComandoConexao(const std::filesystem::path& mysqlPath, const QString& host,
                                           const QString& port, const QString& user,
                                           const std::filesystem::path& arquivoOpcoes, const QString& sql);

    // A new owner-only temporary file "[client]" + the quoted password. The
    // caller deletes it after the run. Throws nortavo::IoError.
    static std::filesystem::path criarArquivoOpcoes(const QString& password);

    // The user message for the combined output of a failed client run.
    static QString interpretarErroMysql(const QString& saida);

private:
    std::shared_ptr<ProcessRunner> runner_;
    std::shared_ptr<MySqlLocator> locator_;
};
