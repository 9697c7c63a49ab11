#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

// What StageProgress drives: a progress bar and a status label. The views
// implement it over QProgressBar and QLabel; every call arrives on the UI thread.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual void setIndeterminate(bool indeterminate) = 0;
    virtual void setValue(int percent) = 0;
    virtual void setPercentTextVisible(bool visible) = 0;
    virtual void setLabel(const QString& text) = 0;
};

// Drives one card's bar and label from any thread, with a remaining-time
// estimate. Each operation posts exactly one refresh and never waits for it.
class StageProgress {
public:
    using Tarefa = std::function<void()>;
    using Poster = std::function<void(Tarefa)>;           // runs a task later on the UI thread
    using Relogio = std::function<std::chrono::system_clock::time_point()>;

    StageProgress(std::shared_ptr<ProgressDisplay> display, Poster poster, Relogio relogio = {});

    void begin(int64_t total, const QString& text);
    void add(int64_t bytes, const QString& text);
    void setAbsolute(int64_t value, const QString& text);
    void finish(const QString& text);
    void update(const QString& text);

private:
    // What a posted refresh may still read after this object is gone: the
    // display and the total, whose current value sets the bar's two flags.
    struct Compartilhado {
        std::shared_ptr<ProgressDisplay> display;
        std::atomic<int64_t> total{0};
    };

    void postar(Tarefa tarefa);

    std::shared_ptr<Compartilhado> compartilhado_;
    Poster poster_;
    Relogio relogio_;
    std::optional<std::chrono::system_clock::time_point> startedAt_;  // written only by begin
    std::atomic<int64_t> done_{0};
};
