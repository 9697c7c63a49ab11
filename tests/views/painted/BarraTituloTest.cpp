/*
 * Shows the title bar alone in a frameless window of fixed size and checks the position, text and
 * colour of its parts to the pixel.
 */
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ImpressaoQt.h"
#include "Pixels.h"
#include "Principal.h"
#include "views/painted/BarraTitulo.h"
#include "views/painted/BotaoChrome.h"
#include "views/painted/LogoBadge.h"
#include "views/painted/PillVersao.h"
#include "views/theme/Paleta.h"

namespace {

// A frameless window holding only the bar, as the main window holds it.
struct Janela {
    QWidget janela;
    BarraTitulo* barra;

    // The theme is applied before any widget is built, because the title's and pill's widths
    // follow from the font.
    Janela() {
        pixels::garantirTema();
        janela.setWindowFlag(Qt::FramelessWindowHint);
        auto* coluna = new QVBoxLayout(&janela);
        coluna->setContentsMargins(0, 0, 0, 0);
        // The layout hands the bar to the window as its child, so the window deletes it and this
        // pointer is not to be freed.
        barra = new BarraTitulo(Principal::getVersao());
        coluna->addWidget(barra);
        // Takes up the spare height of the window, so that the bar keeps its own.
        coluna->addStretch(1);
        janela.resize(760, 200);
        janela.move(100, 100);
        janela.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&janela));
    }
};

}  // namespace

TEST(BarraTitulo, LayoutOfBadgeTitlePillAndButtons) {
    Janela j;
    BarraTitulo& b = *j.barra;
    EXPECT_EQ(b.height(), 8 + 26 + 8 + 1);
    EXPECT_EQ(b.logo->geometry(), QRect(16, 8, 26, 26));
    EXPECT_EQ(b.lblTitulo->text(), QStringLiteral("Instalador Nortavo"));
    EXPECT_EQ(b.lblTitulo->x(), 16 + 26 + 10 + 2);
    EXPECT_TRUE(b.lblTitulo->font().bold());
    EXPECT_EQ(b.pillVersao->text(), QStringLiteral("v") + Principal::getVersao());
    // QRect::right() is x + width - 1, so adding 1 gives the first free pixel; the gaps of 10 and
    // 4 follow.
    EXPECT_EQ(b.pillVersao->x(), b.lblTitulo->geometry().right() + 1 + 10 + 4);

    EXPECT_EQ(b.btnMinimizar->tipo(), BotaoChrome::Tipo::Minimizar);
    EXPECT_EQ(b.btnFechar->tipo(), BotaoChrome::Tipo::Fechar);
    EXPECT_EQ(b.btnFechar->size(), QSize(32, 28));
    EXPECT_EQ(b.btnFechar->geometry().right(), b.width() - 1 - 8);
    EXPECT_EQ(b.btnMinimizar->geometry().right() + 1 + 2, b.btnFechar->x());

    // Chrome background with a 1-pixel rule along the bottom.
    const QImage img = pixels::renderizarOpaco(b);
    // Column 300 has to stay clear of text and buttons, or these probes would hit their ink.
    EXPECT_EQ(img.pixelColor(300, 20).rgb(), Paleta::COR_CHROME.rgb());
    EXPECT_EQ(img.pixelColor(300, b.height() - 1).rgb(), Paleta::COR_REGRA.rgb());
    EXPECT_EQ(img.pixelColor(300, b.height() - 2).rgb(), Paleta::COR_CHROME.rgb());
}
