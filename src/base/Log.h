#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace nortavo::log {

// Sets up the program's two outputs, the console and the rolling file
// logs/instalador.log below the given folder; called once at start, before the
// first line. Loggers made before it write to the console only.
void iniciar(const std::filesystem::path& pastaTrabalho);

// The logger of one class, by its dotted name (e.g.
// "nortavo.instalador.core.DownloadService"); created once, shared by all
// callers, writing to the program's console and file outputs.
std::shared_ptr<spdlog::logger> get(const std::string& nome);

// Logs a message with a failure attached; the file output appends the failure's
// type, message and chain of causes after the message.
void comFalha(spdlog::logger& logger, spdlog::level::level_enum nivel, std::string_view mensagem,
              const std::exception& falha);

}  // namespace nortavo::log
