#pragma once

#include <chrono>
#include <stop_token>

namespace nortavo::interrupcao {

// The stop token of the job running on this thread; the worker installs it
// around each job. Threads without one never see a stop request.
void setToken(std::stop_token token);
std::stop_token token();

// True when the calling thread was asked to stop.
bool pedida();

// Sleeps for the given time; returns false at once when a stop is requested.
bool dormir(std::chrono::milliseconds tempo);

// Installs a token for the lifetime of the scope (restores the previous one).
class Escopo {
public:
    explicit Escopo(std::stop_token t);
    ~Escopo();
    Escopo(const Escopo&) = delete;
    Escopo& operator=(const Escopo&) = delete;

private:
    std::stop_token anterior_;
};

}  // namespace nortavo::interrupcao
