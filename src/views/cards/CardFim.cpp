/*
 * Builds the closing page: a column with the success icon, the title, a bordered summary and the
 * button for opening the ERP. criarResumo sets the two summary labels while it builds the box, and
 * they show "..." until they are given a text. The card does not connect the button itself; the
 * window that creates the card does so through the member.
 */
#include "CardFim.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "views/cards/ColunaCard.h"
#include "views/painted/IconeSucesso.h"
#include "views/painted/PainelBorda.h"
#include "views/painted/RotuloCaminho.h"
#include "views/painted/TextoQuebrado.h"
#include "views/theme/FabricaWidgets.h"
#include "views/theme/Paleta.h"

namespace {

const QColor COR_RESUMO{0x1A, 0x1E, 0x2A};

}  // namespace

CardFim::CardFim(QWidget* parent) : QWidget(parent) {
    FabricaWidgets::corFundo(this, Paleta::COR_CONTEUDO);
    ColunaCard coluna(this, QMargins(28, 40, 28, 28), 12);

    icone = new IconeSucesso;
    coluna.adicionar(icone, 0, Qt::AlignHCenter);

    lblTitulo = FabricaWidgets::label(QStringLiteral("Instalacao concluida"), 20, true, Paleta::COR_TEXTO);
    lblTitulo->setAlignment(Qt::AlignCenter);
    coluna.adicionar(lblTitulo);

    pnlResumo = criarResumo();
    coluna.adicionar(pnlResumo);

    btnAbrirErp = FabricaWidgets::criarBotaoPrimario(QStringLiteral("Abrir o Nortavo"));
    btnAbrirErp->setFixedSize(200, 38);
    coluna.adicionar(btnAbrirErp, 8, Qt::AlignHCenter);
    coluna.fechar();
}

QWidget* CardFim::criarResumo() {
    auto* caixa = new PainelBorda(COR_RESUMO, Paleta::COR_CAMPO_BORDA, Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    auto* grade = new QGridLayout(caixa);
    grade->setContentsMargins(1 + 18, 1 + 14, 1 + 18, 1 + 14);  // inside the 1-pixel border
    grade->setHorizontalSpacing(6);
    grade->setVerticalSpacing(4);
    // Column 1 takes the spare width, so the captions stay as narrow as their text and the values
    // get the rest, which a long folder path needs.
    grade->setColumnStretch(1, 1);

    // The folder has nowhere to wrap, so it is shortened in the middle; the
    // database line wraps.
    lblResumoPasta = FabricaWidgets::linhaCaminho(QStringLiteral("..."), Paleta::COR_TEXTO);
    lblResumoBanco = FabricaWidgets::linhaStatus(QStringLiteral("..."), Paleta::COR_TEXTO);
    auto rotulo = [](const QString& texto) {
        QLabel* l = FabricaWidgets::labelCampo(texto);
        // Right-aligned so that captions of different length end at the same distance from their
        // values.
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    grade->addWidget(rotulo(QStringLiteral("Pasta:")), 0, 0);
    grade->addWidget(lblResumoPasta, 0, 1);
    grade->addWidget(rotulo(QStringLiteral("Banco:")), 1, 0);
    grade->addWidget(lblResumoBanco, 1, 1);
    return caixa;
}
