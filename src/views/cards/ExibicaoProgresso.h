#pragma once

#include <QPointer>

#include "core/StageProgress.h"

class QLabel;
class QProgressBar;

// What StageProgress drives on a card: its progress bar and its status label.
// Calls arrive on the UI thread; a widget already gone is skipped.
class ExibicaoProgresso : public ProgressDisplay {
public:
    ExibicaoProgresso(QProgressBar* barra, QLabel* label);

    void setIndeterminate(bool indeterminate) override;
    void setValue(int percent) override;
    void setPercentTextVisible(bool visible) override;
    void setLabel(const QString& text) override;

    // Runs a task later on the UI thread, from any thread.
    static StageProgress::Poster posterUi();

private:
    QPointer<QProgressBar> barra_;
    QPointer<QLabel> label_;
};
