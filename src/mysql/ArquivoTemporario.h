#pragma once

#include <filesystem>
#include <system_error>

// Deletes a file when the scope ends, whatever the way out; a failed deletion
// is ignored.
class ArquivoTemporario {
public:
    explicit ArquivoTemporario(std::filesystem::path caminho) : caminho_(std::move(caminho)) {}
    ~ArquivoTemporario() {
        std::error_code ignorado;
        std::filesystem::remove(caminho_, ignorado);
    }
    ArquivoTemporario(const ArquivoTemporario&) = delete;
    ArquivoTemporario& operator=(const ArquivoTemporario&) = delete;

    const std::filesystem::path& caminho() const { return caminho_; }

private:
    std::filesystem::path caminho_;
};
