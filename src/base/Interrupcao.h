#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace nortavo::interrupcao {

// The stop token of the job running on this thread; the worker installs it
// around each job (Escopo). Threads without one never see a stop request.
std::stop_token token();

// True when the calling thread was asked to stop.
bool pedida();

// Sleeps for the given time; returns false soon after a stop is requested.
bool dormir(std::chrono::milliseconds tempo);

// For tests: called on the sleeping thread once a sleep is under way (no stop
// seen at its start, time left), so a stop can be sent to it then and not
// before. Null (the default): nothing is called.
void observarSono(void (*observador)());

// How often a wait looks at the stop request. The waits use no std::stop_callback:
// with MinGW-w64's libstdc++ 12 the thread that removes one while it runs on
// another thread can wait for it forever.
inline constexpr std::chrono::milliseconds FATIA{20};

// Waits on cv until pronto() holds (true) or the calling thread is asked to
// stop (false). The condition variable is notified as pronto() changes.
template <typename Pronto>
bool esperar(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Pronto pronto) {
    while (!pronto()) {
        if (pedida()) return false;
        cv.wait_for(lock, FATIA);
    }
    return true;
}

// Installs a token for the lifetime of the scope (restores the previous one).
class Escopo {
public:
    explicit Escopo(std::stop_token t);
    ~Escopo();
    Escopo(const Escopo&) = delete;
    Escopo& operator=(const Escopo&) = delete;

private:
    const std::stop_token token_;
    const std::stop_token* const anterior_;
};

}  // namespace nortavo::interrupcao
