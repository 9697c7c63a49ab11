#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace nortavo::log {

// Sets up the program's two outputs, the console (standard output) and the
// rolling file logs/instalador.log below the given folder, for every logger,
// including those made before. Called once at start, before the first line; a
// later call moves the file output to the new folder. When the file can't be
// created, one line goes to standard error and the console goes on alone.
void iniciar(const std::filesystem::path& pastaTrabalho);

// The logger of one class, by its dotted name (e.g.
// "nortavo.instalador.core.DownloadService"); created once, shared by all
// callers, writing to the program's console and file outputs.
std::shared_ptr<spdlog::logger> get(const std::string& nome);

// Logs a message (taken as it is, not as a format) with a failure attached; the
// file output appends the failure's type, message and chain of causes after it.
void comFalha(spdlog::logger& logger, spdlog::level::level_enum nivel, std::string_view mensagem,
              const std::exception& falha);

}  // namespace nortavo::log
