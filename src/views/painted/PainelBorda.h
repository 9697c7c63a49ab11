#pragma once

#include <QColor>
#include <QWidget>

// A panel with a flat background and a 1-pixel rule along the chosen edges
// (title bar, step trail, footer, summary box). Its contents margins keep the
// children off the rules.
class PainelBorda : public QWidget {
public:
    PainelBorda(const QColor& fundo, const QColor& borda, Qt::Edges bordas, QWidget* parent = nullptr);

    QColor fundo() const { return fundo_; }
    QColor borda() const { return borda_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fundo_;
    QColor borda_;
    Qt::Edges bordas_;
};
