#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

#include "ImpressaoQt.h"
#include "Pixels.h"
#include "views/cards/BarraCard.h"
#include "views/cards/CardDownload.h"
#include "views/theme/Paleta.h"

// Also run at UI scale 1.5 (tests/CMakeLists.txt).
namespace {

const QColor TRILHO(0x28, 0x2E, 0x3A);

struct Card {
    CardDownload card;
    Card() {
        pixels::garantirTema();
        card.resize(570, 420);
        card.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&card));
        if (const auto escala = pixels::escalaEsperada()) EXPECT_DOUBLE_EQ(card.devicePixelRatio(), *escala);
    }
};

// Device-pixel bounds of the pixels near the colour in the rows from y0 to y1
// (all rows by default), or an empty rect.
QRect tinta(const QImage& img, const QColor& cor, int tolerancia, int y0 = 0, int y1 = -1) {
    QRect r;
    for (int y = y0; y <= (y1 < 0 ? img.height() - 1 : y1); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (pixels::perto(img.pixelColor(x, y), cor, tolerancia)) r |= QRect(x, y, 1, 1);
    return r;
}

}  // namespace

// What the user reads: the whole percentage, in the muted colour, right of
// the track and inside the bar, at the scale the test runs under.
TEST(BarraCard, PercentageIsPaintedWholeBesideTheTrack) {
    Card c;
    QProgressBar* barra = c.card.barDownload;
    for (int valor : {0, 5, 37, 100}) {
        SCOPED_TRACE(valor);
        barra->setValue(valor);
        barra->setTextVisible(true);
        // The bar as it appears on its card (a grab of the bar alone fills its palette's background).
        const QImage img = c.card.grab(barra->geometry()).toImage();
        const qreal dpr = img.devicePixelRatio();
        const QRect texto = tinta(img, Paleta::COR_MUTED, 20);
        ASSERT_FALSE(texto.isEmpty()) << "no text in the muted colour";
        // Not cut: clear of the bar's top and bottom, as tall as the font draws it.
        EXPECT_GT(texto.top(), 0);
        EXPECT_LT(texto.bottom(), img.height() - 1);
        const QRect glifos = barra->fontMetrics().tightBoundingRect(barra->text());
        EXPECT_GE(texto.height(), (glifos.height() - 2) * dpr) << texto.height();
        EXPECT_GT(texto.height(), BarraCard::ALTURA_TRILHO * dpr) << texto.height();
        // Beside the track, at the bar's right end: the track's middle row ends before the text.
        const int meio = img.height() / 2;
        const QRect trilho = tinta(img, valor == 0 ? TRILHO : Paleta::COR_TEAL, 2, meio, meio);
        ASSERT_FALSE(trilho.isEmpty());
        EXPECT_LT(trilho.right(), texto.left());
        EXPECT_GT(texto.left(), img.width() * 3 / 4);
    }
}

TEST(BarraCard, TrackStaysEightHighAndTheTextFitsItsRect) {
    Card c;
    BarraCard* b = c.card.barra;
    const QFontMetrics fm = b->fontMetrics();
    EXPECT_GE(b->height(), fm.height());
    EXPECT_EQ(b->width(), 570 - 56);

    // Text hidden: the track spans the bar, centred in its height.
    EXPECT_EQ(b->retanguloTrilho(), QRect(0, (b->height() - 8) / 2, b->width(), 8));
    EXPECT_TRUE(b->retanguloTexto().isEmpty());

    b->setTextVisible(true);
    for (int valor : {0, 37, 100}) {
        SCOPED_TRACE(valor);
        b->setValue(valor);
        const QRect trilho = b->retanguloTrilho();
        const QRect texto = b->retanguloTexto();
        EXPECT_EQ(trilho.height(), 8);
        EXPECT_EQ(trilho.left(), 0);
        EXPECT_LE(trilho.right(), texto.left());  // the toolkit's strips share their edge
        EXPECT_EQ(texto.right(), b->rect().right());
        EXPECT_TRUE(b->rect().contains(texto));
        EXPECT_GE(texto.width(), fm.horizontalAdvance(b->text()));
        EXPECT_GE(texto.height(), fm.height());
    }

    // An indeterminate bar has no percentage, and its track spans the bar again.
    b->setRange(0, 0);
    EXPECT_TRUE(b->retanguloTexto().isEmpty());
}
