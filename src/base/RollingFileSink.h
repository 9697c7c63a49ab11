#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <QDate>

#include <spdlog/sinks/base_sink.h>

namespace nortavo::log {

// The program's log file, instalador.log in its folder, rolled over before a
// line when the file is over 10 MiB or the line belongs to a later day than the
// file's content. The rolled file becomes instalador-yyyy-MM-dd-N.log (the
// content's day, N the next free counter of that day), and every ".log" file
// directly in the folder last changed more than 30 days back is deleted.
// A line's time is the time spdlog stamped on it, so a test chooses the clock
// by logging with an explicit time.
class RollingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    static constexpr std::uintmax_t TAMANHO_MAXIMO = 10ull * 1024 * 1024;
    static constexpr std::chrono::hours IDADE_MAXIMA{30 * 24};

    // Creates the folder when missing and opens the file for appending; throws
    // IoError when either fails.
    explicit RollingFileSink(std::filesystem::path pasta);

    const std::filesystem::path& arquivo() const { return arquivo_; }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void abrir();
    bool deveRolar(QDate diaLinha) const;
    void rolar(std::chrono::system_clock::time_point agora);
    void apagarAntigos(std::chrono::system_clock::time_point agora) const;
    std::filesystem::path proximoRolado() const;
    void avisar(const std::string& problema);

    std::filesystem::path pasta_;
    std::filesystem::path arquivo_;
    std::ofstream saida_;
    std::uintmax_t tamanho_ = 0;
    QDate diaConteudo_;  // invalid while the file is empty
    bool avisado_ = false;
};

}  // namespace nortavo::log
