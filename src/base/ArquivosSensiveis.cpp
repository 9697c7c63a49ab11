#include "ArquivosSensiveis.h"

#include <mutex>
#include <set>
#include <system_error>

namespace nortavo::arquivosSensiveis {
namespace {
std::mutex m;
std::set<std::filesystem::path>& registrados() {
    static auto* s = new std::set<std::filesystem::path>;  // never destroyed: used at exit
    return *s;
}
}  // namespace

void registrar(const std::filesystem::path& arquivo) {
    std::lock_guard lock(m);
    registrados().insert(arquivo);
}

void esquecer(const std::filesystem::path& arquivo) {
    std::lock_guard lock(m);
    registrados().erase(arquivo);
}

void apagarTodos() {
    std::lock_guard lock(m);
    for (const auto& a : registrados()) {
        std::error_code ignorado;
        std::filesystem::remove(a, ignorado);
    }
    registrados().clear();
}

}  // namespace nortavo::arquivosSensiveis
