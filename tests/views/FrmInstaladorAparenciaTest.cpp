#include <fstream>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "AberturaJanela.h"
#include "DialogosTeste.h"
#include "ImpressaoQt.h"
#include "LayoutAssentado.h"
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

template <class T>
T* achar(QWidget& janela, const char* nome) {
    T* w = janela.findChild<T*>(QString::fromLatin1(nome));
    EXPECT_TRUE(w) << nome;
    return w;
}

// A folder text of at least 80 characters below `base`, its last name long.
QString pastaLonga(const QString& base) {
    QString p = QDir::toNativeSeparators(base + QStringLiteral("/uma-pasta-com-um-nome-bem-comprido-para-o-erp"));
    while (p.size() < 80) p += QLatin1Char('x');
    return p;
}

// Settings whose downloads go to a closed loopback port: entering step 1 starts
// the download, which then fails without leaving the machine.
nortavo::BuildSettings semRede() {
    nortavo::BuildSettings s = nortavo::BuildSettings::doBuild();
    s.releaseBaseUrl = QStringLiteral("http://127.0.0.1:9/api/v1");
    s.metadataHost = QStringLiteral("http://127.0.0.1:9");
    s.mysqlPackageBaseUrl = QStringLiteral("http://127.0.0.1:9");
    return s;
}

QRect emJanela(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint()), w->size()); }

// Types the folder on step 0 and presses "Avancar", as a user does.
void escolherPasta(QWidget& janela, const QString& pasta) {
    auto* campo = achar<QLineEdit>(janela, "txtPasta");
    auto* avancar = achar<QPushButton>(janela, "btnAvancar");
    ASSERT_TRUE(campo && avancar);
    campo->setText(pasta);
    QTest::mouseClick(avancar, Qt::LeftButton);
}

// The whole text of a status line is on screen: every line it needs at the
// label's width fits the label, the label its card, and the text's colour is
// drawn down to the last line.
::testing::AssertionResult lidoAteOFim(const QLabel* status, const QColor& cor) {
    const QFontMetrics fm(status->font());
    const QRect precisa =
        fm.boundingRect(QRect(0, 0, status->contentsRect().width(), 10000), Qt::TextWrapAnywhere, status->text());
    if (precisa.height() < 2 * fm.height())
        return ::testing::AssertionFailure() << "the text fits one line: " << status->text().toStdString();
    if (status->contentsRect().height() < precisa.height())
        return ::testing::AssertionFailure() << "the label is " << status->contentsRect().height()
                                             << " high, its text needs " << precisa.height();
    if (!QRect(QPoint(), status->parentWidget()->size()).contains(status->geometry()))
        return ::testing::AssertionFailure() << "the label runs out of its card";
    const QImage img = status->window()->grab().toImage();
    const QRect r = emJanela(status);
    const QRect ultima(r.left(), r.top() + precisa.height() - fm.height(), r.width(), fm.height());
    const QColor t = pixels::tinta(img, ultima, FrmInstalador::COR_CONTEUDO);
    if (!pixels::perto(t, cor, 40)) return ::testing::AssertionFailure() << "last line drawn in " << pixels::texto(t);
    return ::testing::AssertionSuccess();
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
        const QColor tTitulo = pixels::tinta(img, QRect(nome->mapTo(j.get(), QPoint()), nome->size()), fundo);
        EXPECT_TRUE(pixels::perto(tTitulo, titulo, 24)) << pixels::texto(tTitulo);
        const QColor tSub = pixels::tinta(img, QRect(subtitulo->mapTo(j.get(), QPoint()), subtitulo->size()), fundo);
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.j.isMinimized(); }, 30000));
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

