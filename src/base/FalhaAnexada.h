#pragma once

#include <exception>
#include <string>

namespace nortavo::log {

// The failure attached to the line the calling thread is logging. spdlog
// formats a line on the thread that logs it, so the file layout finds the
// failure here while the line is written; the console layout ignores it.
class FalhaAnexada {
public:
    explicit FalhaAnexada(const std::exception& falha);
    ~FalhaAnexada();
    FalhaAnexada(const FalhaAnexada&) = delete;
    FalhaAnexada& operator=(const FalhaAnexada&) = delete;

    // The text of the failure attached on this thread, or null when none is.
    static const std::string* atual();

    // The failure as the log shows it: "type: message", then one
    // "Caused by: type: message" line per cause, following Falha::causa() and
    // std::nested_exception; lines joined by '\n'.
    static std::string texto(const std::exception& falha);

private:
    std::string texto_;
    const std::string* anterior_;
};

}  // namespace nortavo::log
