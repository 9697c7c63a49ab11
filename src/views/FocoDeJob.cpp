#include "FocoDeJob.h"

#include <utility>

#include <QPushButton>

void FocoDeJob::desativar(QPushButton* botao) {
    if (botao->hasFocus()) {
        dono_ = botao;
        botao->clearFocus();  // before the toolkit passes it on down the chain
    }
    botao->setEnabled(false);
}

void FocoDeJob::reativar(QPushButton* botao) {
    botao->setEnabled(true);
    if (dono_ == botao) devolver(botao);
}

void FocoDeJob::passarPara(QWidget* destino) {
    const bool concluido = std::exchange(concluido_, false);
    if (dono_) {
        devolver(destino);
        return;
    }
    if (!concluido || !destino->isEnabled() || !destino->isVisible()) return;
    const QWidget* atual = destino->window()->focusWidget();
    if (atual && atual->isVisible() && atual->testAttribute(Qt::WA_InputMethodEnabled)) return;  // typing there
    destino->setFocus(Qt::OtherFocusReason);
}

void FocoDeJob::devolver(QWidget* alvo) {
    dono_ = nullptr;
    // Only into the focus left parked, and only onto a button the user can reach now.
    if (alvo->window()->focusWidget() || !alvo->isEnabled() || !alvo->isVisible()) return;
    alvo->setFocus(Qt::OtherFocusReason);
}
