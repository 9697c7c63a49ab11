/*
 * Lays out the install folder card as a column: title, description, the path field with its browse
 * button, two hints and a status line. It only builds the widgets and leaves three of them
 * reachable through public pointers; it neither checks the path nor reacts to the button. The
 * closing stretch takes the spare height, so the rows stay at the top.
 */
#include "CardPasta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "views/cards/ColunaCard.h"
#include "views/painted/TextoQuebrado.h"
#include "views/theme/FabricaWidgets.h"
#include "views/theme/Paleta.h"

CardPasta::CardPasta(const QString& pasta, QWidget* parent) : QWidget(parent) {
    FabricaWidgets::corFundo(this, Paleta::COR_CONTEUDO);
    ColunaCard coluna(this, QMargins(28, 28, 28, 28), 8);

    coluna.adicionar(FabricaWidgets::labelTitulo(QStringLiteral("Pasta de instalacao")));
    coluna.adicionar(FabricaWidgets::labelDesc(QStringLiteral(
                         "Escolha o diretorio onde o ERP Nortavo sera instalado. Recomendado: C:\\Nortavo")),
                     2);
    // With the gaps around it this puts 28 between description and caption: 8 above, 8 of its own
    // and 8 + 4 below.
    auto* espaco = new QLabel(QStringLiteral(" "));
    espaco->setFixedHeight(8);
    coluna.adicionar(espaco);
    coluna.adicionar(FabricaWidgets::labelCampo(QStringLiteral("Pasta de instalacao")), 4);

    auto* linhaCampo = new QWidget;
    auto* campo = new QHBoxLayout(linhaCampo);
    campo->setContentsMargins(0, 0, 0, 0);
    campo->setSpacing(6);
    txtPasta = FabricaWidgets::criarTextField(pasta);
    btnProcurar = FabricaWidgets::criarBotaoOutline(QStringLiteral("Procurar..."));
    // Only the path field stretches; the button keeps its preferred width.
    campo->addWidget(txtPasta, 1);
    campo->addWidget(btnProcurar);
    coluna.adicionar(linhaCampo);

    auto* linhaDicas = new QWidget;
    auto* dicas = new QHBoxLayout(linhaDicas);
    dicas->setContentsMargins(0, 0, 0, 0);
    dicas->setSpacing(16);
    dicas->addWidget(FabricaWidgets::labelHint(QStringLiteral("Pasta com permissao de escrita")));
    dicas->addWidget(FabricaWidgets::labelHint(QStringLiteral("Requer ~1,2 GB livres")));
    dicas->addStretch(1);
    coluna.adicionar(linhaDicas);

    // The last row: a failure that names a long folder wraps into the free
    // space below, where nothing else sits.
    lblPastaStatus = FabricaWidgets::linhaStatus(QStringLiteral(" "), Paleta::COR_MUTED);
    coluna.adicionar(lblPastaStatus);
    coluna.fechar();
}
