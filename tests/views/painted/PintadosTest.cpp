/*
 * Renders small painted widgets into images and compares chosen pixels with expected colours. Most
 * checks are tables: a case holds a factory and its probes, and verificar() builds the widget,
 * renders it once and tests each probe. Where the position of ink depends on the font, the tests
 * count matching pixels or measure their bounding box instead. Hover is produced by sending enter
 * and leave events straight to the button, without a mouse.
 */
#include <functional>
#include <memory>
#include <vector>

#include <QEnterEvent>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "ImpressaoQt.h"
#include "Pixels.h"
#include "views/painted/BadgeEtapa.h"
#include "views/painted/BotaoChrome.h"
#include "views/painted/IconeSucesso.h"
#include "views/painted/LogoBadge.h"
#include "views/painted/PillVersao.h"
#include "views/theme/Paleta.h"

namespace {

// One expected pixel: ink of a colour or nothing at all. A segment ending at a
// pixel corner (x, y) is probed in the pixel whose centre lies on it.
struct Sonda {
    int x;
    int y;
    QColor cor;  // invalid: the pixel stays (almost) transparent
};

// A default-constructed QColor is invalid, and verificar() reads that as "no ink here".
const QColor VAZIO;
const QColor BRANCO(Qt::white);

struct Caso {
    const char* nome;
    // Builds the widget when verificar() runs the case, and passes ownership to it.
    std::function<std::unique_ptr<QWidget>()> criar;
    std::vector<Sonda> sondas;
};

// An invalid QVariant stands for a property without a value, which is how the fallback forms are
// reached.
std::unique_ptr<QWidget> badge(QVariant preenchido, QVariant bg, QVariant fg) {
    auto b = std::make_unique<BadgeEtapa>(2);
    b->setProperty("preenchido", preenchido);
    b->setProperty("bg", bg);
    b->setProperty("fg", fg);
    return b;
}

std::unique_ptr<QWidget> chrome(BotaoChrome::Tipo tipo, bool sobre) {
    auto b = std::make_unique<BotaoChrome>(tipo);
    // No layout sizes the button here, so it gets its preferred size by hand before it is
    // rendered.
    b->resize(b->sizeHint());
    if (sobre) {
        // The point is the middle of the 32 by 28 button. sendEvent() delivers at once, so the
        // button is already hovered on return.
        QEnterEvent entrada(QPointF(16, 14), QPointF(16, 14), QPointF(16, 14));
        QCoreApplication::sendEvent(b.get(), &entrada);
    }
    return b;
}

void verificar(const Caso& caso) {
    std::unique_ptr<QWidget> w = caso.criar();
    const QImage img = pixels::renderizar(*w);
    for (const Sonda& s : caso.sondas) {
        const QColor c = img.pixelColor(s.x, s.y);
        // An alpha below 40 of 255 still counts as empty, which leaves room for the soft edge of a
        // nearby shape.
        if (!s.cor.isValid()) {
            EXPECT_LT(c.alpha(), 40) << caso.nome << " at " << s.x << "," << s.y << " " << pixels::texto(c);
        } else {
            // Asks for an alpha of 150, or less when the expected colour is itself translucent: an
            // expected alpha of 60 needs just 60.
            EXPECT_GE(c.alpha(), std::min(150, s.cor.alpha())) << caso.nome << " at " << s.x << "," << s.y;
            EXPECT_TRUE(pixels::perto(c, s.cor, 30))
                << caso.nome << " at " << s.x << "," << s.y << " got " << pixels::texto(c) << " want "
                << pixels::texto(s.cor);
        }
    }
}

// Ink pixels of one colour in a rectangle of the rendered widget.
int contar(QWidget& w, const QRect& area, const QColor& cor) {
    // The area is in widget pixels and both ends count: QRect(9, 8, 10, 12) covers x 9 to 18 and y
    // 8 to 19. Pale edge pixels are left out, so tests of text ask for a minimum and not an exact
    // number.
    const QImage img = pixels::renderizar(w);
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 150 && pixels::perto(c, cor, 30)) ++n;
        }
    return n;
}

}  // namespace

