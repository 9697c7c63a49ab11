/*
 * Turns each log record into one line of text, for the console or for the log file. Both layouts
 * go through layout(), which teaches spdlog's pattern formatter four flags besides its own and
 * then compiles the pattern. While a line is formatted, each flag appends its piece straight to
 * the output buffer. The level and the logger's name come from the record; the thread's name and
 * the attached failure are asked for at that moment instead.
 */
#include "LogLayout.h"

#include <spdlog/pattern_formatter.h>

#include "base/FalhaAnexada.h"
#include "base/ThreadNome.h"

namespace nortavo::log {
namespace {

using spdlog::details::log_msg;
using spdlog::memory_buf_t;

void acrescentar(std::string_view texto, memory_buf_t& destino) {
    destino.append(texto.data(), texto.data() + texto.size());
}

// %N: the name of the thread that logs the line.
class FlagThread final : public spdlog::custom_flag_formatter {
public:
    void format(const log_msg&, const std::tm&, memory_buf_t& destino) override {
        acrescentar(thread::nome(), destino);
    }
    // spdlog copies a formatter by cloning it, and the copy needs flag objects of its own.
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<FlagThread>(); }
};

// %K: the level's upper-case name, left-aligned in 5 characters.
class FlagNivel final : public spdlog::custom_flag_formatter {
public:
    void format(const log_msg& msg, const std::tm&, memory_buf_t& destino) override {
        acrescentar(nome(msg.level), destino);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<FlagNivel>(); }

private:
    static std::string_view nome(spdlog::level::level_enum nivel) {
        // The padding is part of the literals, so the text after the level starts in the same
        // column on every line.
        switch (nivel) {
            case spdlog::level::trace: return "TRACE";
            case spdlog::level::debug: return "DEBUG";
            case spdlog::level::info: return "INFO ";
            case spdlog::level::warn: return "WARN ";
            case spdlog::level::err: return "ERROR";
            case spdlog::level::critical: return "FATAL";
            default: return "OFF  ";
        }
    }
};

// %W: the logger's abbreviated name.
class FlagNomeAbreviado final : public spdlog::custom_flag_formatter {
public:
    void format(const log_msg& msg, const std::tm&, memory_buf_t& destino) override {
        acrescentar(LogLayout::nomeAbreviado({msg.logger_name.data(), msg.logger_name.size()}), destino);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<FlagNomeAbreviado>();
    }
};

// %Q: the failure attached to the line, its lines ended like the log's lines.
class FlagFalha final : public spdlog::custom_flag_formatter {
public:
    explicit FlagFalha(std::string fimDeLinha) : fimDeLinha_(std::move(fimDeLinha)) {}

    void format(const log_msg&, const std::tm&, memory_buf_t& destino) override {
        const std::string* falha = FalhaAnexada::atual();
        // A line without a failure then ends in the blank that stands before %Q in the pattern.
        if (!falha) return;
        std::string_view resto = *falha;
        // With "\r\n" as line end, "a\nb" becomes "a\r\nb". The rest after the last break gets no
        // end here, since the formatter closes the whole line itself.
        for (auto quebra = resto.find('\n'); quebra != std::string_view::npos; quebra = resto.find('\n')) {
            acrescentar(resto.substr(0, quebra), destino);
            acrescentar(fimDeLinha_, destino);
            resto.remove_prefix(quebra + 1);
        }
        acrescentar(resto, destino);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<FlagFalha>(fimDeLinha_);
    }

private:
    std::string fimDeLinha_;
};

std::unique_ptr<spdlog::pattern_formatter> layout(const std::string& padrao) {
    const std::string fimDeLinha = spdlog::details::os::default_eol;
    auto formatador = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, fimDeLinha);
    // The flags have to be known before set_pattern, which compiles the pattern and looks each
    // letter up.
    formatador->add_flag<FlagThread>('N');
    formatador->add_flag<FlagNivel>('K');
    formatador->add_flag<FlagNomeAbreviado>('W');
    formatador->add_flag<FlagFalha>('Q', fimDeLinha);
    formatador->set_pattern(padrao);
    return formatador;
}

}  // namespace

std::unique_ptr<spdlog::formatter> LogLayout::console() { return layout("[%H:%M:%S] [%N] %K %n - %v"); }

std::unique_ptr<spdlog::formatter> LogLayout::arquivo() {
    return layout("%Y-%m-%d %H:%M:%S,%e %K [%N] %W - %v %Q");
}

std::string LogLayout::nomeAbreviado(std::string_view nome) {
    std::string abreviado;
    // "a.bc.Def" gives "a.", then "b.", and the loop stops at "Def", which is appended whole.
    for (auto ponto = nome.find('.'); ponto != std::string_view::npos; ponto = nome.find('.')) {
        // An empty part has no first character to keep, so only its dot remains: "a..B" stays
        // "a..B".
        if (ponto > 0) abreviado += nome.front();
        abreviado += '.';
        nome.remove_prefix(ponto + 1);
    }
    abreviado += nome;
    return abreviado;
}

}  // namespace nortavo::log
