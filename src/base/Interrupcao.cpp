#include "Interrupcao.h"

#include <algorithm>

namespace nortavo::interrupcao {
namespace {
thread_local std::stop_token tokenAtual;
}

void setToken(std::stop_token t) { tokenAtual = std::move(t); }
std::stop_token token() { return tokenAtual; }
bool pedida() { return tokenAtual.stop_requested(); }

bool dormir(std::chrono::milliseconds tempo) {
    const auto fim = std::chrono::steady_clock::now() + tempo;
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    while (!pedida()) {
        const auto agora = std::chrono::steady_clock::now();
        if (agora >= fim) return true;
        cv.wait_for(lock, std::min<std::chrono::steady_clock::duration>(FATIA, fim - agora));
    }
    return false;
}

Escopo::Escopo(std::stop_token t) : anterior_(tokenAtual) { tokenAtual = std::move(t); }
Escopo::~Escopo() { tokenAtual = std::move(anterior_); }

}  // namespace nortavo::interrupcao
