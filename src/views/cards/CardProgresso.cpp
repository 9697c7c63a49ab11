/*
 * Builds the column that the progress cards share, with the three texts supplied by the subclass.
 * The widgets end up in public pointers, through which others move the bar, write the log and
 * start the job. Nothing is connected here.
 */
#include "CardProgresso.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "views/cards/BarraCard.h"
#include "views/cards/ColunaCard.h"
#include "views/theme/FabricaWidgets.h"
#include "views/theme/Paleta.h"

CardProgresso::CardProgresso(const Textos& textos, QWidget* parent) : QWidget(parent) {
    FabricaWidgets::corFundo(this, Paleta::COR_CONTEUDO);
    ColunaCard coluna(this, QMargins(28, 28, 28, 28), 8);

    coluna.adicionar(FabricaWidgets::labelTitulo(textos.titulo));
    coluna.adicionar(FabricaWidgets::labelDesc(textos.descricao), 2);

    barra = new BarraCard;
    barra->setProperty("card", true);  // the theme's track colour for the cards
    barra->setRange(0, 100);
    barra->setValue(0);
    barra->setTextVisible(false);
    coluna.adicionarComGap(barra, 12);

    lblEta = FabricaWidgets::label(QStringLiteral("Aguardando inicio..."), 12, false, Paleta::COR_MUTED);
    coluna.adicionar(lblEta);

    log = FabricaWidgets::criarAreaLog();
    // Stretch 1 hands the spare height to the log and pushes the button to the bottom, so the
    // column needs no fechar().
    coluna.adicionarComGap(log, 4, {}, 1);

    btnIniciar = FabricaWidgets::criarBotaoPrimario(textos.botao);
    coluna.adicionarComGap(btnIniciar, 12 + 8, Qt::AlignLeft);
}
