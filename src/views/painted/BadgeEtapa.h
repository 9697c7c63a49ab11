#pragma once

#include <QLabel>

// The numbered disc of one step-trail row: a label that paints itself, from three dynamic
// properties: "preenchido" true gives a disc in "bg" with a check mark; anything
// else a ring with the step number in "fg".
class BadgeEtapa : public QLabel {
public:
    explicit BadgeEtapa(int indice, QWidget* parent = nullptr);

    int indice() const { return indice_; }
    QSize sizeHint() const override { return {28, 28}; }
    QSize minimumSizeHint() const override { return {28, 28}; }

    static const QColor COR_SEM_FG;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void pintarPreenchido(QPainter& p, int w, int h) const;
    void pintarContorno(QPainter& p, int w, int h) const;

    int indice_;
};
