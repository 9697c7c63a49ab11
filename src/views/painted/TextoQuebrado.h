#pragma once

#include <QLabel>

class QPainter;

// A plain-text label that wraps onto as many lines as its width needs: at word
// boundaries, and inside a word that is longer than the line (a path), so no
// part of the text is ever cut off. It may keep room for a number of lines, so
// a text that needs no more than those moves nothing below it. Where the
// layout gives it less height than the text needs (a long client error), the
// last line that fits ends in "…" and the whole text is its tool tip.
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
    // Whether the text needs more lines than its current height shows.
    bool cortado() const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // Lays the text out at the width and gives its number of lines; draws it
    // when a painter is given, at most that many lines (all when 0).
    int dispor(int largura, QPainter* p = nullptr, const QPointF& origem = {}, int cabem = 0) const;
    // The contents less the margin: where the lines go.
    QRect areaTexto() const;
    int linhasQueCabem() const;

    int linhasReservadas_ = 1;
};
