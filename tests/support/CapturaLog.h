#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "base/Log.h"

// Collects what one class logs while it lives (level and message text).
class CapturaLog {
public:
    struct Linha {
        spdlog::level::level_enum nivel;
        std::string texto;
    };

    explicit CapturaLog(const std::string& nomeLogger)
        : logger_(nortavo::log::get(nomeLogger)), sink_(std::make_shared<Sink>()) {
        logger_->sinks().push_back(sink_);
    }
    ~CapturaLog() {
        auto& sinks = logger_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    CapturaLog(const CapturaLog&) = delete;
    CapturaLog& operator=(const CapturaLog&) = delete;

    std::vector<Linha> linhas() const {
        std::lock_guard lock(sink_->m);
        return sink_->linhas;
    }

    // Messages of one level, in order.
    std::vector<std::string> textos(spdlog::level::level_enum nivel) const {
        std::vector<std::string> r;
        for (const Linha& l : linhas())
            if (l.nivel == nivel) r.push_back(l.texto);
        return r;
    }

    bool algumaContem(const std::string& trecho) const {
        for (const Linha& l : linhas())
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
            linhas.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
        }
        void flush_() override {}
    };

    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<Sink> sink_;
};
