#pragma once

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "remote/RemoteClient.h"
#include "remote/TransferenciaHttp.h"

// The release-service client over HTTPS. Every request carries the installer
// token; downloads are retried, listings are not. Diagnostics go to the
// process's standard output and error, never to the log.
class ClienteApi : public RemoteClient {
public:
    // Time limits of the transfers; tests shorten them.
    struct Limites {
        std::chrono::milliseconds conexao{15'000};
        std::chrono::milliseconds resposta{120'000};  // until status and headers are in; the body is not limited
        std::chrono::milliseconds backoff{1'000};     // attempt n waits n times this after failing
    };

    using Resposta = RespostaHttp;

    using Instante = std::chrono::sys_time<std::chrono::milliseconds>;

    ClienteApi(const QString& baseUrl, const std::optional<QString>& token);
    ClienteApi(const QString& baseUrl, const std::optional<QString>& token, Limites limites);

    std::vector<RemoteFile> listFolderWithSize(const QString& directory) override;
    void downloadFile(const QString& remotePath, const std::filesystem::path& destination,
                      const ChunkCallback& onChunk) override;
    void close() override {}

    static std::optional<Instante> readLastModifiedFromResponse(const Resposta& resposta);
    static std::optional<Instante> parseLastModifiedString(const std::optional<QString>& texto);
    static QString tryReadBodyAsString(const Resposta& resposta);

    const QString& baseUrl() const { return baseUrl_; }
    const QString& token() const { return token_; }

private:
    struct Pedido;
    Pedido montarPedido(const QString& url, const char* accept) const;
    Pedido pedidoDownload(const QString& remotePath) const;
    TransferenciaHttp::Opcoes opcoes(const Pedido& pedido) const;
    // One attempt; returns the 5xx failure to wait on, throws every other failure.
    std::optional<std::string> tentarDownload(const Pedido& pedido, const QString& remotePath,
                                              const std::filesystem::path& destination,
                                              const ChunkCallback& onChunk) const;

    QString baseUrl_;
    QString token_;
    Limites limites_;
};
