#pragma once

#include <QLabel>

// The version label of the title bar, drawn as a capsule with a teal outline.
class PillVersao : public QLabel {
public:
    explicit PillVersao(const QString& versao, QWidget* parent = nullptr);

    static const QColor COR_PREENCHIMENTO;

protected:
    void paintEvent(QPaintEvent* event) override;
};
