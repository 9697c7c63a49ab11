#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "AberturaJanela.h"
#include "DialogosTeste.h"
#include "Pixels.h"
#include "base/BuildSettings.h"
#include "core/InstaladorConfig.h"
#include "views/FrmInstalador.h"
#include "views/painted/BarraTitulo.h"
#include "views/painted/BotaoChrome.h"
#include "views/painted/LogoBadge.h"
#include "views/painted/PillVersao.h"
#include "views/painted/TrilhaLateral.h"

namespace {

// The real window, its step starts counted instead of run, its look reachable.
class Janela : public FrmInstalador {
public:
    explicit Janela(Dialogos& d) : FrmInstalador(d, nortavo::BuildSettings::doBuild()) {}

    BarraTitulo* barra() const { return static_cast<BarraTitulo*>(barraTitulo); }
    QPoint ponto() const { return dragPoint; }
    QLabel* badge(int k) const { return lblEtapaCircle[k]; }
    QLabel* nome(int k) const { return lblEtapaNome[k]; }
    QWidget* item(int k) const { return pnlEtapaItem[k]; }
    QLineEdit* pasta() const { return txtPasta; }
    QCheckBox* chk() const { return chkSenhaCustom; }
    QWidget* senha() const { return pnlSenhaCustom; }
    QLabel* fimPasta() const { return lblFimPasta; }
    QLabel* fimBanco() const { return lblFimBanco; }
    int escolhas = 0, downloads = 0, msis = 0, verificacoes = 0, imports = 0, aberturas = 0;
    std::vector<QPushButton*> botoesDosCards() const {
        return {btnProcurar, btnIniciarDownload, btnBaixarMysql, btnVerificarMysql, btnIniciarImport, btnAbrirErp};
    }

protected:
    void escolherPasta() override { ++escolhas; }
    void iniciarDownload() override { ++downloads; }
    void baixarEAbrirMysqlMsi() override { ++msis; }
    void verificarConexaoMysql() override { ++verificacoes; }
    void iniciarImport() override { ++imports; }
    void concluirEAbrirErp() override { ++aberturas; }
    void validarEAvancarPasta() override {}
    void prepararCardFim() override {}
};

// As at start-up: the theme before the window is built.
struct Fixture {
    bool tema = (pixels::garantirTema(), true);
    DialogosTeste dialogos;
    Janela j{dialogos};
    Fixture() {
        j.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&j));
    }
};

// Of the pixels inside r (logical coordinates of the image's widget), the one
// that differs most from the background: the colour of a text's strokes.
QColor tinta(const QImage& img, const QRect& r, const QColor& fundo) {
    const qreal dpr = img.devicePixelRatio();
    const QRect px(QPoint(qRound(r.left() * dpr), qRound(r.top() * dpr)), r.size() * dpr);
    QColor melhor = fundo;
    int maior = -1;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const int d = std::abs(c.red() - fundo.red()) + std::abs(c.green() - fundo.green()) +
                          std::abs(c.blue() - fundo.blue());
            if (d > maior) maior = d, melhor = c;
        }
    return melhor;
}

}  // namespace

