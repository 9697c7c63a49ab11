#pragma once

#include <QLabel>

class QPainter;

// A plain-text label that wraps onto as many lines as its width needs: at word
// boundaries, and inside a word that is longer than the line (a path), so no
// part of the text is ever cut off. It may keep room for a number of lines, so
// a text that needs no more than those moves nothing below it.
class TextoQuebrado : public QLabel {
public:
    explicit TextoQuebrado(const QString& texto, QWidget* parent = nullptr);

    void setLinhasReservadas(int linhas);
    // Lines the current text takes at the given width.
    int linhasPara(int largura) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int largura) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // Lays the text out at the width; draws it when a painter is given.
    int dispor(int largura, QPainter* p = nullptr, const QPointF& origem = {}) const;

    int linhasReservadas_ = 1;
};
