#include "Log.h"

#include <cstdio>
#include <mutex>

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include "base/FalhaAnexada.h"
#include "base/LogLayout.h"
#include "base/Plataforma.h"
#include "base/RollingFileSink.h"

namespace nortavo::log {
namespace {

// The console: standard output as it is when each line is written (spdlog's
// own sink on Windows keeps the handle it found first). The distributing sink
// above it holds the lock.
class Console : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t linha;
        formatter_->format(msg, linha);
        plataforma::escreverNaSaidaPadrao(std::string_view(linha.data(), linha.size()));
    }
    void flush_() override {}
};

// Every logger writes to one distributing sink, so the file output that
// iniciar adds reaches the loggers made before it, and one lock keeps the
// order of the lines the same in both outputs.
struct Saidas {
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> todas = std::make_shared<spdlog::sinks::dist_sink_mt>();
    std::shared_ptr<spdlog::sinks::sink> arquivo;

    Saidas() {
        auto console = std::make_shared<Console>();
        console->set_formatter(LogLayout::console());
        todas->add_sink(console);
    }
};

Saidas& saidas() {
    static Saidas* unicas = new Saidas;  // never destroyed: threads may log while the process ends
    return *unicas;
}

}  // namespace

std::shared_ptr<spdlog::logger> get(const std::string& nome) {
    auto& s = saidas();
    std::lock_guard lock(s.mutex);
    if (auto existente = spdlog::get(nome)) return existente;
    auto logger = std::make_shared<spdlog::logger>(nome, s.todas);
    logger->set_level(spdlog::level::info);
    spdlog::register_logger(logger);
    return logger;
}

void iniciar(const std::filesystem::path& pastaTrabalho) {
    auto& s = saidas();
    std::lock_guard lock(s.mutex);
    if (s.arquivo) s.todas->remove_sink(std::exchange(s.arquivo, nullptr));
    try {
        auto arquivo = std::make_shared<RollingFileSink>(pastaTrabalho / "logs");
        arquivo->set_formatter(LogLayout::arquivo());
        s.todas->add_sink(arquivo);
        s.arquivo = std::move(arquivo);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Falha no log em arquivo: %s; segue so no console.\n", e.what());
    }
}

void comFalha(spdlog::logger& logger, spdlog::level::level_enum nivel, std::string_view mensagem,
              const std::exception& falha) {
    if (!logger.should_log(nivel)) return;
    FalhaAnexada anexada(falha);
    logger.log(nivel, spdlog::string_view_t(mensagem.data(), mensagem.size()));
}

}  // namespace nortavo::log
