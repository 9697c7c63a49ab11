#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "base/Log.h"

// Collects the messages of one logger for the life of the object. Create it
// before the code under test starts logging from other threads.
class CapturaLog {
public:
    explicit CapturaLog(const std::string& nomeLogger)
        : logger_(nortavo::log::get(nomeLogger)), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)) {
        sink_->set_pattern("%l|%v");
        logger_->sinks().push_back(sink_);
    }
    ~CapturaLog() {
        auto& s = logger_->sinks();
        s.erase(std::remove(s.begin(), s.end(), sink_), s.end());
    }
    CapturaLog(const CapturaLog&) = delete;
    CapturaLog& operator=(const CapturaLog&) = delete;

    // "level|message" per line, oldest first (levels as spdlog names them: "info", "warning").
    std::vector<std::string> linhas() const {
        auto v = sink_->last_formatted();
        for (auto& l : v)
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        return v;
    }
    bool contem(const std::string& linha) const {
        const auto v = linhas();
        return std::find(v.begin(), v.end(), linha) != v.end();
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};
