#include "Log.h"

#include <mutex>

#include <spdlog/sinks/stdout_sinks.h>

namespace nortavo::log {

std::shared_ptr<spdlog::logger> get(const std::string& nome) {
    static std::mutex m;
    std::lock_guard lock(m);
    if (auto existente = spdlog::get(nome)) return existente;
    static auto console = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>(nome, console);
    logger->set_level(spdlog::level::info);
    spdlog::register_logger(logger);
    return logger;
}

void iniciar(const std::filesystem::path&) {}

void comFalha(spdlog::logger& logger, spdlog::level::level_enum nivel, std::string_view mensagem,
              const std::exception& falha) {
    logger.log(nivel, "{} {}", mensagem, falha.what());
}

}  // namespace nortavo::log
