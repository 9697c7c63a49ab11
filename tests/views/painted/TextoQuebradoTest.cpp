#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "Pixels.h"
#include "views/painted/TextoQuebrado.h"
#include "views/theme/FabricaWidgets.h"
#include "views/theme/Paleta.h"

// A status line given less height than its text needs (a client error of many
// lines) never shows a half line: the last line that fits ends in "…", and the
// whole text is the tool tip.
namespace {

const QColor FUNDO{0x22, 0x26, 0x2F};

struct Caixa {
    QWidget janela;
    TextoQuebrado* linha;

    // The line inside a frame of a fixed height, as a card with no room left.
    Caixa(const QString& texto, int linhasDeAltura) {
        pixels::garantirTema();
        janela.setAutoFillBackground(true);
        QPalette p = janela.palette();
        p.setColor(QPalette::Window, FUNDO);
        janela.setPalette(p);
        linha = FabricaWidgets::linhaStatus(texto, Paleta::COR_ERRO);
        auto* layout = new QVBoxLayout(&janela);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(linha);
        const int altura = QFontMetrics(linha->font()).lineSpacing();
        linha->setMaximumHeight(linhasDeAltura * altura + altura / 2);  // half a line more than that
        janela.resize(320, linhasDeAltura * altura + altura / 2);
        janela.show();
        QApplication::processEvents();
    }

    // Asks for the tool tip as a resting mouse would; the text shown, if any.
    QString dica() {
        QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), linha->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(linha, &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

QString erroLongo() {
    QString t = QStringLiteral("Falha: ERROR 2005 (HY000): Unknown server host 'x' (-2)");
    for (int i = 0; i < 15; ++i) t += QStringLiteral("\nlinha %1 de um erro longo do cliente").arg(i);
    return t;
}

}  // namespace

TEST(TextoQuebrado, TextLongerThanItsRoomEndsInAnEllipsisAndShowsWholeAsToolTip) {
    Caixa c(erroLongo(), 3);
    ASSERT_TRUE(c.linha->cortado());
    EXPECT_EQ(c.dica(), erroLongo());

    // Nothing is drawn below the three lines that fit: no half line.
    const QImage img = pixels::renderizarOpaco(c.janela);
    const int altura = QFontMetrics(c.linha->font()).lineSpacing();
    const QRect abaixo(0, c.linha->y() + 3 * altura + 1, c.linha->width(), c.linha->height() - 3 * altura - 1);
    ASSERT_GT(abaixo.height(), 2);
    EXPECT_TRUE(pixels::perto(pixels::tinta(img, abaixo, FUNDO), FUNDO, 8)) << pixels::texto(pixels::tinta(img, abaixo, FUNDO));
    // The third line is drawn, ellipsis and all.
    const QRect terceira(0, c.linha->y() + 2 * altura, c.linha->width(), altura);
    EXPECT_FALSE(pixels::perto(pixels::tinta(img, terceira, FUNDO), FUNDO, 40));
}

TEST(TextoQuebrado, TextThatFitsHasNoToolTip) {
    Caixa c(QStringLiteral("Falha: Access denied for user 'root'@'localhost'"), 3);
    EXPECT_FALSE(c.linha->cortado());
    EXPECT_EQ(c.dica(), QString());
}
