/*
 * Checks how Principal reads its properties and starts the program: through its getters, through
 * the built executable run as a child process, and through iniciarAplicacao called directly. The
 * getters read the path last given to setRecursoPropriedades, which outlives a single test, so
 * PropriedadesDeTeste sets it to a temporary file and puts the embedded resource back when
 * destroyed. The test of the embedded values depends on that restoring. CapturaLog supplies the
 * log lines to compare, and DialogosTeste stands in for the dialogs and counts the requests to end
 * the program.
 */
#include <optional>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "base/Plataforma.h"

#include "BuildConfig.h"
#include "CapturaLog.h"
#include "DialogosTeste.h"
#include "ImpressaoQt.h"
#include "Principal.h"
#include "base/BuildSettings.h"
#include "views/FrmInstalador.h"

namespace {

const std::string LOGGER = "nortavo.instalador.Principal";

// Points the getters at a file of the test's own for the life of the object.
class PropriedadesDeTeste {
public:
    explicit PropriedadesDeTeste(const std::optional<QByteArray>& conteudo) {
        caminho_ = dir_.filePath(QStringLiteral(".properties"));
        // An empty QByteArray still creates a file of zero bytes, while nullopt leaves the path
        // without a file. Leaving the block closes f, so the bytes are written out before a getter
        // reads them.
        if (conteudo) {
            QFile f(caminho_);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*conteudo);
        }
        Principal::setRecursoPropriedades(caminho_);
    }
    // The destructor body runs before the members go, so the path is switched back before dir_
    // deletes the folder it pointed into.
    ~PropriedadesDeTeste() { Principal::setRecursoPropriedades(QStringLiteral(":/.properties")); }

private:
    QTemporaryDir dir_;
    QString caminho_;
};

}  // namespace

TEST(Principal, EmbeddedPropertiesAsBuilt) {
    EXPECT_EQ(Principal::getVersao(), QString::fromUtf8(nortavo::build::VERSION));
    const auto token = Principal::getInstallerToken();
    ASSERT_TRUE(token.has_value());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(*token).hasMatch()) << token->toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]+$")).match(Principal::getInstallPassword()).hasMatch());

    QFile recurso(QStringLiteral(":/.properties"));
    ASSERT_TRUE(recurso.open(QIODevice::ReadOnly));
    // Splitting on the line feed leaves each carriage return at the end of its line and adds an
    // empty fifth piece after the last break, which the loop below leaves out.
    const QList<QByteArray> linhas = recurso.readAll().split('\n');
    ASSERT_EQ(linhas.size(), 5);  // four lines, each ended by CR LF
    const char* chaves[] = {"version=", "artifactId=", "nortavo.secretKey=", "nortavo.installPassword="};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(linhas[i].startsWith(chaves[i])) << linhas[i].toStdString();
        EXPECT_TRUE(linhas[i].endsWith('\r'));
    }
}

