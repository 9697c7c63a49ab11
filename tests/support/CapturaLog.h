#pragma once

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>

#include "base/Log.h"

// Collects the lines one named logger writes while this object lives, as
// "<level> <message>".
class CapturaLog {
public:
    explicit CapturaLog(const std::string& nome)
        : logger_(nortavo::log::get(nome)), sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)) {
        sink_->set_pattern("%l %v");
        logger_->sinks().push_back(sink_);
    }
    ~CapturaLog() {
        auto& s = logger_->sinks();
        s.erase(std::remove(s.begin(), s.end(), sink_), s.end());
    }
    CapturaLog(const CapturaLog&) = delete;
    CapturaLog& operator=(const CapturaLog&) = delete;

    std::string texto() const { return out_.str(); }
    std::vector<std::string> linhas() const {
        std::vector<std::string> r;
        std::istringstream in(out_.str());
        for (std::string l; std::getline(in, l);) r.push_back(l);
        return r;
    }
    bool contem(const std::string& linha) const {
        const auto v = linhas();
        return std::find(v.begin(), v.end(), linha) != v.end();
    }
    // Lines that begin with the given text.
    std::vector<std::string> comeco(const std::string& prefixo) const {
        std::vector<std::string> r;
        for (auto& l : linhas())
            if (l.rfind(prefixo, 0) == 0) r.push_back(l);
        return r;
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::ostringstream out_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};