// A failure that names a long folder is read to its end: the status line wraps
// onto the lines the text needs, inside the card, and nothing around it moves.
TEST(FrmInstaladorAparencia, StartUpFolderFailureNamingALongFolderIsShownWhole) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A file where a parent folder should be: the folder cannot be created.
    std::ofstream(tmp.filePath(QStringLiteral("arquivo")).toStdString()) << "x";
    const QString pasta = pastaLonga(tmp.filePath(QStringLiteral("arquivo")));
    DialogosTeste dialogos;
    const auto j = abrirComoNoInicio(dialogos, semRede());
    ASSERT_TRUE(j);
    auto* campo = achar<QLineEdit>(*j, "txtPasta");
    auto* status = achar<QLabel>(*j, "lblPastaStatus");
    auto* avancar = achar<QPushButton>(*j, "btnAvancar");
    ASSERT_TRUE(campo && status && avancar);
    const QRect avancarAntes = emJanela(avancar), campoAntes = emJanela(campo);

    escolherPasta(*j, pasta);
    ASSERT_TRUE(layoutAssentado());  // the layout follows the new text
    const QString texto = status->text();
    ASSERT_TRUE(texto.startsWith(QStringLiteral("Nao foi possivel criar a pasta: ") + pasta + QStringLiteral(": ")))
        << texto.toStdString();
    ASSERT_GT(texto.size(), pasta.size() + 34);  // the reason follows the folder

    EXPECT_TRUE(lidoAteOFim(status, FrmInstalador::COR_ERRO));
    EXPECT_EQ(emJanela(avancar), avancarAntes);
    EXPECT_EQ(emJanela(campo), campoAntes);
}

// The MySQL package's failure names the folder too, here one whose name is
// longer than a line: its status line keeps the two lines it always has, breaks
// inside the name and takes the further lines inside its card, with the button
// below it.
TEST(FrmInstaladorAparencia, StartUpMysqlPackageFailureNamingALongFolderIsShownWhole) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // One name longer than the line, with no place to break it.
    const QString pasta =
        QDir::toNativeSeparators(tmp.filePath(QStringLiteral("umapastacomumnomebemcomprido").repeated(4)));
    ASSERT_TRUE(QDir().mkpath(pasta));
    // A file where the temporary folder should be: the package has nowhere to go.
    std::ofstream((pasta + QStringLiteral("/.instalador-tmp")).toStdString()) << "x";
    DialogosTeste dialogos;
    const auto j = abrirComoNoInicio(dialogos, semRede());
    ASSERT_TRUE(j);
    auto* avancar = achar<QPushButton>(*j, "btnAvancar");
    auto* baixar = achar<QPushButton>(*j, "btnBaixarMysql");
    auto* verificar = achar<QPushButton>(*j, "btnVerificarMysql");
    auto* status = achar<QLabel>(*j, "lblMysqlStatus");
    ASSERT_TRUE(avancar && baixar && verificar && status);
    escolherPasta(*j, pasta);
    ASSERT_EQ(j->cardVisivel(), QStringLiteral("DOWNLOAD"));
    j->irParaEtapa(2);
    ASSERT_TRUE(layoutAssentado());  // the footer refresh of step 2
    const QRect avancarAntes = emJanela(avancar);

    QTest::mouseClick(baixar, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return baixar->isEnabled(); }, 60000));
    ASSERT_TRUE(layoutAssentado());
    ASSERT_TRUE(status->text().startsWith(QStringLiteral("Falha ao baixar: ")) && status->text().contains(pasta))
        << status->text().toStdString();
    EXPECT_TRUE(lidoAteOFim(status, FrmInstalador::COR_ERRO));
    EXPECT_TRUE(QRect(QPoint(), verificar->parentWidget()->size()).contains(verificar->geometry()));
    EXPECT_GE(verificar->geometry().top(), status->geometry().bottom());
    EXPECT_EQ(emJanela(avancar), avancarAntes);
}

