#pragma once

#include <filesystem>
#include <system_error>

#include "base/ArquivosSensiveis.h"

// Deletes a file when the scope ends, whatever the way out; a failed deletion
// is ignored. Until then the process exit, or a signal that ends the
// process, deletes it too.
class ArquivoTemporario {
public:
    explicit ArquivoTemporario(std::filesystem::path caminho) : caminho_(std::move(caminho)) {
        nortavo::arquivosSensiveis::registrar(caminho_);
    }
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