TEST(Pintados, GlyphsAndHoverOfTheChromeButtons) {
    using T = BotaoChrome::Tipo;
    const QColor m = Paleta::COR_MUTED;
    const QColor hoverMin = BotaoChrome::corHover(T::Minimizar);
    const QColor hoverFec = BotaoChrome::corHover(T::Fechar);
    // The minimise stroke runs along y 14 with ink from x 11 to 20 and none at 9 or 23. The close
    // glyph is two diagonals, such as (11, 9) to (20, 18), that cross near (16, 14); the gaps
    // between its arms are probed as empty.
    const std::vector<Caso> casos = {
        {"minimise", [] { return chrome(T::Minimizar, false); },
         {{11, 14, m}, {16, 14, m}, {20, 14, m}, {9, 14, VAZIO}, {23, 14, VAZIO}, {16, 11, VAZIO}, {3, 3, VAZIO}}},
        {"minimise hovered", [] { return chrome(T::Minimizar, true); },
         {{16, 14, m}, {3, 3, hoverMin}, {28, 24, hoverMin}}},
        {"close", [] { return chrome(T::Fechar, false); },
         {{11, 9, m}, {20, 18, m}, {20, 9, m}, {11, 18, m}, {16, 14, m}, {16, 9, VAZIO}, {16, 19, VAZIO},
          {3, 3, VAZIO}}},
        {"close hovered", [] { return chrome(T::Fechar, true); },
         {{16, 14, m}, {3, 3, hoverFec}, {16, 4, hoverFec}}},
    };
    for (const Caso& c : casos) verificar(c);

    auto b = chrome(T::Fechar, true);
    EXPECT_EQ(b->size(), QSize(32, 28));
    QEvent saida(QEvent::Leave);
    QCoreApplication::sendEvent(b.get(), &saida);
    // The factory moves the button out, so it can run once and b is null afterwards.
    verificar({"close after leaving", [&] { return std::move(b); }, {{3, 3, VAZIO}, {16, 14, m}}});
}

TEST(Pintados, StepBadgeFormsFollowItsThreeProperties) {
    const QColor teal = Paleta::COR_TEAL;
    const QColor futuro(0x46, 0x50, 0x5F);
    const QVariant nada;
    // Ring: bounded by (1,1) and 25x25, stroke 1.5. Disc: bounded by (1,1) and 26x26.
    const std::vector<Sonda> anel = {{13, 1, VAZIO}, {25, 13, VAZIO}, {6, 13, VAZIO}, {27, 13, VAZIO},
                                     {13, 27, VAZIO}};
    // Colours the first two probes, the ring's top and right side; the rest stay empty, (6, 13)
    // inside the ring among them. The order of the list above therefore matters.
    auto anelEm = [&](const QColor& cor) {
        std::vector<Sonda> s = anel;
        s[0].cor = cor;
        s[1].cor = cor;
        return s;
    };
    // The right edge shows the disc's extra pixel: ink at x 26, where the ring ends about x 25.
    // The white probes lie on the mark drawn over the teal.
    const std::vector<Sonda> disco = {{14, 1, teal}, {1, 14, teal}, {26, 14, teal}, {8, 8, teal},
                                      {2, 2, VAZIO}, {14, 27, VAZIO}, {11, 16, BRANCO}, {16, 13, BRANCO},
                                      {9, 14, BRANCO}, {18, 10, BRANCO}};
    const std::vector<Caso> casos = {
        {"current", [=] { return badge(false, nada, teal); }, anelEm(teal)},
        {"future", [=] { return badge(false, nada, futuro); }, anelEm(futuro)},
        {"no properties", [=] { return badge(nada, nada, nada); }, anelEm(BadgeEtapa::COR_SEM_FG)},
        {"done", [=] { return badge(true, teal, teal); }, disco},
        {"filled without bg", [=] { return badge(true, nada, nada); }, disco},
    };
    for (const Caso& c : casos) verificar(c);

    // The outline form draws its number (3 for index 2) in the ring's colour; the filled form none.
    auto contorno = badge(false, nada, futuro);
    // The rectangle lies wholly inside the ring, so the ring's own pixels, which have the same
    // colour, are not counted.
    EXPECT_GT(contar(*contorno, QRect(9, 8, 10, 12), futuro), 6);
    // The ring colour differs from the fill here, so a count of zero shows that the filled form
    // doesn't use it.
    auto cheio = badge(true, teal, futuro);
    EXPECT_EQ(contar(*cheio, QRect(0, 0, 28, 28), futuro), 0);
}

