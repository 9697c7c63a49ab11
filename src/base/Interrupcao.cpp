#include "Interrupcao.h"

#include <algorithm>
#include <atomic>

namespace nortavo::interrupcao {
namespace {
// A plain pointer to the innermost Escopo's token: with MinGW-w64's emulated TLS a
// thread_local destructor runs after the thread's TLS block was freed, and a
// std::stop_token there would drop its reference through freed memory.
thread_local const std::stop_token* tokenAtual = nullptr;
std::atomic<void (*)()> observadorSono{nullptr};
}  // namespace

std::stop_token token() { return tokenAtual ? *tokenAtual : std::stop_token(); }
bool pedida() { return tokenAtual && tokenAtual->stop_requested(); }

bool dormir(std::chrono::milliseconds tempo) {
    const auto fim = std::chrono::steady_clock::now() + tempo;
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    bool comecou = false;
    while (!pedida()) {
        const auto agora = std::chrono::steady_clock::now();
        if (agora >= fim) return true;
        if (!comecou) {
            comecou = true;
            if (const auto observador = observadorSono.load()) observador();
        }
        cv.wait_for(lock, std::min<std::chrono::steady_clock::duration>(FATIA, fim - agora));
    }
    return false;
}

void observarSono(void (*observador)()) { observadorSono = observador; }

Escopo::Escopo(std::stop_token t) : token_(std::move(t)), anterior_(tokenAtual) { tokenAtual = &token_; }
Escopo::~Escopo() { tokenAtual = anterior_; }

}  // namespace nortavo::interrupcao
