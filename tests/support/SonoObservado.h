#pragma once

#include <atomic>

#include "base/Interrupcao.h"

// Counts, for its lifetime, the sleeps of interrupcao::dormir that got under
// way, so a test can send its stop to a sleep in progress (and not one about to
// start) without guessing how long the way there takes.
class SonoObservado {
public:
    SonoObservado() {
        contagem() = 0;
        nortavo::interrupcao::observarSono(&anotar);
    }
    ~SonoObservado() { nortavo::interrupcao::observarSono(nullptr); }
    SonoObservado(const SonoObservado&) = delete;
    SonoObservado& operator=(const SonoObservado&) = delete;

    int sonos() const { return contagem().load(); }

private:
    static std::atomic<int>& contagem() {
        static std::atomic<int> n{0};
        return n;
    }
    static void anotar() { ++contagem(); }
};
