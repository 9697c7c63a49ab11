/*
 * Brings a real dialog or window to a known state, lets posted layout work settle, grabs it into
 * an image and probes colours where the live widgets lie. Positions are computed in logical
 * coordinates and scaled by the image's device pixel ratio, so the same checks hold at 1.0 and
 * 1.5. Settling must come before each grab, or the picture may show the previous state. A picture
 * is saved after its checks, but a non-fatal failure does not stop the saving.
 */
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "AberturaJanela.h"
#include "DialogosTeste.h"
#include "ImpressaoQt.h"
#include "LayoutAssentado.h"
#include "Pixels.h"
#include "base/BuildSettings.h"
#include "core/StageProgress.h"
#include "views/FrmInstalador.h"
#include "views/GateSenha.h"

// Renders the password dialog and every card of the real window, and checks on
// each picture what it is taken to show. With NORTAVO_CAPTURAS naming a folder
// the images are written there as PNG files (scripts/screenshots.sh).
namespace {

// Expected colours written out here: a change of the title or track colour in the window has to be
// repeated in these constants.
const QColor COR_TITULO{0xF0, 0xF5, 0xFF};
const QColor COR_AVISO{0xFA, 0xCC, 0x15};
const QColor TRILHO_CARD{0x28, 0x2E, 0x3A};
const QChar RETICENCIAS(0x2026);

// Opens protected widgets and setters of the real window to the tests. Its two job overrides are
// empty, so visiting the download and import cards through this class starts neither job.
class Janela : public FrmInstalador {
public:
    Janela(Dialogos& d, const std::filesystem::path& pasta = {}) : FrmInstalador(d, nortavo::BuildSettings::doBuild()) {
        // An empty path leaves the folder the base constructor chose.
        if (!pasta.empty()) pastaInstalacao = pasta;
    }
    void marcarSenha(bool v) { chkSenhaCustom->setChecked(v); }
    // The MySQL card's longest status, on two lines.
    void statusEmDuasLinhas() {
        setStatusMysql(QStringLiteral("Instalador do MySQL aberto. Conclua a instalacao e depois clique em "
                                      "'Verificar conexao'."),
                       COR_AVISO);
    }
    // The download card's bar at 37 %, as its job reports it.
    void downloadEm37() {
        // 370 of 1000 units gives the 37 %; the pixel probes at 30 % and 45 % of the bar's width
        // depend on this ratio.
        progressDownload->begin(1000, QStringLiteral("Baixando artefatos..."));
        progressDownload->add(370, QStringLiteral("Nortavo-Plus.zip"));
    }
    void digitar(const QString& texto) { txtPasta->setText(texto); }