TEST(Principal, GettersFallBackOnMissingOrUnusableValues) {
    const QString fallback = nortavo::BuildSettings::doBuild().fallbackPassword;
    struct Caso {
        const char* nome;
        std::optional<QByteArray> conteudo;  // absent: no file at all
        QString versao;
        std::optional<QString> token;
        QString senha;
        bool avisoVersao;
    };
    // The three values follow different rules. The password is trimmed and a blank one gives the
    // fallback; the token keeps its trailing blank, and a key with nothing after "=" gives an
    // empty token, not an absent one. The version " 2.0-RC1 " keeps its blanks, but "beta",
    // without a digit, gives "1.0".
    const std::vector<Caso> casos{
        {"all keys, CR LF",
         QByteArray("version=2.3\r\nartifactId=x\r\nnortavo.secretKey=ab cd \r\nnortavo.installPassword= Abc123 \r\n"),
         "2.3", QStringLiteral("ab cd "), "Abc123", false},
        {"letters-only version, no token, blank password",
         QByteArray("version=beta\nnortavo.installPassword=   \n"), "1.0", std::nullopt, fallback, false},
        {"mixed version kept with its blanks, comments skipped",
         QByteArray("# comentario\nversion= 2.0-RC1 \n! outro\nnortavo.secretKey=\n"), " 2.0-RC1 ", QString(""),
         fallback, false},
        {"empty file", QByteArray(), "1.0", std::nullopt, fallback, false},
        {"no resource at all", std::nullopt, "1.0", std::nullopt, fallback, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new capture for each case, so the line counts below start from zero.
        CapturaLog log(LOGGER);
        PropriedadesDeTeste props(c.conteudo);
        EXPECT_EQ(Principal::getVersao(), c.versao);
        EXPECT_EQ(Principal::getInstallerToken(), c.token);
        EXPECT_EQ(Principal::getInstallPassword(), c.senha);
        const auto linhas = log.linhas();
        // rfind with position 0 matches only at the start of the line, so the reason after the
        // colon may vary. The empty() test comes first because back() needs at least one line.
        const bool avisou = !linhas.empty() &&
                            linhas.back().rfind("warning Nao foi possivel ler a versao do .properties: ", 0) == 0;
        EXPECT_EQ(avisou, c.avisoVersao);
        EXPECT_EQ(linhas.size(), c.avisoVersao ? 1u : 0u) << "only getVersao logs, once per call";
    }
}

// Qt reads QT_SCALE_FACTOR when the application object is created, which has already happened in
// this test program, so the effect is observed in a child process.
TEST(Principal, StartLinesShowTheVersionAndTheScaleInEffect) {
    const QString programa = QStringLiteral(NORTAVO_BUILD_DIR "/src/nortavo-instalador") +
                             (nortavo::plataforma::isWindows() ? QStringLiteral(".exe") : QString());
    ASSERT_TRUE(QFile::exists(programa));
    struct Caso {
        std::optional<QString> uiScale;
        QString linha;
    };
    // Blanks around the value are dropped, so " 1.5 " is logged as 1.5. An empty, blank or absent
    // setting is logged as null.
    const std::vector<Caso> casos{{QStringLiteral(" 1.5 "), "QT_SCALE_FACTOR=1.5"},
                                  {QStringLiteral("2"), "QT_SCALE_FACTOR=2"},
                                  {QStringLiteral(""), "QT_SCALE_FACTOR=null"},
                                  {QStringLiteral("   "), "QT_SCALE_FACTOR=null"},
                                  {std::nullopt, "QT_SCALE_FACTOR=null"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.linha.toStdString());
        QTemporaryDir trabalho;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables are removed first, so a scale set in the environment of whoever runs the
        // tests does not reach the child. The last case, with no value, depends on it.
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        env.remove(QStringLiteral("NORTAVO_UI_SCALE"));
        if (c.uiScale) env.insert(QStringLiteral("NORTAVO_UI_SCALE"), *c.uiScale);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(trabalho.path());
        p.start(programa, {});
        // The program waits at the password dialog once it has logged both lines.
        QString saida;
        // Output can arrive in pieces, so it is gathered until the scale line shows up or 10
        // seconds pass with nothing new.
        while (!saida.contains(QStringLiteral("QT_SCALE_FACTOR=")) && p.waitForReadyRead(10000))
            saida += QString::fromUtf8(p.readAllStandardOutput());
        // Nobody answers the child's dialog, so it would not end by itself. Waiting after the kill
        // lets it finish before its working folder is removed.
        p.kill();
        p.waitForFinished();
        const qsizetype inicio = saida.indexOf(QStringLiteral("Iniciando Instalador Nortavo versao %1")
                                                   .arg(QString::fromUtf8(nortavo::build::VERSION)));
        const qsizetype escala = saida.indexOf(c.linha);
        // Needed besides the next check: with the start line missing, inicio is -1 and a scale
        // line anywhere would still count as coming after it.
        EXPECT_GE(inicio, 0) << saida.toStdString();
        EXPECT_GT(escala, inicio) << saida.toStdString();
    }
}

TEST(Principal, StartupOpensTheWindowOnlyAfterTheAccessPassword) {
    PropriedadesDeTeste props(QByteArray("version=1.0\r\nnortavo.installPassword=Abc123\r\n"));
    for (const bool certa : {false, true}) {
        SCOPED_TRACE(certa ? "right password" : "cancelled");
        CapturaLog log(LOGGER);
        DialogosTeste dialogos;
        // Queued before iniciarAplicacao, which does not return until the password dialog is
        // answered.
        QTimer::singleShot(0, [certa] {
            QDialog* d = nullptr;
            (void)QTest::qWaitFor([&] { return (d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; });
            if (!d) return;
            if (!certa) return d->findChild<QPushButton*>(QStringLiteral("btnCancelar"))->click();
            d->findChild<QLineEdit*>(QStringLiteral("txtSenha"))->setText(QStringLiteral("Abc123"));
            d->findChild<QPushButton*>(QStringLiteral("btnEntrar"))->click();
        });
        Principal::iniciarAplicacao(dialogos, nortavo::BuildSettings::doBuild());

        // iniciarAplicacao hands no window back, so it is looked up among the top-level widgets;
        // none may be there after a cancel.
        FrmInstalador* janela = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<FrmInstalador*>(w)) janela = f;
        EXPECT_EQ(log.contem("info Acesso negado/cancelado pelo usuario. Encerrando."), !certa);
        EXPECT_EQ(dialogos.encerramentos, certa ? 0 : 1);
        ASSERT_EQ(janela != nullptr, certa);
        if (janela) {
            EXPECT_TRUE(janela->isVisible());
            EXPECT_EQ(janela->cardVisivel(), QStringLiteral("PASTA"));
            // The window outlives iniciarAplicacao and is deleted here, so no later search of the
            // top-level widgets finds it.
            delete janela;
        }
    }
}
