#include "Interrupcao.h"

#include <condition_variable>
#include <mutex>

namespace nortavo::interrupcao {
namespace {
thread_local std::stop_token tokenAtual;
}

void setToken(std::stop_token t) { tokenAtual = std::move(t); }
std::stop_token token() { return tokenAtual; }
bool pedida() { return tokenAtual.stop_requested(); }

bool dormir(std::chrono::milliseconds tempo) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, tokenAtual, tempo, [] { return false; });
    return !tokenAtual.stop_requested();
}

Escopo::Escopo(std::stop_token t) : anterior_(tokenAtual) { tokenAtual = std::move(t); }
Escopo::~Escopo() { tokenAtual = std::move(anterior_); }

}  // namespace nortavo::interrupcao
