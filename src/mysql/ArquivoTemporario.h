#pragma once

#include <filesystem>
#include <system_error>

#include "base/ArquivosSensiveis.h"

// Deletes a secret file when the scope ends, whatever the way out; a failed
// deletion is ignored. It takes over a file already registered as sensitive
// (MySqlDetector::criarArquivoOpcoes registers it before the password goes
// in), so until then the process exit, or a signal that ends the process,
// deletes it too.
class ArquivoTemporario {
public:
    explicit ArquivoTemporario(std::filesystem::path caminho) : caminho_(std::move(caminho)) {}
    ~ArquivoTemporario() {
        std::error_code ignorado;
        std::filesystem::remove(caminho_, ignorado);
        nortavo::arquivosSensiveis::esquecer(caminho_);
    }
    ArquivoTemporario(const ArquivoTemporario&) = delete;
    ArquivoTemporario& operator=(const ArquivoTemporario&) = delete;

    const std::filesystem::path& caminho() const { return caminho_; }

private:
    std::filesystem::path caminho_;
};