// The final card's folder has nowhere to wrap: it is shortened in the middle,
// both ends readable, the whole folder in its tool tip, and again whenever the
// label's width changes.
TEST(FrmInstaladorAparencia, StartUpSummaryShortensALongFolderInTheMiddle) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString pasta = pastaLonga(tmp.path());
    DialogosTeste dialogos;
    const auto j = abrirComoNoInicio(dialogos, semRede());
    ASSERT_TRUE(j);
    auto* valor = achar<QLabel>(*j, "lblFimPasta");
    ASSERT_TRUE(valor);
    escolherPasta(*j, pasta);
    ASSERT_EQ(j->cardVisivel(), QStringLiteral("DOWNLOAD"));
    j->irParaEtapa(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return valor->text() != QStringLiteral("..."); }, 30000));
    ASSERT_TRUE(layoutAssentado());

    const auto confere = [&](const char* quando) {
        SCOPED_TRACE(quando);
        const QString visto = valor->text();
        const int largura = valor->contentsRect().width();
        EXPECT_TRUE(visto.contains(QChar(0x2026))) << visto.toStdString();
        EXPECT_LT(visto.size(), pasta.size());
        EXPECT_LE(valor->fontMetrics().horizontalAdvance(visto), largura) << visto.toStdString();
        const QString inicio = visto.section(QChar(0x2026), 0, 0), fim = visto.section(QChar(0x2026), 1);
        EXPECT_GE(inicio.size(), 4);
        EXPECT_GE(fim.size(), 4);
        EXPECT_TRUE(pasta.startsWith(inicio)) << visto.toStdString();
        EXPECT_TRUE(pasta.endsWith(fim)) << visto.toStdString();
        EXPECT_EQ(valor->toolTip().toStdString(), pasta.toStdString());
    };
    confere("in the window");
    const QRect r = emJanela(valor);
    EXPECT_TRUE(QRect(QPoint(), j->size()).contains(r));
    const QString naJanela = valor->text();
    valor->resize(valor->width() / 2, valor->height());
    confere("at half the width");
    EXPECT_LT(valor->text().size(), naJanela.size());
    valor->resize(4 * valor->fontMetrics().horizontalAdvance(pasta), valor->height());
    EXPECT_EQ(valor->text(), pasta);
    EXPECT_TRUE(valor->toolTip().isEmpty());
}

// The logs' scroll bar lies on the panel background, its track the lighter
// rail, like every other scroll bar of the theme, not on the log's own black.
TEST(FrmInstaladorAparencia, StartUpLogScrollBarHasThePanelBackgroundAndTheLighterTrack) {
    DialogosTeste dialogos;
    const auto j = abrirComoNoInicio(dialogos, semRede());
    ASSERT_TRUE(j);
    j->irParaEtapa(1);
    auto* log = achar<QPlainTextEdit>(*j, "logDownload");
    ASSERT_TRUE(log);
    QStringList linhas;
    for (int i = 0; i < 200; ++i) linhas << QStringLiteral("linha %1").arg(i);
    log->setPlainText(linhas.join(QLatin1Char('\n')));
    log->verticalScrollBar()->setValue(0);  // the thumb at the top, the track below it free
    QScrollBar* barra = log->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return barra->isVisible(); }, 30000));
    ASSERT_TRUE(layoutAssentado());

    const QImage img = j->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    const QRect r = emJanela(barra);
    const auto pixel = [&](qreal x, qreal y) {
        return img.pixelColor(int((r.left() + x) * dpr), int((r.top() + y) * dpr));
    };
    const qreal y = r.height() * 0.8;  // below the thumb
    for (qreal x : {0.5, 1.5, r.width() - 1.5}) {
        const QColor fundo = pixel(x, y);
        EXPECT_EQ(fundo.rgb(), QColor(0x22, 0x26, 0x2F).rgb()) << "at x " << x << ": " << pixels::texto(fundo);
    }
    const QColor trilho = pixel(r.width() / 2.0, y);
    EXPECT_EQ(trilho.rgb(), QColor(0x33, 0x39, 0x47).rgb()) << pixels::texto(trilho);
}
