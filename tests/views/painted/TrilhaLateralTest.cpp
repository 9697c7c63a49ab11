/*
 * Checks a side panel of five step rows from three sides: where the rows and their parts lie, how
 * each row looks for a given open step, and which pixels the edges and empty areas get. Each test
 * builds its own Trilha, so nothing carries over between tests. The style test reads the
 * properties and palettes left by atualizarTrilha and then the rendered image, so a colour that is
 * set but not painted fails too.
 */
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "ImpressaoQt.h"
#include "Pixels.h"
#include "views/painted/BadgeEtapa.h"
#include "views/painted/TrilhaLateral.h"
#include "views/theme/Paleta.h"

namespace {

const QStringList NOMES{"Pasta", "Download", "Banco MySQL", "Importar", "Concluir"};
const QStringList SUBS{"Local da instalacao", "Arquivos e banco", "Conexao", "Banco base", "Pronto"};

struct Trilha {
    TrilhaLateral t{NOMES, SUBS};
    Trilha() {
        pixels::garantirTema();
        t.resize(TrilhaLateral::LARGURA, 420);
        t.show();
        // Geometry and pixels are read straight after construction, so the constructor waits until
        // the window is exposed and the layout has settled.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&t));
    }
};

QColor corTexto(QWidget* w) { return w->palette().color(QPalette::WindowText); }

}  // namespace

TEST(TrilhaLateral, GeometryOfThePanelAndItsRows) {
    Trilha tr;
    EXPECT_EQ(tr.t.width(), 190);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        QWidget* linha = tr.t.pnlEtapaItem[k];
        EXPECT_EQ(linha->y(), 20 + 62 * k);
        EXPECT_EQ(linha->height(), 62);
        // One pixel short of the panel's 190 is allowed, because the rule checked in the last test
        // takes column 189.
        EXPECT_GE(linha->width(), 189);
        EXPECT_EQ(tr.t.lblEtapaNome[k]->text(), NOMES[k]);
        EXPECT_EQ(tr.t.lblEtapaSub[k]->text(), SUBS[k]);
        EXPECT_EQ(tr.t.lblEtapaCircle[k]->indice(), k);
        const QRect badge = tr.t.lblEtapaCircle[k]->geometry();
        EXPECT_EQ(badge.size(), QSize(28, 28));
        EXPECT_EQ(badge.x(), 16);
        EXPECT_EQ(badge.y(), (62 - 28) / 2);
        EXPECT_EQ(tr.t.lblEtapaNome[k]->x(), 16 + 28 + 10);
        EXPECT_LT(tr.t.lblEtapaNome[k]->y(), tr.t.lblEtapaSub[k]->y());
    }
    // Five rows of 62 below a top gap of 20 end at 20 + 5 * 62 = 330; QRect::bottom() is the last
    // row inside, hence the + 1.
    EXPECT_EQ(tr.t.pnlEtapaItem[4]->geometry().bottom() + 1, 330);
}

TEST(TrilhaLateral, RestyleForEveryOpenStep) {
    Trilha tr;
    const QColor sub(0x64, 0x6E, 0x7D);
    const QColor atual(0x16, 0x1C, 0x26);
    const QColor tituloFuturo(0x5A, 0x64, 0x73);
    const QColor futuro(0x46, 0x50, 0x5F);
    struct Estilo {
        QColor bg;  // invalid: property absent
        QColor fg;
        bool preenchido;
        QColor titulo, subtitulo, fundo;
    };
    const Estilo feito{Paleta::COR_TEAL, Paleta::COR_TEAL, true, Paleta::COR_MUTED, sub, Paleta::COR_LATERAL};
    const Estilo corrente{{}, Paleta::COR_TEAL, false, Paleta::COR_TEXTO, Paleta::COR_MUTED, atual};
    const Estilo adiante{{}, futuro, false, tituloFuturo, futuro, Paleta::COR_LATERAL};

    // Forwards through every step, then back from 2 to 1.
    for (int i : {0, 1, 2, 3, 4, 2, 1}) {
        tr.t.atualizarTrilha(i);
        const QImage img = pixels::renderizarOpaco(tr.t);
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(testing::Message() << "step " << i << " row " << k);
            // With step 2 open, rows 0 and 1 are done, row 2 is current and rows 3 and 4 lie
            // ahead.
            const Estilo& e = k < i ? feito : k == i ? corrente : adiante;
            const BadgeEtapa* b = tr.t.lblEtapaCircle[k];
            // Going back from 4 to 2 turns rows 2 and 3 from done into current and ahead, so their
            // "bg" has to be removed again, not just left unused.
            EXPECT_EQ(b->property("bg").isValid(), e.bg.isValid());
            if (e.bg.isValid()) EXPECT_EQ(b->property("bg").value<QColor>(), e.bg);
            EXPECT_EQ(b->property("fg").value<QColor>(), e.fg);
            EXPECT_EQ(b->property("preenchido").toBool(), e.preenchido);
            EXPECT_EQ(corTexto(tr.t.lblEtapaNome[k]), e.titulo);
            EXPECT_EQ(corTexto(tr.t.lblEtapaSub[k]), e.subtitulo);
            // What is painted: the row's background beside the badge, and the badge's top edge.
            const QRect linha = tr.t.pnlEtapaItem[k]->geometry();
            EXPECT_EQ(img.pixelColor(linha.x() + 4, linha.y() + 4).rgb(), e.fundo.rgb());
            // Half the 28-pixel badge across (16 + 14) and one pixel below its top (17 + 1). The
            // wide tolerance of 40 leaves room for antialiasing on the edge.
            const QColor topo = img.pixelColor(linha.x() + 16 + 14, linha.y() + 17 + 1);
            EXPECT_TRUE(pixels::perto(topo, e.preenchido ? Paleta::COR_TEAL : e.fg, 40)) << pixels::texto(topo);
        }
    }
}

TEST(TrilhaLateral, RuleAlongTheRightEdgeAndBackgroundBelowTheRows) {
    Trilha tr;
    tr.t.atualizarTrilha(0);
    const QImage img = pixels::renderizarOpaco(tr.t);
    // The heights fall above the rows, in row 0, in row 2 and below the last row, so a row painted
    // over the rule would show.
    for (int y : {5, 40, 200, 400}) EXPECT_EQ(img.pixelColor(189, y).rgb(), Paleta::COR_BORDA_LATERAL.rgb()) << y;
    EXPECT_EQ(img.pixelColor(100, 10).rgb(), Paleta::COR_LATERAL.rgb());
    EXPECT_EQ(img.pixelColor(100, 380).rgb(), Paleta::COR_LATERAL.rgb());
}
