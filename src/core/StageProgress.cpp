/*
 * Turns byte counts into a percentage, a remaining-time suffix and display updates that run as
 * posted tasks. begin records the start time and the total; add, setAbsolute and finish then
 * change the done count and go through update, which works out the text and percentage on the
 * calling thread. Posted tasks hold the shared state and never this object, so one still queued
 * does not depend on its lifetime.
 */
#include "StageProgress.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int percentual(int64_t feito, int64_t total) {
    if (total < 1) return 0;
    // Rounds half up: 1 of 8 bytes is 12.5 and shows as 13. The clamp holds a count past the total
    // at 100.
    const double p = std::floor(static_cast<double>(feito) * 100.0 / static_cast<double>(total) + 0.5);
    return static_cast<int>(std::clamp(p, 0.0, 100.0));
}

QString doisDigitos(int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// " • ~MM:SS restantes" from the average rate since the stage began; minutes are not capped.
QString sufixoRestante(int64_t feito, int64_t total, std::chrono::system_clock::duration decorrido) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(decorrido).count();
    // Counting at least one second keeps the first chunks from giving a huge rate. With 300 of
    // 1000 bytes done in 3 s the rate is 100 bytes/s, 700 remain and the suffix reads ~00:07.
    const double segundosDecorridos = std::max(static_cast<double>(ms) / 1000.0, 1.0);
    const double taxa = std::max(static_cast<double>(feito) / segundosDecorridos, 0.0001);
    const int64_t restante = std::max<int64_t>(total - feito, 0);
    const double faltam = std::ceil(static_cast<double>(restante) / taxa);
    // Far beyond any real estimate, but keeps the conversion defined.
    const int64_t segundos = faltam >= 9.2e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(faltam);
    return QStringLiteral(" \u2022 ~") + doisDigitos(segundos / 60) + QLatin1Char(':') + doisDigitos(segundos % 60) +
           QStringLiteral(" restantes");
}

}  // namespace

StageProgress::StageProgress(std::shared_ptr<ProgressDisplay> display, Poster poster, Relogio relogio)
    : compartilhado_(std::make_shared<Compartilhado>()),
      poster_(std::move(poster)),
      relogio_(relogio ? std::move(relogio) : Relogio([] { return std::chrono::system_clock::now(); })) {
    compartilhado_->display = std::move(display);
}

void StageProgress::begin(int64_t total, const QString& text) {
    // Not atomic, unlike the counters: begin must have returned before another thread calls
    // update.
    startedAt_ = relogio_();
    const bool conhecido = total >= 1;
    compartilhado_->total.store(conhecido ? total : 0);
    done_.store(0);
    postar([c = compartilhado_, conhecido, text] {
        c->display->setValue(0);
        c->display->setIndeterminate(!conhecido);
        c->display->setPercentTextVisible(conhecido);
        c->display->setLabel(text);
    });
}

void StageProgress::add(int64_t bytes, const QString& text) {
    if (bytes >= 1) done_.fetch_add(bytes);
    update(text);
}

void StageProgress::setAbsolute(int64_t value, const QString& text) {
    done_.store(value >= 1 ? value : 0);
    update(text);
}

void StageProgress::finish(const QString& text) {
    const int64_t total = compartilhado_->total.load();
    // With an unknown total the count stays as it is and the bar remains indeterminate.
    if (total >= 1) done_.store(total);
    update(text);
}

void StageProgress::update(const QString& text) {
    const int64_t feito = done_.load();
    const int64_t total = compartilhado_->total.load();
    const int p = percentual(feito, total);
    QString status = text;
    if (startedAt_ && feito >= 1 && total >= 1) status += sufixoRestante(feito, total, relogio_() - *startedAt_);
    postar([c = compartilhado_, p, status = std::move(status)] {
        const bool conhecido = c->total.load() >= 1;  // the total as it stands now, not at the call
        c->display->setIndeterminate(!conhecido);
        c->display->setValue(p);
        c->display->setPercentTextVisible(conhecido);
        c->display->setLabel(status);
    });
}

void StageProgress::postar(Tarefa tarefa) { poster_(std::move(tarefa)); }
