/*
 * Hangs a sink on a named logger for the object's lifetime and keeps the level and text of each
 * message that reaches it. registros copies the list under a lock and the other queries work on
 * such a copy, so they may run while other threads log. Messages that the logger's own level
 * filters out are not recorded.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "base/Log.h"

// Collects what one named logger writes while this object lives.
class CapturaLog {
public:
    struct Linha {
        spdlog::level::level_enum nivel;
        std::string texto;
    };

    explicit CapturaLog(const std::string& nomeLogger)
        : logger_(nortavo::log::get(nomeLogger)), sink_(std::make_shared<Sink>()) {
        // The logger's sink list is changed here and in the destructor without a lock, so no other
        // thread may log through this logger at those moments.
        logger_->sinks().push_back(sink_);
    }
    ~CapturaLog() {
        auto& sinks = logger_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    // A copy would share sink_, and the first destructor to run would end the capture for both.
    CapturaLog(const CapturaLog&) = delete;
    CapturaLog& operator=(const CapturaLog&) = delete;

    std::vector<Linha> registros() const {
        std::lock_guard lock(sink_->m);
        return sink_->linhas;
    }

    // "<level> <message>" per line, oldest first (levels as spdlog names them: "info", "warning").
    std::vector<std::string> linhas() const {
        std::vector<std::string> r;
        for (const Linha& l : registros()) r.push_back(std::string(spdlog::level::to_string_view(l.nivel).data()) + " " + l.texto);
        return r;
    }
    std::string texto() const {
        std::string r;
        for (const std::string& l : linhas()) r += l + "\n";
        return r;
    }
    bool contem(const std::string& linha) const {
        const auto v = linhas();
        return std::find(v.begin(), v.end(), linha) != v.end();
    }
    // Lines that begin with the given text.
    std::vector<std::string> comeco(const std::string& prefixo) const {
        std::vector<std::string> r;
        // rfind from position 0 tests the start only; the level is part of the line, so a prefix
        // has to begin with it.
        for (const std::string& l : linhas())
            if (l.rfind(prefixo, 0) == 0) r.push_back(l);
        return r;
    }
    // Messages of one level, in order.
    std::vector<std::string> textos(spdlog::level::level_enum nivel) const {
        std::vector<std::string> r;
        for (const Linha& l : registros())
            if (l.nivel == nivel) r.push_back(l.texto);
        return r;
    }
    bool algumaContem(const std::string& trecho) const {
        for (const Linha& l : registros())
            if (l.texto.find(trecho) != std::string::npos) return true;
        return false;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        mutable std::mutex m;
        std::vector<Linha> linhas;

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            std::lock_guard lock(m);
            // The payload only points at text owned by the caller, so it is copied before the call
            // returns.
            linhas.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
        }
        void flush_() override {}
    };

    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<Sink> sink_;
};