// The first thing every user sees, at every UI scale the suite runs under: the
// window exactly as start-up opens it, step 0 current, the rest ahead.
TEST(FrmInstaladorAparencia, StartUpShowsTheTrailStyledForStepZero) {
    DialogosTeste dialogos;
    const auto j = abrirComoNoInicio(dialogos);
    ASSERT_TRUE(j);
    const TrilhaLateral* trilha = nullptr;
    for (QWidget* w : j->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<TrilhaLateral*>(w)) trilha = t;
    ASSERT_TRUE(trilha);
    const QImage img = j->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    if (const auto escala = pixels::escalaEsperada()) ASSERT_DOUBLE_EQ(dpr, *escala);
    const QColor atual(0x16, 0x1C, 0x26), tituloFuturo(0x5A, 0x64, 0x73), futuro(0x46, 0x50, 0x5F);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(testing::Message() << "row " << k << " at scale " << dpr);
        const QColor fundo = k == 0 ? atual : FrmInstalador::COR_LATERAL;
        const QColor titulo = k == 0 ? FrmInstalador::COR_TEXTO : tituloFuturo;
        const QColor sub = k == 0 ? FrmInstalador::COR_MUTED : futuro;
        QLabel* nome = trilha->lblEtapaNome[k];
        QLabel* subtitulo = trilha->lblEtapaSub[k];
        EXPECT_EQ(trilha->pnlEtapaItem[k]->palette().color(QPalette::Window), fundo);
        EXPECT_EQ(nome->palette().color(QPalette::WindowText), titulo);
        EXPECT_EQ(subtitulo->palette().color(QPalette::WindowText), sub);

        // What is on screen: the row's background beside the badge and the texts' strokes.
        const QPoint linha = trilha->pnlEtapaItem[k]->mapTo(j.get(), QPoint(4, 4));
        const QColor pintado = img.pixelColor(qRound(linha.x() * dpr), qRound(linha.y() * dpr));
        EXPECT_EQ(pintado.rgb(), fundo.rgb()) << pixels::texto(pintado);
        const QColor tTitulo = tinta(img, QRect(nome->mapTo(j.get(), QPoint()), nome->size()), fundo);
        EXPECT_TRUE(pixels::perto(tTitulo, titulo, 24)) << pixels::texto(tTitulo);
        const QColor tSub = tinta(img, QRect(subtitulo->mapTo(j.get(), QPoint()), subtitulo->size()), fundo);
        EXPECT_TRUE(pixels::perto(tSub, sub, 24)) << pixels::texto(tSub);
    }
}

TEST(FrmInstaladorAparencia, WindowSettingsAndFixedSize) {
    Fixture f;
    EXPECT_EQ(f.j.windowTitle(), QStringLiteral("Nortavo - Instalador"));
    EXPECT_FALSE(f.j.windowIcon().isNull());
    EXPECT_EQ(f.j.size(), QSize(760, 520));
    EXPECT_EQ(f.j.minimumSize(), QSize(760, 520));
    EXPECT_EQ(f.j.maximumSize(), QSize(760, 520));
    // Rounded outline: the corners are cut, the edges' middles are not.
    const QRegion m = f.j.mask();
    EXPECT_FALSE(m.contains(QPoint(0, 0)));
    EXPECT_FALSE(m.contains(QPoint(759, 519)));
    EXPECT_TRUE(m.contains(QPoint(380, 0)));
    EXPECT_TRUE(m.contains(QPoint(0, 260)));
    EXPECT_EQ(f.j.barra()->pillVersao->text(), QStringLiteral("v1.0"));
    // The title bar is the content's first child, at the top, full width.
    EXPECT_EQ(f.j.barra()->geometry(), QRect(0, 0, 760, 43));
}

TEST(FrmInstaladorAparencia, DraggingTheTitleBarMovesTheWindowByThePointerOffset) {
    Fixture f;
    BarraTitulo* b = f.j.barra();
    const QPoint inicio = f.j.pos();
    const QPoint pontos[] = {QPoint(400, 20), b->logo->geometry().center(), b->lblTitulo->geometry().center(),
                             b->pillVersao->geometry().center()};
    for (const QPoint& p : pontos) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        QTest::mousePress(b, Qt::LeftButton, {}, p);
        EXPECT_EQ(f.j.ponto(), p);
        QTest::mouseMove(b, p + QPoint(30, 5));
        EXPECT_EQ(f.j.pos(), inicio + QPoint(30, 5));
        // The pressed point is under the pointer again; moving back restores the place.
        QTest::mouseMove(b, p - QPoint(30, 5));
        EXPECT_EQ(f.j.pos(), inicio);
        QTest::mouseRelease(b, Qt::LeftButton, {}, p);
    }
    // A press on a chrome button stays with the button.
    QTest::mousePress(b->btnMinimizar, Qt::LeftButton);
    EXPECT_EQ(f.j.ponto(), pontos[3]);
    QTest::mouseRelease(b->btnMinimizar, Qt::LeftButton);
}

