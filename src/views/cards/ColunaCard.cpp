/*
 * Stacks widgets in a vertical layout whose own spacing is 0, so that explicit spacers alone set
 * the gaps.
 */
#include "ColunaCard.h"

// The layout is installed on the card and owned by it, so this helper can be a short-lived local.
ColunaCard::ColunaCard(QWidget* card, const QMargins& margens, int gapLinha)
    : coluna_(new QVBoxLayout(card)), gapLinha_(gapLinha) {
    coluna_->setContentsMargins(margens);
    coluna_->setSpacing(0);
}

void ColunaCard::adicionar(QWidget* w, int extra, Qt::Alignment alinhamento, int esticar) {
    adicionarComGap(w, gapLinha_ + extra, alinhamento, esticar);
}

void ColunaCard::adicionarComGap(QWidget* w, int gap, Qt::Alignment alinhamento, int esticar) {
    // With a row gap of 8 and an extra of 2, a later row gets 10 above it; the first row gets
    // none, even if it asks for an extra.
    if (!primeira_ && gap > 0) coluna_->addSpacing(gap);
    primeira_ = false;
    coluna_->addWidget(w, esticar, alinhamento);
}
