/*
 * Checks the application theme and the widgets of FabricaWidgets by what they end up as: palette,
 * resolved font, size and painted pixels. The tests first make sure that the theme is installed,
 * either directly or through Vitrine, which puts a widget in a visible panel and crops its picture
 * out of the rendered panel. Widgets handed to Vitrine belong to its panel and die with it; those
 * tested without a panel are deleted by the test itself.
 */
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ImpressaoQt.h"
#include "Pixels.h"
#include "base/Plataforma.h"
#include "views/theme/FabricaWidgets.h"
#include "views/theme/Paleta.h"

namespace {

// A card-coloured panel holding one widget at its natural size, shown.
struct Vitrine {
    QWidget painel;
    // The layout makes w a child of the panel, so the caller must not delete it. Left alignment
    // keeps w at its own preferred width instead of stretching it, and a largura of 0 leaves the
    // panel's width free.
    explicit Vitrine(QWidget* w, int largura = 0) {
        pixels::garantirTema();
        FabricaWidgets::corFundo(&painel, Paleta::COR_CONTEUDO);
        auto* coluna = new QVBoxLayout(&painel);
        coluna->setContentsMargins(10, 10, 10, 10);
        coluna->addWidget(w, 0, Qt::AlignLeft);
        if (largura) painel.setFixedWidth(largura);
        painel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&painel));
    }
    // The widget as painted over the panel, unfocused unless asked.
    QImage imagem(QWidget* w) {
        // Rendering the whole panel and cropping keeps the panel's background behind any part that
        // the widget leaves transparent, such as the inside of an outline button.
        const QImage tudo = pixels::renderizarOpaco(painel);
        return tudo.copy(QRect(w->mapTo(&painel, QPoint()), w->size()));
    }
};

}  // namespace

TEST(Tema, InstallsFusionTheDarkPaletteAndTheStyleSheetResource) {
    pixels::garantirTema();
    EXPECT_EQ(qApp->palette().color(QPalette::Window), Paleta::COR_FUNDO);
    EXPECT_EQ(qApp->palette().color(QPalette::Highlight), Paleta::COR_TEAL);
    EXPECT_EQ(qApp->palette().color(QPalette::ToolTipBase), QColor(0x3F, 0x4B, 0x5B));
    EXPECT_EQ(qApp->palette().color(QPalette::ToolTipText), QColor(255, 255, 255, 209));
    EXPECT_EQ(qApp->palette().color(QPalette::WindowText), QColor(255, 255, 255, 222));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("[class=\"primary\"]")));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("[class=\"outline-neutral\"]")));
    const QImage icone(QStringLiteral(":/icons/icon.png"));
    // A resource that is missing or can't be decoded gives a null image of size 0x0, so the size
    // check also proves that the icon loads.
    EXPECT_EQ(icone.size(), QSize(16, 16));
}

TEST(Tema, FontsFallBackToTheHostFamiliesAtTheirSizes) {
    pixels::garantirTema();
    // An invalid cor means that the text colour isn't checked, as for the text field. A hint gets
    // two spaces in front, even when its text is empty.
    struct Caso {
        QWidget* w;
        QString texto;
        int tamanho;
        bool negrito;
        QColor cor;
    };
    const QColor desc(0x8C, 0x96, 0xA5);
    const Caso casos[] = {
        {FabricaWidgets::labelTitulo("Titulo"), "Titulo", 16, true, QColor(0xF0, 0xF5, 0xFF)},
        {FabricaWidgets::labelDesc("Descricao"), "Descricao", 12, false, desc},
        {FabricaWidgets::labelCampo("Campo"), "Campo", 12, false, desc},
        {FabricaWidgets::labelHint("Dica"), "  Dica", 11, false, QColor(0x64, 0x6E, 0x7D)},
        {FabricaWidgets::labelHint(""), "  ", 11, false, QColor(0x64, 0x6E, 0x7D)},
        {FabricaWidgets::criarTextField("valor"), "valor", 13, false, {}},
    };
    // The expected family depends on the host: DejaVu Sans off Windows when familiasTexto() lists
    // more than one family, otherwise Segoe UI.
    const QString familia = nortavo::plataforma::familiasTexto().size() > 1 && !nortavo::plataforma::isWindows()
                                ? QStringLiteral("DejaVu Sans")
                                : QStringLiteral("Segoe UI");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        // Each case is either a label or a line edit, so one of the two casts is null and the
        // other gives the text.
        auto* l = qobject_cast<QLabel*>(c.w);
        auto* e = qobject_cast<QLineEdit*>(c.w);
        EXPECT_EQ(l ? l->text() : e->text(), c.texto);
        EXPECT_EQ(c.w->font().pixelSize(), c.tamanho);
        EXPECT_EQ(c.w->font().bold(), c.negrito);
        // QFontInfo names the family really used after font matching, whereas QFont::family()
        // would just repeat the one asked for.
        EXPECT_EQ(QFontInfo(c.w->font()).family(), familia);
        if (c.cor.isValid()) EXPECT_EQ(c.w->palette().color(QPalette::WindowText), c.cor);
        // These widgets have no parent. The EXPECT checks above don't leave the loop when they
        // fail, so this line is still reached.
        delete c.w;
    }
    std::unique_ptr<QPlainTextEdit> log(FabricaWidgets::criarAreaLog());
    EXPECT_EQ(log->font().pixelSize(), 11);
    EXPECT_EQ(QFontInfo(log->font()).family(),
              nortavo::plataforma::isWindows() ? QStringLiteral("Consolas") : QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(log->isReadOnly());
}

