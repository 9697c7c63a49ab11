#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <spdlog/formatter.h>

namespace nortavo::log {

// The two line layouts of the program's outputs.
class LogLayout {
public:
    // "[HH:mm:ss] [thread] LEVEL logger.full.Name - message"
    static std::unique_ptr<spdlog::formatter> console();
    // "yyyy-MM-dd HH:mm:ss,SSS LEVEL [thread] l.f.Name - message <failure>"; the
    // failure attached to the line (see FalhaAnexada) follows the blank, or nothing.
    static std::unique_ptr<spdlog::formatter> arquivo();

    // Every dot-separated part of the name but the last cut to its first
    // character: "nortavo.instalador.core.DownloadService" -> "n.i.c.DownloadService".
    static std::string nomeAbreviado(std::string_view nome);
};

}  // namespace nortavo::log
