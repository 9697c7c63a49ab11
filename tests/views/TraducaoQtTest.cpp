#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AberturaJanela.h"
#include "ImpressaoQt.h"
#include "LayoutAssentado.h"
#include "Principal.h"
#include "views/DialogosQt.h"

// Qt's own texts in the dialogs the installer opens, through start-up's own
// loading of the translation embedded in the program. This program alone
// installs it, so the other tests see Qt as it is without it.
namespace {

using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::UnorderedElementsAre;

QStringList textosDosBotoes(QWidget* dialogo) {
    QStringList textos;
    for (const auto* caixa : dialogo->findChildren<QDialogButtonBox*>())
        for (const QAbstractButton* b : caixa->buttons()) textos << b->text().remove(QLatin1Char('&'));
    return textos;
}

QStringList textosDosRotulos(QWidget* dialogo) {
    QStringList textos;
    for (const auto* rotulo : dialogo->findChildren<QLabel*>()) textos << rotulo->text().remove(QLatin1Char('&'));
    return textos;
}

// Hands the next modal dialog to ler, then rejects it if ler left it open, so
// the test never hangs on a dialog it failed to answer.
void noProximoDialogo(std::function<void(QDialog&)> ler) {
    QTimer::singleShot(0, [ler = std::move(ler)] {
        QDialog* d = nullptr;
        (void)QTest::qWaitFor([&] { return (d = qobject_cast<QDialog*>(QApplication::activeModalWidget())); }, 30000);
        ASSERT_NE(d, nullptr) << "no dialog opened";
        EXPECT_TRUE(layoutAssentado());  // laid out, for the image and the texts
        ler(*d);
        if (d->isVisible()) d->reject();
    });
}

// scripts/screenshots.sh names a folder for the images; without it none is written.
void guardar(const QImage& img, const QString& nome) {
    const QString pasta = qEnvironmentVariable("NORTAVO_CAPTURAS");
    if (pasta.isEmpty()) return;
    QDir().mkpath(pasta);
    ASSERT_TRUE(img.save(pasta + QLatin1Char('/') + nome + QStringLiteral(".png"))) << nome.toStdString();
}

}  // namespace

TEST(TraducaoQt, CloseQuestionAnswersSimOrNao) {
    ASSERT_TRUE(Principal::carregarTraducaoQt()) << "no Qt translation among the program's resources";
    DialogosQt dialogos;
    const auto janela = abrirComoNoInicio(dialogos);
    ASSERT_TRUE(janela);

    QString mensagem;
    QStringList botoes;
    QImage imagem;
    noProximoDialogo([&](QDialog& d) {
        auto* caixa = qobject_cast<QMessageBox*>(&d);
        ASSERT_NE(caixa, nullptr);
        mensagem = caixa->text();
        botoes = textosDosBotoes(caixa);
        imagem = caixa->grab().toImage();
        caixa->button(QMessageBox::No)->click();  // "Sim" would end the test program
    });
    janela->close();

    EXPECT_EQ(mensagem, QStringLiteral("Deseja fechar o instalador?"));
    EXPECT_THAT(botoes, UnorderedElementsAre(QStringLiteral("Sim"), QStringLiteral("Não")));
    EXPECT_TRUE(janela->isVisible()) << "\"Não\" keeps the installer open";
    ASSERT_FALSE(imagem.isNull());
    guardar(imagem, QStringLiteral("06-fechar"));
}

// Qt's own chooser (the offscreen platform has no native one).
TEST(TraducaoQt, FolderChooserInPortuguese) {
    ASSERT_TRUE(Principal::carregarTraducaoQt());
    QTemporaryDir inicial;
    ASSERT_TRUE(inicial.isValid());
    DialogosQt dialogos;
    QStringList botoes, rotulos;
    noProximoDialogo([&](QDialog& d) {
        ASSERT_NE(qobject_cast<QFileDialog*>(&d), nullptr);
        botoes = textosDosBotoes(&d);
        rotulos = textosDosRotulos(&d);
    });
    EXPECT_EQ(dialogos.escolherPasta(nullptr, QStringLiteral("Pasta de instalacao"), inicial.path()), std::nullopt);

    // The accept button reads "Open" or "Choose" depending on the platform's paths.
    EXPECT_THAT(botoes, UnorderedElementsAre(AnyOf(QStringLiteral("Abrir"), QStringLiteral("Escolher")),
                                             QStringLiteral("Cancelar")));
    EXPECT_THAT(rotulos, Contains(QStringLiteral("Procurar em:")));
    EXPECT_THAT(rotulos, Contains(QStringLiteral("Pasta:")));
}