TEST(Pintados, SuccessIconAndLogoBadge) {
    const QColor teal = Paleta::COR_TEAL;
    // The white probes follow the mark from (18, 32) down to (28, 42) and up to (46, 22); (40, 40)
    // lies outside it and must still be teal.
    verificar({"success icon", [] { return std::make_unique<IconeSucesso>(); },
               {{32, 1, teal}, {1, 32, teal}, {62, 32, teal}, {32, 55, teal}, {2, 2, VAZIO}, {61, 61, VAZIO},
                {18, 32, BRANCO}, {23, 37, BRANCO}, {28, 42, BRANCO}, {37, 32, BRANCO}, {46, 22, BRANCO},
                {40, 40, teal}}});
    verificar({"logo", [] { return std::make_unique<LogoBadge>(); },
               {{13, 0, teal}, {0, 13, teal}, {25, 13, teal}, {13, 25, teal}, {2, 2, teal}, {0, 0, VAZIO}}});

    // The letter is white and centred by the font's metrics.
    LogoBadge logo;
    const QImage img = pixels::renderizar(logo);
    // Starts as a null rectangle, which uniting ignores, and grows to the bounding box of the
    // white pixels.
    QRect tinta;
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 26; ++x)
            if (pixels::perto(img.pixelColor(x, y), Qt::white, 40)) tinta |= QRect(x, y, 1, 1);
    ASSERT_FALSE(tinta.isEmpty());
    // Compares the free space on both sides: ink from x 7 to 18 leaves 7 on the left and 25 - 18 =
    // 7 on the right, a difference of 0. The vertical check allows one pixel more.
    EXPECT_LE(std::abs(tinta.left() - (25 - tinta.right())), 2);
    EXPECT_LE(std::abs(tinta.top() - (25 - tinta.bottom())), 3);
}

TEST(Pintados, VersionPillIsACapsuleWithTealOutlineAndText) {
    // Needed before the pill is measured, because its preferred size depends on the font.
    pixels::garantirTema();
    PillVersao pill(QStringLiteral("1.0"));
    EXPECT_EQ(pill.text(), QStringLiteral("v1.0"));
    pill.resize(pill.sizeHint());
    const int w = pill.width();
    const int h = pill.height();
    EXPECT_EQ(pill.contentsMargins(), QMargins(8, 2, 8, 2));
    const QColor teal = Paleta::COR_TEAL;
    verificar({"pill", [&] {
                   auto p = std::make_unique<PillVersao>(QStringLiteral("1.0"));
                   p->resize(w, h);
                   return p;
               },
               {{w / 2, 0, teal}, {w / 2, h - 1, teal}, {w / 2, 1, PillVersao::COR_PREENCHIMENTO},
                {0, 0, VAZIO}, {w - 1, h - 1, VAZIO}}});
    // rgb() leaves out the alpha, so fill and outline must differ in colour and not in opacity
    // alone.
    EXPECT_NE(PillVersao::COR_PREENCHIMENTO.rgb(), teal.rgb());
    // Insetting by the margins of 8 and 2 leaves out the outline's top and bottom rows, so the
    // teal counted here comes from the text.
    EXPECT_GT(contar(pill, QRect(8, 2, w - 16, h - 4), teal), 5);
}
