#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include <QString>

// The MySQL installer package job that "Baixar instalador do MySQL 8" queues:
// downloads the package into .instalador-tmp, checks its SHA-256 against the
// expected digest and only then hands it to msiexec, without waiting for it.
// Every failure on the way ends in one error line and the failure callback.
class JobMysqlInstalador {
public:
    using Postar = std::function<void(std::function<void()>)>;

    static inline const QString ARQUIVO = QStringLiteral("mysql-installer-community-8.0.37.0.msi");
    static inline const QString CAMINHO = QStringLiteral("/arquivos/mysql-installer-community-8.0.37.0.msi");
    static constexpr std::chrono::seconds TIMEOUT_CONEXAO{15};
    // Longest silence of the server once connected: a stalled transfer fails
    // instead of holding the worker.
    static constexpr std::chrono::seconds TIMEOUT_INATIVIDADE{60};

    struct Janela {
        std::function<void()> sucesso;
        std::function<void(QString mensagem)> falha;
        Postar postar;  // runs a task later on the UI thread
    };

    JobMysqlInstalador(QString url, std::filesystem::path pastaInstalacao, QString sha256Esperado, Janela janela);

    void operator()() const;

    // The package's address below the file server's base URL.
    static QString urlPacote(const QString& base);

private:
    std::filesystem::path baixar() const;
    void verificar(const std::filesystem::path& arquivo) const;
    static void abrir(const std::filesystem::path& arquivo);

    QString url_;
    std::filesystem::path pastaInstalacao_;
    QString sha256Esperado_;
    Janela janela_;
};