    QLabel* statusPasta() const { return lblPastaStatus; }
    QLabel* statusMysql() const { return lblMysqlStatus; }
    QLineEdit* senha() const { return txtMysqlSenha; }
    QProgressBar* barra() const { return barDownload; }
    QLabel* resumoPasta() const { return lblFimPasta; }
    QLabel* resumoBanco() const { return lblFimBanco; }

protected:
    void iniciarDownload() override {}
    void iniciarImport() override {}
};

// Does nothing unless the variable is set. The ASSERT returns from this function only, so a failed
// save marks the test failed while the caller goes on.
void guardar(const QImage& img, const QString& nome) {
    const QString pasta = qEnvironmentVariable("NORTAVO_CAPTURAS");
    if (pasta.isEmpty()) return;
    QDir().mkpath(pasta);
    ASSERT_TRUE(img.save(pasta + QLatin1Char('/') + nome + QStringLiteral(".png"))) << nome.toStdString();
}

// The rectangle of w in base's logical coordinates; it needs scaling before it can index a grabbed
// image.
QRect em(const QWidget* w, const QWidget* base) { return QRect(w->mapTo(base, QPoint()), w->size()); }

// Takes a logical point and truncates after scaling: at a ratio of 1.5, x = 7 becomes 10.5 and
// reads column 10.
QColor pixel(const QImage& img, QPointF p) {
    const qreal dpr = img.devicePixelRatio();
    return img.pixelColor(int(p.x() * dpr), int(p.y() * dpr));
}

// The strokes of a widget's text in the picture have the expected colour.
::testing::AssertionResult escrito(const QImage& img, const QWidget* w, const QWidget* base, const QColor& fundo,
                                   const QColor& cor) {
    // Takes the pixel furthest from fundo, so fundo must be the colour really behind the text. The
    // tolerance of 40 per channel allows for thin strokes that antialiasing blends with the
    // background.
    const QColor t = pixels::tinta(img, em(w, base), fundo);
    if (pixels::perto(t, cor, 40)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << w->metaObject()->className() << " '"
                                         << w->property("text").toString().toStdString() << "' drawn in "
                                         << pixels::texto(t) << ", not " << pixels::texto(cor);
}

// The label of that text among the ones on show.
QLabel* rotuloVisivel(QWidget& janela, const QString& texto) {
    // Labels of hidden cards are children of the window too, hence the visibility test. Without a
    // match the failure is recorded and null returned, which callers must check before use.
    for (QLabel* l : janela.findChildren<QLabel*>())
        if (l->isVisible() && l->text() == texto) return l;
    ADD_FAILURE() << "no label on show reads " << texto.toStdString();
    return nullptr;
}

// A folder text of at least 80 characters below `base`, its last name long.
QString pastaLonga(const QString& base) {
    // Padding extends the last name only, so the parent stays `base`; a path already at 80
    // characters or more is left as it is.
    QString p = QDir::toNativeSeparators(base + QStringLiteral("/uma-pasta-com-um-nome-bem-comprido-para-o-erp"));
    while (p.size() < 80) p += QLatin1Char('x');
    return p;
}

}  // namespace

TEST(Capturas, PasswordDialog) {
    pixels::garantirTema();
    QImage img;
    QRect entrar;
    // Queued before autenticar, which blocks in the modal dialog: the callback runs inside that
    // dialog's event loop. Picture and button rectangle are taken there, while the dialog is still
    // open.
    QTimer::singleShot(0, [&] {
        QDialog* d = nullptr;
        (void)QTest::qWaitFor([&] { return (d = qobject_cast<QDialog*>(QApplication::activeModalWidget())); }, 30000);
        // With no dialog, img stays null and the assertion after autenticar reports it.
        if (!d) return;
        EXPECT_TRUE(layoutAssentado());
        img = d->grab().toImage();
        if (auto* b = d->findChild<QPushButton*>(QStringLiteral("btnEntrar"))) entrar = em(b, d);
        // Rejecting ends the modal loop, and autenticar must then return false.
        d->reject();
    });
    EXPECT_FALSE(GateSenha::autenticar(QStringLiteral("qualquer")));
    ASSERT_FALSE(img.isNull());
    ASSERT_FALSE(entrar.isEmpty());
    // The primary button, filled with the accent colour beside its text.
    const QColor fundo = pixel(img, QPointF(entrar.left() + 6, entrar.center().y()));
    // The probe lies 6 logical pixels inside the button's left edge, at mid-height, to hit the
    // fill and not the caption.
    EXPECT_TRUE(pixels::perto(fundo, FrmInstalador::COR_TEAL, 20)) << pixels::texto(fundo);
    guardar(img, QStringLiteral("00-senha"));
}

// The first screen exactly as start-up shows it, with nothing done after show().
TEST(Capturas, FirstScreenAsStartUpShowsIt) {
    DialogosTeste dialogos;
    const auto j = abrirComoNoInicio(dialogos);
    ASSERT_TRUE(j);
    const QImage img = j->grab().toImage();
    // The grab is in device pixels: 760 x 520 at a ratio of 1.5 must give 1140 x 780.
    EXPECT_EQ(img.size(), QSize(760, 520) * img.devicePixelRatio());
    if (QLabel* t = rotuloVisivel(*j, QStringLiteral("Pasta de instalacao")))
        EXPECT_TRUE(escrito(img, t, j.get(), FrmInstalador::COR_CONTEUDO, COR_TITULO));
    auto* campo = j->findChild<QLineEdit*>(QStringLiteral("txtPasta"));
    ASSERT_TRUE(campo);
    // The field paints its own background, so the ink is measured against that colour and not the
    // card's.
    EXPECT_TRUE(escrito(img, campo, j.get(), FrmInstalador::COR_CAMPO_BG, FrmInstalador::COR_TEXTO));
    guardar(img, QStringLiteral("01-pasta"));
}

TEST(Capturas, EveryLaterCardInTheWindow) {
    pixels::garantirTema();
    DialogosTeste dialogos;
    Janela j(dialogos);
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j));
    struct Card {
        const char* nome;
        QString titulo;
        QColor cor;
    };
    // The empty first entry keeps the index equal to the step number given to irParaEtapa; the
    // loop starts at 1.
    const Card cards[] = {{nullptr, {}, {}},
                          {"02-download", QStringLiteral("Download dos artefatos"), COR_TITULO},
                          {"03-mysql", QStringLiteral("Conexao com o MySQL 8"), COR_TITULO},
                          {"04-import", QStringLiteral("Importar banco base"), COR_TITULO},
                          {"05-fim", QStringLiteral("Instalacao concluida"), FrmInstalador::COR_TEXTO}};
    for (int i = 1; i < 5; ++i) {
        SCOPED_TRACE(cards[i].nome);
        j.irParaEtapa(i);
        ASSERT_TRUE(layoutAssentado());  // the footer refresh is posted
        const QImage img = j.grab().toImage();
        EXPECT_EQ(img.size(), QSize(760, 520) * img.devicePixelRatio());
        if (QLabel* t = rotuloVisivel(j, cards[i].titulo))
            EXPECT_TRUE(escrito(img, t, &j, FrmInstalador::COR_CONTEUDO, cards[i].cor));
        guardar(img, QString::fromLatin1(cards[i].nome));
    }

    j.irParaEtapa(1);
    j.downloadEm37();
    ASSERT_TRUE(layoutAssentado());  // the bar's refresh is posted
    QImage img = j.grab().toImage();
    const QRect barra = em(j.barra(), &j);
    const qreal meio = barra.top() + barra.height() / 2.0;
    // On a bar 400 wide the fill ends at 148: the probe at 120 must be filled and the one at 180
    // must still be track.
    EXPECT_TRUE(pixels::perto(pixel(img, {barra.left() + barra.width() * 0.30, meio}), FrmInstalador::COR_TEAL, 8));
    EXPECT_TRUE(pixels::perto(pixel(img, {barra.left() + barra.width() * 0.45, meio}), TRILHO_CARD, 8));
    guardar(img, QStringLiteral("02-download-37"));

    j.irParaEtapa(2);
    j.marcarSenha(true);
    ASSERT_TRUE(layoutAssentado());
    img = j.grab().toImage();
    ASSERT_TRUE(j.senha()->isVisible());
    const QRect senha = em(j.senha(), &j);
    // Compared exactly, without tolerance, so the field's centre must be free of text.
    EXPECT_EQ(pixel(img, senha.center()).rgb(), FrmInstalador::COR_CAMPO_BG.rgb());
    guardar(img, QStringLiteral("03-mysql-senha"));

    j.statusEmDuasLinhas();
    ASSERT_TRUE(layoutAssentado());
    img = j.grab().toImage();
    // Both lines drawn, the second one too.
    QLabel* status = j.statusMysql();
    // With a line spacing of 16, the second line covers rows 16 to 31 of the label, which must
    // therefore be at least 32 high. Probing that strip alone catches a status cut after its first
    // line.
    const int linha = QFontMetrics(status->font()).lineSpacing();
    const QRect segunda(em(status, &j).topLeft() + QPoint(0, linha), QSize(status->width(), linha));
    ASSERT_GE(status->height(), 2 * linha);
    const QColor t = pixels::tinta(img, segunda, FrmInstalador::COR_CONTEUDO);
    EXPECT_TRUE(pixels::perto(t, COR_AVISO, 40)) << pixels::texto(t);
    guardar(img, QStringLiteral("03-mysql-status"));
}

