/*
 * Builds the title bar as one row of two groups: logo, title and version on the left, the window
 * buttons on the right. The base class paints the background and the bottom rule. The bar only
 * creates the buttons and connects nothing to them, so what a click does is up to the code that
 * holds the public pointers.
 */
#include "BarraTitulo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "views/painted/BotaoChrome.h"
#include "views/painted/LogoBadge.h"
#include "views/painted/PillVersao.h"
#include "views/theme/FabricaWidgets.h"
#include "views/theme/Paleta.h"

BarraTitulo::BarraTitulo(const QString& versao, QWidget* parent)
    : PainelBorda(Paleta::COR_CHROME, Paleta::COR_REGRA, Qt::BottomEdge, parent) {
    auto* linha = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the rule, which the base class paints on the
    // last pixel row.
    linha->setContentsMargins(0, 0, 0, 1);
    linha->setSpacing(0);

    auto* esquerda = new QHBoxLayout;
    esquerda->setContentsMargins(16, 8, 16, 8);
    esquerda->setSpacing(10);
    logo = new LogoBadge;
    lblTitulo = FabricaWidgets::label(QStringLiteral("Instalador Nortavo"), 13, true, Paleta::COR_TEXTO);
    // Presses on the title pass through to the bar, as they do on the logo and the pill, which set
    // this themselves.
    lblTitulo->setAttribute(Qt::WA_TransparentForMouseEvents);
    pillVersao = new PillVersao(versao);
    esquerda->addWidget(logo);
    esquerda->addSpacing(2);
    esquerda->addWidget(lblTitulo);
    esquerda->addSpacing(4);
    esquerda->addWidget(pillVersao);
    esquerda->addStretch(1);
    // The left group takes all the spare width, which pushes the buttons to the right-hand end.
    linha->addLayout(esquerda, 1);

    auto* direita = new QHBoxLayout;
    direita->setContentsMargins(8, 0, 8, 0);
    direita->setSpacing(2);
    btnMinimizar = criarBotaoChromeMin();
    btnFechar = criarBotaoChromeFec();
    direita->addWidget(btnMinimizar);
    direita->addWidget(btnFechar);
    linha->addLayout(direita);
}

BotaoChrome* BarraTitulo::criarBotaoChromeMin() { return new BotaoChrome(BotaoChrome::Tipo::Minimizar); }

BotaoChrome* BarraTitulo::criarBotaoChromeFec() { return new BotaoChrome(BotaoChrome::Tipo::Fechar); }

// The press is the bar's own, so the drag that follows stays with it.
void BarraTitulo::mousePressEvent(QMouseEvent* event) { event->accept(); }