TEST(FrmInstaladorAparencia, CloseButtonAndSystemCloseAskBeforeLeaving) {
    Fixture f;
    QTest::mouseClick(f.j.barra()->btnFechar, Qt::LeftButton);
    ASSERT_EQ(f.dialogos.perguntas.size(), 1u);
    EXPECT_EQ(f.dialogos.perguntas[0].mensagem, QStringLiteral("Deseja fechar o instalador?"));
    EXPECT_EQ(f.dialogos.encerramentos, 0);
    EXPECT_TRUE(f.j.isVisible());

    QCloseEvent fechar;
    QCoreApplication::sendEvent(&f.j, &fechar);
    EXPECT_FALSE(fechar.isAccepted());
    EXPECT_EQ(f.dialogos.perguntas.size(), 2u);
    EXPECT_TRUE(f.j.isVisible());

    f.dialogos.respostas = {true};
    QTest::mouseClick(f.j.barra()->btnFechar, Qt::LeftButton);
    EXPECT_EQ(f.dialogos.encerramentos, 1);
}

TEST(FrmInstaladorAparencia, MinimiseOnlyIconifies) {
    Fixture f;
    f.j.irParaEtapa(2);
    QTest::mouseClick(f.j.barra()->btnMinimizar, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.j.isMinimized(); }, 1000));
    EXPECT_EQ(f.j.cardVisivel(), QStringLiteral("MYSQL"));
    EXPECT_TRUE(f.dialogos.perguntas.empty());
}

TEST(FrmInstaladorAparencia, EnteringAStepRestylesTheTrail) {
    Fixture f;
    for (int i : {0, 1, 2, 3, 4, 3, 1}) {
        f.j.irParaEtapa(i);
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(testing::Message() << "step " << i << " row " << k);
            EXPECT_EQ(f.j.badge(k)->property("preenchido").toBool(), k < i);
            EXPECT_EQ(f.j.badge(k)->property("fg").value<QColor>(),
                      k <= i ? FrmInstalador::COR_TEAL : QColor(0x46, 0x50, 0x5F));
            EXPECT_EQ(f.j.nome(k)->palette().color(QPalette::WindowText),
                      k < i ? FrmInstalador::COR_MUTED : k == i ? FrmInstalador::COR_TEXTO : QColor(0x5A, 0x64, 0x73));
            EXPECT_EQ(f.j.item(k)->palette().color(QPalette::Window),
                      k == i ? QColor(0x16, 0x1C, 0x26) : FrmInstalador::COR_LATERAL);
        }
    }
}

TEST(FrmInstaladorAparencia, CardsStartWithTheirInitialTextsAndButtonsReachTheirSteps) {
    Fixture f;
    const QString esperado =
        QDir::toNativeSeparators(QString::fromStdU16String(InstaladorConfig::basePath().u16string()));
    EXPECT_EQ(f.j.pasta()->text(), esperado);
    EXPECT_FALSE(esperado.contains(QDir::separator() == '/' ? '\\' : '/'));
    EXPECT_EQ(f.j.fimPasta()->text(), QStringLiteral("..."));
    EXPECT_EQ(f.j.fimBanco()->text(), QStringLiteral("..."));
    EXPECT_FALSE(f.j.senha()->isVisibleTo(&f.j));

    const auto botoes = f.j.botoesDosCards();
    for (QPushButton* b : botoes) b->click();
    EXPECT_EQ(f.j.escolhas, 1);
    EXPECT_EQ(f.j.downloads, 1);
    EXPECT_EQ(f.j.msis, 1);
    EXPECT_EQ(f.j.verificacoes, 1);
    EXPECT_EQ(f.j.imports, 1);
    EXPECT_EQ(f.j.aberturas, 1);
    EXPECT_EQ(f.j.chk()->text(), QStringLiteral("Usar uma senha diferente da conexao padrao"));
}
