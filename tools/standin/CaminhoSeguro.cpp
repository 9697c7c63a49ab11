/*
 * Builds the path segment by segment below the root, dropping empty and "." segments, then
 * resolves links and compares the result with the root. The root must already be canonical, since
 * it is compared as given with a canonical path.
 */
#include "CaminhoSeguro.h"

#include <algorithm>
#include <system_error>

namespace nortavo::standin {
namespace fs = std::filesystem;

namespace {

// Compares whole path components, not characters, so /srv/dados2 is not inside /srv/dados.
bool dentroDe(const fs::path& raiz, const fs::path& caminho) {
    auto [fimRaiz, _] = std::mismatch(raiz.begin(), raiz.end(), caminho.begin(), caminho.end());
    return fimRaiz == raiz.end();
}

}  // namespace

std::optional<fs::path> resolverCaminho(const fs::path& raiz, const std::string& relativo) {
    if (relativo.empty() || relativo.front() == '/') return std::nullopt;
    // The explicit length 3 keeps the NUL in the search set; without it the literal would end
    // before that character.
    if (relativo.find_first_of(std::string("\\:\0", 3)) != std::string::npos) return std::nullopt;

    fs::path resultado = raiz;
    std::size_t inicio = 0;
    while (inicio <= relativo.size()) {
        auto barra = relativo.find('/', inicio);
        if (barra == std::string::npos) barra = relativo.size();
        std::string segmento = relativo.substr(inicio, barra - inicio);
        if (segmento == "..") return std::nullopt;
        if (!segmento.empty() && segmento != ".") resultado /= segmento;
        inicio = barra + 1;
    }

    // A link inside the folder must not lead out of it either.
    std::error_code erro;
    // The weak form accepts a path whose last parts don't exist yet, so a missing file still gives
    // a path here.
    fs::path real = fs::weakly_canonical(resultado, erro);
    if (erro || !dentroDe(raiz, real)) return std::nullopt;
    return resultado;
}

}  // namespace nortavo::standin
