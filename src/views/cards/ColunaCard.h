#pragma once

#include <QVBoxLayout>

// A card's single column: each widget in its own row with an exact gap above
// it (the row gap plus any extra), so the spacing does not depend on the style.
class ColunaCard {
public:
    ColunaCard(QWidget* card, const QMargins& margens, int gapLinha);

    // Adds a row; `extra` is added to the row gap above it (none above the first).
    void adicionar(QWidget* w, int extra = 0, Qt::Alignment alinhamento = {}, int esticar = 0);
    void adicionarComGap(QWidget* w, int gap, Qt::Alignment alinhamento = {}, int esticar = 0);
    // Ends a card whose rows keep their preferred heights.
    void fechar() { coluna_->addStretch(1); }

private:
    QVBoxLayout* coluna_;
    int gapLinha_;
    bool primeira_ = true;
};
