// The real window driven through its five steps as a user would, against the
// stand-in services (a nortavo-standin process on an ephemeral loopback port)
// and the MariaDB server of the "mariadb" fixture.
#include <filesystem>
#include <functional>
#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "DecifraAes.h"
#include "DialogosTeste.h"
#include "ImpressaoQt.h"
#include "MariaDbTeste.h"
#include "base/BuildSettings.h"
#include "views/FrmInstalador.h"

namespace fs = std::filesystem;

namespace {

// Upper limits, not pauses: a wait ends as soon as its condition holds, so a generous value costs
// time only when a step fails.
constexpr int ESPERA_DOWNLOAD_MS = 30'000;
constexpr int ESPERA_MYSQL_MS = 20'000;
constexpr int ESPERA_IMPORT_MS = 30'000;

// The window as it is; the test only reads what the user would see and the
// step flags that gate the footer.
class Janela : public FrmInstalador {
public:
    using FrmInstalador::FrmInstalador;

    // These accessors republish inherited members to the fixture. They are const but hand out
    // non-const widgets, since the test types and clicks through them.
    int etapa() const { return etapaAtual; }
    bool baixado() const { return downloadConcluido; }
    bool validado() const { return mysqlValidado; }
    bool importado() const { return importConcluido; }
    QPushButton* avancar() const { return btnAvancar; }
    QLineEdit* pasta() const { return txtPasta; }
    QLabel* statusPasta() const { return lblPastaStatus; }
    QPlainTextEdit* logDeDownload() const { return logDownload; }
    QLineEdit* host() const { return txtMysqlHost; }
    QLineEdit* porta() const { return txtMysqlPort; }
    QLineEdit* usuario() const { return txtMysqlUsuario; }
    QLineEdit* banco() const { return txtMysqlDatabase; }
    QLineEdit* senha() const { return txtMysqlSenha; }
    QCheckBox* senhaPropria() const { return chkSenhaCustom; }
    QLabel* statusMysql() const { return lblMysqlStatus; }
    QPushButton* verificar() const { return btnVerificarMysql; }
    QPlainTextEdit* logDeImport() const { return logImport; }
    QLabel* fimPasta() const { return lblFimPasta; }
    QLabel* fimBanco() const { return lblFimBanco; }
    QPushButton* abrirErp() const { return btnAbrirErp; }
};

// The stand-in server on a port of its own choosing, for the life of a test.
class Standin {
public:
    // start() does not wait for the server, so porta() must be called to learn whether it came up.
    // The log lands beside raiz: for <temp>/artefatos it is <temp>/standin.log, the file that
    // SetUp names when the port is 0.
    Standin(const QString& raiz, const QString& token) {
        processo_.setProgram(QStringLiteral(NORTAVO_STANDIN));
        processo_.setArguments({"--root", raiz, "--port", "0", "--token", token});
        processo_.setStandardErrorFile(raiz + "/../standin.log");
        processo_.start();
    }
    // The wait after the kill lets the process end before its root folder is removed.
    ~Standin() {
        processo_.kill();
        processo_.waitForFinished(5000);
    }
    // The port from the server's first line, or 0 when it did not start.
    int porta() {
        // Call it once per server: it consumes the line it reads. A failed start, a silent server
        // and a line that is not a number all come back as 0.
        if (!processo_.waitForStarted(5000)) return 0;
        // Output may arrive in fragments, so it reads only once a whole line is there. The 5 s
        // apply to each fragment, not to the loop as a whole.
        while (!processo_.canReadLine()) {
            if (!processo_.waitForReadyRead(5000)) return 0;
        }
        return processo_.readLine().trimmed().toInt();
    }

private:
    QProcess processo_;
};

QString url(int porta) { return QStringLiteral("http://127.0.0.1:%1").arg(porta); }

// key=value lines of a properties file, escapes undone (the values here have
// no \u escapes).
std::map<QString, QString> lerPropriedades(const fs::path& arquivo) {
    std::map<QString, QString> r;
    QFile f(QString::fromStdU16String(arquivo.u16string()));
    // A file that cannot be opened gives an empty map, which etapaFim checks before it looks up a
    // key.
    if (!f.open(QIODevice::ReadOnly)) return r;
    for (QString linha : QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'))) {
        linha = linha.trimmed();
        if (linha.isEmpty() || linha.startsWith(QLatin1Char('#'))) continue;
        QString chave, valor;
        bool emValor = false;
        for (qsizetype i = 0; i < linha.size(); ++i) {
            QChar c = linha[i];
            // The escape is tested before the separator, so an escaped "=" stays in the key:
            // `a\=b=c\:d` gives the key "a=b" and the value "c:d". A backslash at the very end of
            // a line is kept as it is.
            if (c == QLatin1Char('\\') && i + 1 < linha.size()) {
                c = linha[++i];
            } else if (!emValor && c == QLatin1Char('=')) {
                // Only the first bare "=" separates; later ones go into the value, so one that
                // ends in "==" keeps both. Blanks around the separator are kept too.
                emValor = true;
                continue;
            }
            (emValor ? valor : chave).append(c);
        }
        // The last of several equal keys wins, and a line without "=" gives a key with an empty
        // value.
        r[chave] = valor;
    }
    return r;
}

// A missing file reads as empty text, so a condition that polls for some content simply stays
// false until the file is there.
QString lerTexto(const fs::path& arquivo) {
    QFile f(QString::fromStdU16String(arquivo.u16string()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

std::vector<std::string> nomesEm(const fs::path& pasta) {
    std::vector<std::string> nomes;
    // With the error code, a folder that is missing gives an empty list, and the comparison then
    // fails with a readable difference instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta, ec)) nomes.push_back(e.path().filename().string());
    // Directory order is unspecified; the expected lists are written in sorted order.
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

// Each etapa method expects the window on the card that the previous one left, and ends by
// asserting the next card. They share the installation folder and the database name, so they run
// only in the order of the test.
class InstalacaoCompleta : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        const QString artefatos = temp.filePath(QStringLiteral("artefatos"));
        QProcess gerar;
        gerar.start(QStringLiteral("bash"), {QStringLiteral(NORTAVO_GERADOR_ARTEFATOS), artefatos});
        // Also false when bash cannot be started, so the exit code below is read only from a run
        // that ended.
        ASSERT_TRUE(gerar.waitForFinished(60'000));
        ASSERT_EQ(gerar.exitCode(), 0) << gerar.readAllStandardError().toStdString();
        QFile sha(artefatos + "/arquivos/mysql-installer-community-8.0.37.0.msi.sha256");
        ASSERT_TRUE(sha.open(QIODevice::ReadOnly));
        // The checksum is the text before the first space; the file name after it is dropped.
        shaPacote = QString::fromLatin1(sha.readAll()).section(QLatin1Char(' '), 0, 0);

        standin = std::make_unique<Standin>(artefatos, QStringLiteral(NORTAVO_TOKEN));
        porta = standin->porta();
        ASSERT_GT(porta, 0) << "o stand-in nao iniciou; veja " << temp.filePath("standin.log").toStdString();

        pastaInstalacao = fs::path(temp.filePath(QStringLiteral("instalacao/Nortavo")).toStdU16String());
        // Set last: googletest runs TearDown even after a fatal failure in SetUp, and the empty
        // name then tells it that there is no database to drop.
        banco = MariaDbTeste::nomeBanco(QStringLiteral("e2e"));
    }

    void TearDown() override {
        if (!banco.isEmpty()) {
            try {
                // Cleanup is best effort: a server that cannot be reached must not hide the result
                // of the test itself.
                MariaDbTeste::servidor().executar("DROP DATABASE IF EXISTS `" + banco + "`");
            } catch (const std::exception&) {
            }
        }
    }

    nortavo::BuildSettings settings() const {
        // Only the addresses and the package checksum are replaced. The rest stays as built,
        // including the cipher key with which etapaFim decrypts the saved password. It needs porta
        // and shaPacote, so call it after SetUp.
        nortavo::BuildSettings s = nortavo::BuildSettings::doBuild();
        s.releaseBaseUrl = url(porta) + "/api/v1";
        s.metadataHost = url(porta);
        s.mysqlPackageBaseUrl = url(porta);
        s.mysqlPackageSha256 = shaPacote;
        return s;
    }

    // Waits on the UI thread's events; on time-out says what the window showed.
    static ::testing::AssertionResult esperar(const std::function<bool()>& pronto, int ms, const Janela& j,
                                              const char* oQue) {
        // The wait keeps processing events; a plain sleep would freeze the window and the work
        // that reports to it.
        if (QTest::qWaitFor(pronto, ms)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << oQue << " nao aconteceu em " << ms << " ms; etapa " << j.etapa() << "\n--- log do download:\n"
               << j.logDeDownload()->toPlainText().toStdString() << "\n--- status MySQL: "
               << j.statusMysql()->text().toStdString() << "\n--- log do import:\n"
               << j.logDeImport()->toPlainText().toStdString();
    }

    // A job that opens the way on leaves the focus on "Avancar": one key goes on.
    static void seguirPeloTeclado(Janela& j) {
        QCoreApplication::processEvents();  // the footer refresh after the job's end
        QWidget* foco = QApplication::focusWidget();
        ASSERT_EQ(foco, j.avancar()) << "focus on " << (foco ? foco->metaObject()->className() : "nothing");
        QTest::keyClick(foco, Qt::Key_Space);
    }

    void etapaPasta(Janela& j) {
        j.pasta()->setText(QString::fromStdU16String(pastaInstalacao.u16string()));
        // The click is handled before mouseClick returns, which is why the status and the new card
        // are checked without waiting.
        QTest::mouseClick(j.avancar(), Qt::LeftButton);
        ASSERT_EQ(j.statusPasta()->text(), QStringLiteral("Pasta validada com sucesso."));
        ASSERT_EQ(j.cardVisivel(), QStringLiteral("DOWNLOAD"));
    }

    void etapaDownload(Janela& j) {
        // No click starts the download: reaching the card does. Both conditions matter, because
        // the footer is refreshed apart from the job's flag and a disabled button ignores input.
        ASSERT_TRUE(esperar([&] { return j.baixado() && j.avancar()->isEnabled(); }, ESPERA_DOWNLOAD_MS, j,
                            "o download"));
        EXPECT_TRUE(j.logDeDownload()->toPlainText().contains(QStringLiteral("Download concluido! Clique em Avancar.")));
        // The ERP unpacked (archive removed), the libraries only, the dump, the runtime.
        EXPECT_TRUE(fs::is_regular_file(pastaInstalacao / "Nortavo.exe"));
        EXPECT_TRUE(fs::is_regular_file(pastaInstalacao / "recursos" / "logo.txt"));
        EXPECT_FALSE(fs::exists(pastaInstalacao / "Nortavo-Plus.zip"));
        // The whole listing is compared, so an extra file fails the test as much as a missing one.
        EXPECT_EQ(nomesEm(pastaInstalacao / "lib"),
                  (std::vector<std::string>{"mysql-connector-j-8.0.33.jar", "nortavo-core-1.0.jar",
                                            "nortavo-fiscal-1.0.jar"}));
        // The dump must still be here at this point, as the import step reads it; etapaImport
        // checks that the temporary folder is gone afterwards.
        EXPECT_EQ(nomesEm(pastaInstalacao / ".instalador-tmp" / "dump"),
                  (std::vector<std::string>{"flyway_schema_history.sql", "sistema_cliente.sql", "sistema_empresa.sql",
                                            "sistema_mdfe.sql"}));
        EXPECT_TRUE(lerTexto(pastaInstalacao / "jdk" / "release").contains(QStringLiteral("JAVA_VERSION=\"21.0.5\"")));
        EXPECT_TRUE(fs::is_regular_file(pastaInstalacao / "jdk" / "bin" / "java.exe"));
        EXPECT_FALSE(fs::exists(pastaInstalacao / "jdk-staging"));
        EXPECT_FALSE(fs::exists(pastaInstalacao / "jdk-pending.zip"));
        ASSERT_NO_FATAL_FAILURE(seguirPeloTeclado(j));
        ASSERT_EQ(j.cardVisivel(), QStringLiteral("MYSQL"));
    }

    void etapaMysql(Janela& j) {
        const MariaDbTeste& db = MariaDbTeste::servidor();
        // The sc stand-in reports the service as running when this port answers.
        qputenv("NORTAVO_SC_MYSQL_PORT", db.porta.toLatin1());
        j.host()->setText(db.host);
        j.porta()->setText(db.porta);
        j.usuario()->setText(db.usuario);
        j.banco()->setText(banco);
        j.senhaPropria()->setChecked(true);
        // Ticking the box is what reveals the field, and the keystrokes below need it shown.
        ASSERT_TRUE(j.senha()->isVisibleTo(&j));
        QTest::keyClicks(j.senha(), db.senha);
        QTest::mouseClick(j.verificar(), Qt::LeftButton);
        ASSERT_TRUE(esperar([&] { return j.validado() && j.avancar()->isEnabled(); }, ESPERA_MYSQL_MS, j,
                            "a verificacao da conexao"));
        QTest::mouseClick(j.avancar(), Qt::LeftButton);
        ASSERT_EQ(j.cardVisivel(), QStringLiteral("IMPORT"));
    }

    void etapaImport(Janela& j, const DialogosTeste& dialogos) {
        ASSERT_TRUE(esperar([&] { return j.importado() && j.avancar()->isEnabled(); }, ESPERA_IMPORT_MS, j,
                            "a importacao"));
        EXPECT_TRUE(dialogos.perguntas.empty()) << "um banco novo nao pede para sobrescrever";
        const MariaDbTeste& db = MariaDbTeste::servidor();
        const QString sql = "SELECT COUNT(*) FROM `" + banco + "`.`mdfe`";
        EXPECT_EQ(db.executar(sql).trimmed(), QStringLiteral("1"));
        EXPECT_EQ(db.executar("SELECT COUNT(*) FROM `" + banco + "`.`cliente`").trimmed(), QStringLiteral("2"));
        EXPECT_FALSE(fs::exists(pastaInstalacao / ".instalador-tmp"));
        ASSERT_NO_FATAL_FAILURE(seguirPeloTeclado(j));
        ASSERT_EQ(j.cardVisivel(), QStringLiteral("FIM"));
    }

    void etapaFim(Janela& j, const DialogosTeste& dialogos) {
        const MariaDbTeste& db = MariaDbTeste::servidor();
        const auto props = lerPropriedades(pastaInstalacao / "nortavo.properties");
        ASSERT_FALSE(props.empty());
        EXPECT_EQ(props.at("host.name"), db.host);
        EXPECT_EQ(props.at("host.port"), db.porta);
        EXPECT_EQ(props.at("host.user"), db.usuario);
        EXPECT_EQ(props.at("host.database"), banco);
        // Checked first because at() throws on a missing key; this way the failure names the
        // condition.
        ASSERT_TRUE(props.count("host.password"));
        const auto senha = decifraAes(settings().cipherKey.toLatin1(), props.at("host.password").toLatin1());
        ASSERT_TRUE(senha.has_value()) << "host.password nao decifra com a chave do build";
        EXPECT_EQ(QString::fromUtf8(*senha), db.senha);
        // The password must not be stored in clear. An empty one would be "contained" in any text,
        // so the server's account needs a real password here.
        EXPECT_FALSE(lerTexto(pastaInstalacao / "nortavo.properties").contains(db.senha));
        EXPECT_TRUE(QTest::qWaitFor([&] { return j.fimBanco()->text().startsWith(banco); }, 5000))
            << j.fimBanco()->text().toStdString();

        const fs::path marca = pastaInstalacao / "nortavo-iniciado.txt";
        QTest::mouseClick(j.abrirErp(), Qt::LeftButton);
        EXPECT_EQ(dialogos.encerramentos, 1);
        // front() is evaluated only when the expectation fails, that is, when the list has an
        // element.
        EXPECT_TRUE(dialogos.erros.empty()) << dialogos.erros.front().mensagem.toStdString();
        EXPECT_TRUE(dialogos.avisos.empty()) << dialogos.avisos.front().mensagem.toStdString();
        // The ERP is a separate process that writes the mark in its own time. The file can exist
        // before its text does, hence a second wait for the content.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(marca); }, 10'000)) << "Nortavo.exe nao gravou a marca";
        // The ERP runs in the installation folder, so its relative paths resolve there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return lerTexto(marca).contains(QStringLiteral("pasta: ")); }, 5000));
        // Takes what follows the marker up to the line's end: "x\npasta: /t/N\ny" gives "/t/N".
        const QString pastaErp = lerTexto(marca).section(QStringLiteral("pasta: "), 1).section(QLatin1Char('\n'), 0, 0);
        // canonical() resolves symbolic links, so a temporary folder reached through a link still
        // matches the working directory the process reports.
        EXPECT_EQ(fs::path(pastaErp.toStdU16String()), fs::canonical(pastaInstalacao));
    }

    // Declared before the server so that it is destroyed after it: the process is gone by the time
    // its root and log are deleted.
    QTemporaryDir temp;
    std::unique_ptr<Standin> standin;
    int porta = 0;
    QString shaPacote;
    fs::path pastaInstalacao;
    QString banco;
};

TEST_F(InstalacaoCompleta, FromAnEmptyFolderToTheRunningErp) {
    // Declared before the window, which is built with it, and so outlives it.
    DialogosTeste dialogos;
    Janela janela(dialogos, settings());
    janela.show();
    // Keyboard focus exists only in an active window, and seguirPeloTeclado relies on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    ASSERT_EQ(janela.cardVisivel(), QStringLiteral("PASTA"));

    // A fatal assertion returns only from the step it is in; this wrapper ends the test too,
    // instead of driving a window left on the wrong card.
    ASSERT_NO_FATAL_FAILURE(etapaPasta(janela));
    ASSERT_NO_FATAL_FAILURE(etapaDownload(janela));
    ASSERT_NO_FATAL_FAILURE(etapaMysql(janela));
    ASSERT_NO_FATAL_FAILURE(etapaImport(janela, dialogos));
    ASSERT_NO_FATAL_FAILURE(etapaFim(janela, dialogos));
}

}  // namespace
