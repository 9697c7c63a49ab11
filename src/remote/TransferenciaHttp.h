#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>

#include "base/Falha.h"

// One answer: final status, headers in arrival order, the declared length and,
// for answers that are not streamed elsewhere, the body.
struct RespostaHttp {
    long status = 0;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    int64_t tamanhoDeclarado = -1;  // -1 when the server declares none
    QByteArray body;
    bool bodyCompleto = true;  // false when the transfer broke off in the body

    // First value of a header, by case-insensitive name.
    std::optional<QByteArray> header(const QByteArray& nome) const;
};

// A stop request of the calling thread ended the transfer.
class TransferenciaInterrompida : public nortavo::IoError {
public:
    TransferenciaInterrompida() : nortavo::IoError("Operação interrompida") {}
};

// One GET over libcurl on the calling thread. A stop request of the thread
// (nortavo::interrupcao) ends it at once.
class TransferenciaHttp {
public:
    struct Opcoes {
        std::chrono::milliseconds conexao{15'000};
        // Limit on the wait for the final status and headers; the body is not limited by it.
        std::optional<std::chrono::milliseconds> resposta;
        // Longest silence allowed once connected, headers and body alike.
        std::optional<std::chrono::milliseconds> inatividade;
        bool seguirRedirecionamentos = false;
        std::vector<std::string> headers;  // "Name: value"; "Name;" sends an empty value
    };

    // Where the body of the final answer goes; empty keeps it in memory.
    using Destino = std::function<void(const char*, std::size_t)>;
    // Called once the final status and headers are in. What it throws ends the
    // transfer and reaches the caller of executar.
    using AoCabecalhos = std::function<Destino(const RespostaHttp&)>;

    struct Resultado {
        RespostaHttp resposta;
        bool cabecalhos = false;                      // the final status and headers arrived
        std::optional<std::string> falhaTransporte;  // connection, time-out, broken body
    };

    TransferenciaHttp(const std::string& url, const Opcoes& opcoes);
    ~TransferenciaHttp();
    TransferenciaHttp(const TransferenciaHttp&) = delete;
    TransferenciaHttp& operator=(const TransferenciaHttp&) = delete;

    // Throws TransferenciaInterrompida on a stop request.
    Resultado executar(AoCabecalhos aoCabecalhos = {});

private:
    struct Estado;
    std::unique_ptr<Estado> e_;
};