TEST(Tema, DescriptionWrapsInsteadOfWideningItsCard) {
    QLabel* desc = FabricaWidgets::labelDesc(QString("palavra ").repeated(40));
    Vitrine v(desc, 300);
    // Clearing the left alignment set by Vitrine lets the label fill the width inside the margins,
    // 300 - 2 * 10 = 280, so its height follows from wrapping at that width.
    v.painel.layout()->setAlignment(desc, {});
    v.painel.adjustSize();
    EXPECT_EQ(v.painel.width(), 300);
    // 40 words of 8 characters each, spaces included, can't fit in three lines of 280 pixels; a
    // label that didn't wrap would be one line high.
    EXPECT_GT(desc->height(), 3 * desc->fontMetrics().height());
}

TEST(Tema, ButtonClassesKeepTheirMinimumWidthsAndColours) {
    struct Caso {
        QPushButton* b;
        const char* classe;
        int minimo;
        QColor fundo;   // just inside the left edge
        QColor borda;   // top edge, mid-width
        QColor texto;
    };
    const Caso casos[] = {
        {FabricaWidgets::criarBotaoPrimario("OK"), "primary", 100, Paleta::COR_TEAL, Paleta::COR_TEAL, Qt::white},
        {FabricaWidgets::criarBotaoOutline("Voltar"), "outline-neutral", 92, Paleta::COR_CONTEUDO,
         QColor(0x3F, 0x4B, 0x5B), QColor(0xCB, 0xD5, 0xE1)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.classe);
        // The panel owns the button and is destroyed at the end of each round, so c.b must not be
        // used after it.
        Vitrine v(c.b);
        // The first button in a window may take the focus, and a focus look would change the
        // colours sampled below.
        c.b->clearFocus();
        EXPECT_EQ(c.b->property("class").toString(), QString::fromLatin1(c.classe));
        EXPECT_EQ(c.b->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_GE(c.b->width(), c.minimo);
        // The upper bound catches a button that is stretched: the primary one must be 100 to 109
        // pixels wide, the outline one 92 to 101.
        EXPECT_LT(c.b->width(), c.minimo + 10);
        const QImage img = v.imagem(c.b);
        const int meio = c.b->height() / 2;
        EXPECT_TRUE(pixels::perto(img.pixelColor(4, meio), c.fundo, 4)) << pixels::texto(img.pixelColor(4, meio));
        EXPECT_TRUE(pixels::perto(img.pixelColor(c.b->width() / 2, 0), c.borda, 4))
            << pixels::texto(img.pixelColor(c.b->width() / 2, 0));
        int tinta = 0;  // the text's colour somewhere in the middle
        for (int x = 0; x < c.b->width(); ++x)
            if (pixels::perto(img.pixelColor(x, meio), c.texto, 20)) ++tinta;
        EXPECT_GT(tinta, 0);
    }
}

TEST(Tema, StyledFieldKeepsItsLineAndInsetWithTheFocus) {
    QLineEdit* campo = FabricaWidgets::criarTextField("C:\\Nortavo");
    Vitrine v(campo, 300);
    // A widget has the focus only while its window is active, so without this the hasFocus() check
    // below could fail.
    v.painel.activateWindow();
    // The same pixels are expected in both rounds: taking the focus must neither recolour the
    // border nor shift the inside. The unfocused round comes first because nothing takes the focus
    // away again.
    for (bool foco : {false, true}) {
        SCOPED_TRACE(foco);
        if (foco) {
            campo->setFocus();
            QCoreApplication::processEvents();
            ASSERT_TRUE(campo->hasFocus());
        }
        const QImage img = v.imagem(campo);
        const int meio = campo->height() / 2;
        EXPECT_EQ(img.pixelColor(0, meio).rgb(), Paleta::COR_CAMPO_BORDA.rgb());
        EXPECT_EQ(img.pixelColor(campo->width() / 2, 0).rgb(), Paleta::COR_CAMPO_BORDA.rgb());
        EXPECT_EQ(img.pixelColor(0, 0).rgb(), Paleta::COR_CAMPO_BORDA.rgb());  // square corners
        EXPECT_EQ(img.pixelColor(3, meio).rgb(), Paleta::COR_CAMPO_BG.rgb());
    }
    EXPECT_EQ(campo->palette().color(QPalette::Text), Paleta::COR_TEXTO);
}