// With a folder of 80 characters: the folder step's failure is drawn to its
// last line, and the summary shows the folder shortened in the middle.
TEST(Capturas, FolderErrorAndFilledSummary) {
    pixels::garantirTema();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString instalada = pastaLonga(tmp.filePath(QStringLiteral("ok")));
    ASSERT_TRUE(QDir().mkpath(instalada));
    DialogosTeste dialogos;
    // Passing UTF-16 lets the path convert to the platform's own encoding.
    Janela j(dialogos, std::filesystem::path(instalada.toStdU16String()));
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j));

    // A file where a parent folder should be: the folder cannot be created.
    std::ofstream(tmp.filePath(QStringLiteral("arquivo")).toStdString()) << "x";
    // Its parent is a regular file, so creation fails even for root, which permission bits would
    // not stop.
    const QString recusada = pastaLonga(tmp.filePath(QStringLiteral("arquivo")));
    j.digitar(recusada);
    j.avancarEtapa();
    ASSERT_TRUE(layoutAssentado());
    QImage img = j.grab().toImage();
    QLabel* status = j.statusPasta();
    ASSERT_TRUE(status->text().startsWith(QStringLiteral("Nao foi possivel criar a pasta: ") + recusada))
        << status->text().toStdString();
    const QFontMetrics fm(status->font());
    // Measures the height the text needs when wrapped at the label's width; 10000 is just ample
    // room. The text must need two lines or more, or the check for clipping would prove nothing.
    const int altura =
        fm.boundingRect(QRect(0, 0, status->contentsRect().width(), 10000), Qt::TextWrapAnywhere, status->text())
            .height();
    ASSERT_GE(altura, 2 * fm.height());
    EXPECT_GE(status->contentsRect().height(), altura);
    const QRect r = em(status, &j);
    // The bottom line of the wrapped text: with 48 needed and a font height of 16, it starts 32
    // below the label's top.
    const QRect ultima(r.left(), r.top() + altura - fm.height(), r.width(), fm.height());
    const QColor t = pixels::tinta(img, ultima, FrmInstalador::COR_CONTEUDO);
    EXPECT_TRUE(pixels::perto(t, FrmInstalador::COR_ERRO, 40)) << pixels::texto(t);
    guardar(img, QStringLiteral("01-pasta-erro"));

    j.irParaEtapa(4);
    // The database summary reads "..." until it is filled in, so the picture has to wait for the
    // real text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return j.resumoBanco()->text() != QStringLiteral("..."); }, 30000));
    ASSERT_TRUE(layoutAssentado());
    img = j.grab().toImage();
    const QString visto = j.resumoPasta()->text();
    // Needed before the next two checks: an unshortened path would pass both. For "/tmp/ab…xyz"
    // the folder must start with "/tmp/ab" and end with "xyz", which places the cut in the middle.
    EXPECT_TRUE(visto.contains(RETICENCIAS)) << visto.toStdString();
    EXPECT_TRUE(instalada.startsWith(visto.section(RETICENCIAS, 0, 0))) << visto.toStdString();
    EXPECT_TRUE(instalada.endsWith(visto.section(RETICENCIAS, 1))) << visto.toStdString();
    EXPECT_EQ(j.resumoPasta()->toolTip().toStdString(), instalada.toStdString());
    // The summary labels sit on a box of this colour, so it is the background for their ink.
    const QColor caixa(0x1A, 0x1E, 0x2A);
    EXPECT_TRUE(escrito(img, j.resumoPasta(), &j, caixa, FrmInstalador::COR_TEXTO));
    EXPECT_TRUE(escrito(img, j.resumoBanco(), &j, caixa, FrmInstalador::COR_TEXTO));
    guardar(img, QStringLiteral("05-fim-resumo"));
}
