/*
 * Forwards progress calls to a bar and a label through guarded pointers, and supplies the poster
 * that moves tasks to the UI thread.
 */
#include "ExibicaoProgresso.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

ExibicaoProgresso::ExibicaoProgresso(QProgressBar* barra, QLabel* label) : barra_(barra), label_(label) {}

void ExibicaoProgresso::setIndeterminate(bool indeterminate) {
    if (!barra_) return;
    if (indeterminate) {
        // QProgressBar shows a busy indicator for the range 0..0. A value such as 40 falls outside
        // it and is reset, so the bar needs a new setValue after returning to 0..100.
        barra_->setRange(0, 0);
    } else {
        barra_->setRange(0, 100);
    }
}

void ExibicaoProgresso::setValue(int percent) {
    if (barra_) barra_->setValue(percent);
}

void ExibicaoProgresso::setPercentTextVisible(bool visible) {
    if (barra_) barra_->setTextVisible(visible);
}

void ExibicaoProgresso::setLabel(const QString& text) {
    if (label_) label_->setText(text);
}

StageProgress::Poster ExibicaoProgresso::posterUi() {
    return [](StageProgress::Tarefa tarefa) {
        // Queued even when the caller is already on the UI thread, so tasks run later from the
        // event loop. The application object is the target, so a task does not depend on a card
        // still existing.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(tarefa), Qt::QueuedConnection);
    };
}
