#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "ImpressaoQt.h"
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

// A client error of many lines, each short enough to take one line of the box.
QStringList linhasDoErro() {
    QStringList l{QStringLiteral("Falha: ERROR 2005 (HY000)")};
    for (int i = 0; i < 15; ++i) l << QStringLiteral("linha %1 de um erro longo").arg(i);
    return l;
}
QString erroLongo() { return linhasDoErro().join(u'\n'); }

// The line at `topo` (window coordinates) as the user should see it: the
// text given, in the line's font and colour, over the window's background.
QImage linhaEsperada(const Caixa& c, const QImage& como, int topo, const QString& texto) {
    QImage img(como.size(), como.format());
    img.setDevicePixelRatio(como.devicePixelRatio());
    img.fill(FUNDO);
    QPainter p(&img);
    p.setFont(c.linha->font());
    p.setPen(c.linha->palette().color(c.linha->foregroundRole()));
    const QRect area = c.linha->contentsRect().adjusted(c.linha->margin(), 0, -c.linha->margin(), 0);
    const QPointF origem(c.linha->x() + area.x(), topo);
    p.drawText(QRectF(origem, QSizeF(area.width(), QFontMetricsF(c.linha->font()).lineSpacing())),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, texto);
    return img;
}

// Pixels of the band that differ clearly between the two images.
int diferentes(const QImage& a, const QImage& b, const QRect& faixa) {
    int n = 0;
    for (int y = faixa.top(); y <= faixa.bottom(); ++y)
        for (int x = faixa.left(); x <= faixa.right(); ++x)
            if (!pixels::perto(a.pixelColor(x, y), b.pixelColor(x, y), 60)) ++n;
    return n;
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
    // The third line shows the rest of the text on one line, cut to the
    // width with "…"; not its own line alone, nor the rest running off the edge.
    const int largura = c.linha->contentsRect().width() - 2 * c.linha->margin();
    ASSERT_EQ(c.linha->linhasPara(largura), linhasDoErro().size()) << "each line of the fixture takes one line of the box";
    const int topo = c.linha->y() + c.linha->contentsRect().y() + c.linha->margin() +
                     qRound(2 * QFontMetricsF(c.linha->font()).lineSpacing());
    const QRect terceira = QRect(0, topo, c.janela.width(), altura) & img.rect();
    const QFontMetrics fm(c.linha->font());
    const QString resto = linhasDoErro().mid(2).join(u' ');
    const QString visto = fm.elidedText(resto, Qt::ElideRight, largura);
    ASSERT_TRUE(visto.endsWith(QChar(0x2026))) << visto.toStdString();
    EXPECT_LE(diferentes(img, linhaEsperada(c, img, topo, visto), terceira), 4) << visto.toStdString();
    for (const QString& outro : {linhasDoErro()[2], resto})
        EXPECT_GT(diferentes(img, linhaEsperada(c, img, topo, outro), terceira), 20) << outro.toStdString();
}

TEST(TextoQuebrado, TextThatFitsHasNoToolTip) {
    Caixa c(QStringLiteral("Falha: Access denied for user 'root'@'localhost'"), 3);
    EXPECT_FALSE(c.linha->cortado());
    EXPECT_EQ(c.dica(), QString());
}
