#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "AberturaJanela.h"
#include "DialogosTeste.h"
#include "Pixels.h"
#include "base/BuildSettings.h"
#include "core/StageProgress.h"
#include "views/FrmInstalador.h"
#include "views/GateSenha.h"

// Renders the password dialog and every card of the real window. With
// NORTAVO_CAPTURAS naming a folder the images are written there as PNG files
// (scripts/screenshots.sh); without it they are only rendered.
namespace {

class Janela : public FrmInstalador {
public:
    explicit Janela(Dialogos& d) : FrmInstalador(d, nortavo::BuildSettings::doBuild()) {}
    void marcarSenha(bool v) { chkSenhaCustom->setChecked(v); }
    // The MySQL card's longest status, on two lines.
    void statusEmDuasLinhas() {
        setStatusMysql(QStringLiteral("Instalador do MySQL aberto. Conclua a instalacao e depois clique em "
                                      "'Verificar conexao'."),
                       QColor(0xFA, 0xCC, 0x15));
    }
    // The download card's bar at 37 %, as its job reports it.
    void downloadEm37() {
        progressDownload->begin(1000, QStringLiteral("Baixando artefatos..."));
        progressDownload->add(370, QStringLiteral("Nortavo-Plus.zip"));
    }

protected:
    void validarEAvancarPasta() override {}
    void iniciarDownload() override {}
    void iniciarImport() override {}
    void prepararCardFim() override {}
};

void guardar(const QImage& img, const QString& nome) {
    const QString pasta = qEnvironmentVariable("NORTAVO_CAPTURAS");
    if (pasta.isEmpty()) return;
    QDir().mkpath(pasta);
    ASSERT_TRUE(img.save(pasta + QLatin1Char('/') + nome + QStringLiteral(".png"))) << nome.toStdString();
}

}  // namespace

TEST(Capturas, PasswordDialog) {
    pixels::garantirTema();
    QImage img;
    QTimer::singleShot(0, [&] {
        QDialog* d = nullptr;
        (void)QTest::qWaitFor([&] { return (d = qobject_cast<QDialog*>(QApplication::activeModalWidget())); }, 2000);
        if (!d) return;
        QTest::qWait(50);
        img = d->grab().toImage();
        d->reject();
    });
    EXPECT_FALSE(GateSenha::autenticar(QStringLiteral("qualquer")));
    ASSERT_FALSE(img.isNull());
    guardar(img, QStringLiteral("00-senha"));
}

// The first screen exactly as start-up shows it, with nothing done after show().
TEST(Capturas, FirstScreenAsStartUpShowsIt) {
    DialogosTeste dialogos;
    const auto j = abrirComoNoInicio(dialogos);
    ASSERT_TRUE(j);
    QTest::qWait(20);  // the footer refresh is posted
    const QImage img = j->grab().toImage();
    EXPECT_EQ(img.size(), QSize(760, 520) * img.devicePixelRatio());
    guardar(img, QStringLiteral("01-pasta"));
}

TEST(Capturas, EveryLaterCardInTheWindow) {
    pixels::garantirTema();
    DialogosTeste dialogos;
    Janela j(dialogos);
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j));
    const char* nomes[] = {nullptr, "02-download", "03-mysql", "04-import", "05-fim"};
    for (int i = 1; i < 5; ++i) {
        j.irParaEtapa(i);
        QTest::qWait(20);  // the footer refresh is posted
        const QImage img = j.grab().toImage();
        EXPECT_EQ(img.size(), QSize(760, 520) * img.devicePixelRatio());
        guardar(img, QString::fromLatin1(nomes[i]));
    }
    j.irParaEtapa(1);
    j.downloadEm37();
    QTest::qWait(20);  // the bar's refresh is posted
    guardar(j.grab().toImage(), QStringLiteral("02-download-37"));
    j.irParaEtapa(2);
    j.marcarSenha(true);
    QTest::qWait(20);
    guardar(j.grab().toImage(), QStringLiteral("03-mysql-senha"));
    j.statusEmDuasLinhas();
    QTest::qWait(20);
    guardar(j.grab().toImage(), QStringLiteral("03-mysql-status"));
}

namespace {

// The folder and final steps running for real, in a temporary folder.
class JanelaEtapas : public FrmInstalador {
public:
    JanelaEtapas(Dialogos& d, const QString& pasta) : FrmInstalador(d, nortavo::BuildSettings::doBuild()) {
        pastaInstalacao = pasta.toStdU16String();
    }
    void digitar(const QString& texto) { txtPasta->setText(texto); }

protected:
    void iniciarDownload() override {}
    void iniciarImport() override {}
};

}  // namespace

TEST(Capturas, FolderErrorAndFilledSummary) {
    pixels::garantirTema();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    DialogosTeste dialogos;
    JanelaEtapas j(dialogos, tmp.path());
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j));

    j.digitar(QStringLiteral("   "));
    j.avancarEtapa();
    QTest::qWait(20);
    guardar(j.grab().toImage(), QStringLiteral("01-pasta-erro"));

    j.irParaEtapa(4);
    QTest::qWait(20);  // the summary fill is posted
    guardar(j.grab().toImage(), QStringLiteral("05-fim-resumo"));
}
