/*
 * Checks the first step of the installer window, where the user picks the installation folder.
 * Most checks type a text, press the primary button and then compare the stored folder, the status
 * line, the visible card, the log and the count of download starts. An accepted folder is created,
 * tested for writing and opens the download step; a refused one leaves the window where it was.
 * Scripted dialogs answer the reinstall question and the folder chooser.
 */
#include <filesystem>
#include <fstream>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "CapturaLog.h"
#include "DialogosTeste.h"
#include "Direitos.h"
#include "ImpressaoQt.h"
#include "PastaImutavel.h"
#include "base/BuildSettings.h"
#include "base/Plataforma.h"
#include "views/FrmInstalador.h"

namespace fs = std::filesystem;

namespace {

const std::string LOGGER = "nortavo.instalador.views.FrmInstalador";

// The real window and its real folder step; only the download's start is
// counted instead of run.
class Janela : public FrmInstalador {
public:
    explicit Janela(Dialogos& d) : FrmInstalador(d, nortavo::BuildSettings::doBuild()) {}

    int downloads = 0;

    int etapa() const { return etapaAtual; }
    const fs::path& pasta() const { return pastaInstalacao; }
    QLineEdit* campo() const { return txtPasta; }
    QLabel* status() const { return lblPastaStatus; }
    QPushButton* procurar() const { return btnProcurar; }
    QPushButton* primario() const { return btnAvancar; }
    QPushButton* voltar() const { return btnVoltar; }
    // Sets the flag by hand, since the counted start never finishes a download.
    void concluirDownload() { downloadConcluido = true; }
    bool flags() const { return downloadConcluido || downloadIniciado || mysqlValidado || importConcluido; }

    void validar(const QString& texto) {
        txtPasta->setText(texto);
        // A click on a disabled button does nothing, so the caller must have the window in a state
        // where the primary button is enabled.
        btnAvancar->click();
    }

protected:
    void iniciarDownload() override { ++downloads; }
};

QColor corDe(const QLabel* l) { return l->palette().color(QPalette::WindowText); }

QString texto(const fs::path& p) { return QString::fromStdString(p.string()); }

// Lists what the write test left behind. The error_code overload makes a missing folder give an
// empty list instead of an exception, so an empty result alone does not prove that the folder
// exists.
std::vector<fs::path> arquivosTeste(const fs::path& pasta) {
    std::vector<fs::path> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta, ec))
        if (e.path().filename().string().starts_with(".write-test-")) r.push_back(e.path());
    return r;
}

// Back to the original working directory when a case changed it.
class PastaDeTrabalho {
public:
    // The working directory belongs to the whole process, so the destructor restores it even when
    // an ASSERT leaves the test early. Declare it after the QTemporaryDir: it is then destroyed
    // first, and the process has left the folder before that is removed.
    PastaDeTrabalho() : original_(fs::current_path()) {}
    ~PastaDeTrabalho() { fs::current_path(original_); }

private:
    fs::path original_;
};

// Checks that a refused validation changed nothing but the status line.
void esperarRecusa(const Janela& j, const fs::path& pastaAntes, const QString& campo, const CapturaLog& log) {
    EXPECT_EQ(j.etapa(), 0);
    EXPECT_EQ(j.cardVisivel(), QStringLiteral("PASTA"));
    EXPECT_EQ(j.pasta(), pastaAntes);
    EXPECT_EQ(j.campo()->text(), campo) << "validation never rewrites the field";
    EXPECT_EQ(corDe(j.status()), FrmInstalador::COR_ERRO);
    EXPECT_EQ(j.downloads, 0);
    // Proves something only if the caller's capture began before the validation.
    EXPECT_TRUE(log.comeco("info Pasta de instalacao definida").empty());
}

}  // namespace

TEST(EtapaPasta, AcceptedFoldersAreCreatedNormalisedAndOpenTheDownload) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path base = tmp.path().toStdString();
    PastaDeTrabalho volta;
    fs::current_path(base);

    struct Caso {
        QString digitado;
        fs::path esperada;
    };
    // The order matters: the last row relies on the novo folder that the first one created.
    const std::vector<Caso> casos{
        {texto(base / "novo" / "a" / "b"), base / "novo" / "a" / "b"},  // missing parents are created
        {texto(base) + "/x/../Outra", base / "Outra"},                 // ".." resolved
        {"  " + texto(base / "espacos") + "\t ", base / "espacos"},    // trimmed
        {texto(base / "barra") + "/./", base / "barra"},              // no trailing separator
        {"relativa/../rel", base / "rel"},                              // against the working directory
        {texto(base / "novo"), base / "novo"},                          // an existing folder is fine
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.digitado.toStdString());
        CapturaLog log(LOGGER);
        DialogosTeste dialogos;
        Janela j(dialogos);
        j.validar(c.digitado);

        // Path equality compares the text element by element, so a trailing separator or a
        // leftover .. would fail here even though it names the same folder.
        EXPECT_EQ(j.pasta(), c.esperada);
        EXPECT_TRUE(fs::is_directory(c.esperada));
        EXPECT_TRUE(arquivosTeste(c.esperada).empty()) << "the write test deletes its file";
        // The field keeps what was typed: for the espacos row the blanks stay on screen while the
        // stored folder has none.
        EXPECT_EQ(j.campo()->text(), c.digitado);
        EXPECT_EQ(j.status()->text(), QStringLiteral("Pasta validada com sucesso."));
        EXPECT_EQ(corDe(j.status()), FrmInstalador::COR_SUCESSO_TEXTO);
        EXPECT_EQ(j.etapa(), 1);
        EXPECT_EQ(j.cardVisivel(), QStringLiteral("DOWNLOAD"));
        EXPECT_EQ(j.downloads, 1);
        // None of these folders holds an installation, so the reinstall question must not come up.
        EXPECT_TRUE(dialogos.perguntas.empty());
        EXPECT_EQ(log.comeco("info Pasta de instalacao definida: "),
                  std::vector<std::string>{"info Pasta de instalacao definida: " +
                                           nortavo::plataforma::textoCaminho(c.esperada).toStdString()});
    }
}

TEST(EtapaPasta, RefusedTextsShowTheirErrorAndChangeNothing) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path base = tmp.path().toStdString();
    std::ofstream(base / "arquivo") << "x";
    PastaDeTrabalho volta;

    struct Caso {
        const char* nome;
        QString digitado;
        QString status;  // whole text, or the prefix when `prefixo`
        bool prefixo;
        bool semCwd;  // the working directory was removed
    };
    const std::vector<Caso> casos{
        {"empty", "", "Informe uma pasta de instalacao.", false, false},
        {"blanks", "  \t ", "Informe uma pasta de instalacao.", false, false},
        {"NUL", texto(base) + QChar(u'\0') + "x", "Caminho invalido: ", true, false},
        {"no working directory", "relativa", "Caminho invalido: ", true, true},
        {"a file in the way", texto(base / "arquivo" / "sub"), "Nao foi possivel criar a pasta: ", true, false},
        {"the folder is a file", texto(base / "arquivo"), "Nao foi possivel criar a pasta: ", true, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Windows keeps a process's working folder from being removed.
        if (c.semCwd && nortavo::plataforma::isWindows()) continue;
        CapturaLog log(LOGGER);
        DialogosTeste dialogos;
        Janela j(dialogos);
        const fs::path antes = j.pasta();
        if (c.semCwd) {
            // Creates a folder, enters it and removes it: the process is left in a directory that
            // no longer exists, so relativa has nothing to be resolved against.
            fs::create_directory(base / "sumiu");
            fs::current_path(base / "sumiu");
            fs::remove(base / "sumiu");
        }
        j.validar(c.digitado);
        // Back to an existing folder before the checks, and before the next row builds its window.
        if (c.semCwd) fs::current_path(base);

        const QString visto = j.status()->text();
        if (c.prefixo) {
            EXPECT_TRUE(visto.startsWith(c.status)) << visto.toStdString();
            EXPECT_GT(visto.size(), c.status.size()) << "the failure's message follows the prefix";
        } else {
            EXPECT_EQ(visto, c.status);
        }
        esperarRecusa(j, antes, c.digitado, log);
    }
    // The two rows that collide with this file must not have replaced it with a folder.
    EXPECT_TRUE(fs::is_regular_file(base / "arquivo"));
}

TEST(EtapaPasta, ReadOnlyFoldersFailTheirCheckAndLeaveNoTestFile) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path fechada = fs::path(tmp.path().toStdString()) / "fechada";
    fs::create_directory(fechada);
    PastaImutavel imutavel(fechada);
    // Without an effective lock the folder would accept the writes and both rows would fail for
    // the wrong reason, so the test is skipped.
    if (!imutavel.ativa()) PULAR_SEM_DIREITO(imutavel.falta());

    struct Caso {
        fs::path pasta;
        QString status;
    };
    // The first folder exists, so creation passes and the write test is what fails. The second
    // fails earlier, when nova is to be created inside the closed folder.
    const std::vector<Caso> casos{
        {fechada, "Sem permissao de escrita na pasta escolhida."},
        {fechada / "nova" / "sub", "Nao foi possivel criar a pasta: "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.pasta.string());
        CapturaLog log(LOGGER);
        DialogosTeste dialogos;
        Janela j(dialogos);
        const fs::path antes = j.pasta();
        j.validar(texto(c.pasta));
        EXPECT_TRUE(j.status()->text().startsWith(c.status)) << j.status()->text().toStdString();
        esperarRecusa(j, antes, texto(c.pasta), log);
    }
    EXPECT_TRUE(arquivosTeste(fechada).empty());
    // Neither part of nova/sub may remain after the failed creation.
    EXPECT_FALSE(fs::exists(fechada / "nova"));
}

TEST(EtapaPasta, AnExistingInstallationIsReinstalledOnlyOnYes) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path base = tmp.path().toStdString();
    fs::create_directories(base / "comArquivo");
    std::ofstream(base / "comArquivo" / "Nortavo.exe") << "#!/bin/sh\n";
    // A folder with the program's name counts as an installation as well, not only a file.
    fs::create_directories(base / "comPasta" / "Nortavo.exe");

    struct Caso {
        fs::path pasta;
        bool sim;
    };
    const std::vector<Caso> casos{
        {base / "comArquivo", false}, {base / "comArquivo", true}, {base / "comPasta", false}, {base / "comPasta", true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.pasta << " yes " << c.sim);
        CapturaLog log(LOGGER);
        DialogosTeste dialogos;
        dialogos.respostas = {c.sim};
        Janela j(dialogos);
        const fs::path antes = j.pasta();
        // The empty text is refused before the question, so it does not use up the scripted
        // answer.
        j.validar("");  // an earlier error stays on the status line when the user says no
        j.validar(texto(c.pasta));

        ASSERT_EQ(dialogos.perguntas.size(), 1u);
        EXPECT_EQ(dialogos.perguntas[0].pai, &j);
        EXPECT_EQ(dialogos.perguntas[0].titulo, QStringLiteral("Instalacao existente"));
        EXPECT_EQ(dialogos.perguntas[0].mensagem,
                  QStringLiteral("A pasta ja contem uma instalacao do Nortavo.\nDeseja reinstalar/atualizar?"));
        EXPECT_TRUE(arquivosTeste(c.pasta).empty()) << "the write test ran before the question";
        if (c.sim) {
            EXPECT_EQ(j.pasta(), c.pasta);
            EXPECT_EQ(j.etapa(), 1);
            EXPECT_EQ(j.status()->text(), QStringLiteral("Pasta validada com sucesso."));
        } else {
            EXPECT_EQ(j.status()->text(), QStringLiteral("Informe uma pasta de instalacao."));
            // The error colour this expects comes from the earlier empty-text error, since the no
            // itself writes nothing to the status line.
            esperarRecusa(j, antes, texto(c.pasta), log);
        }
    }
}

TEST(EtapaPasta, ValidatingAgainAfterTheDownloadOpensStepOneWithoutANewDownload) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path base = tmp.path().toStdString();
    DialogosTeste dialogos;
    Janela j(dialogos);
    j.validar(texto(base / "primeira"));
    ASSERT_EQ(j.downloads, 1);
    j.concluirDownload();

    j.voltar()->click();
    ASSERT_EQ(j.etapa(), 0);
    // A different folder, so the test can see that the stored folder changes while the download
    // count stays at 1.
    j.validar(texto(base / "segunda"));
    EXPECT_EQ(j.pasta(), base / "segunda");
    EXPECT_EQ(j.etapa(), 1);
    EXPECT_EQ(j.cardVisivel(), QStringLiteral("DOWNLOAD"));
    EXPECT_EQ(j.downloads, 1);
    // Delivers posted events first, so a footer update still waiting in the queue is counted in
    // the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(j.primario()->isEnabled()) << "the finished download stays finished";
}

TEST(EtapaPasta, TheChooserStartsAtTheFieldAndOnlyAnApprovedChoiceReplacesIt) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString escolhida = tmp.path() + "/escolhida";
    QDir().mkpath(escolhida);

    struct Caso {
        QString campo;
        // The chooser's scripted result; no value means the user cancelled.
        std::optional<QString> resposta;
        QString inicial;
        QString campoDepois;
    };
    // The chooser opens at the trimmed text, /opt/algum, while a cancel leaves the blanks in the
    // field. A blank field falls back to the platform's default folder, and in the last row the
    // trailing slash of the choice is dropped.
    const std::vector<Caso> casos{
        {"  /opt/algum  ", std::nullopt, "/opt/algum", "  /opt/algum  "},
        {"  /opt/algum  ", escolhida, "/opt/algum", QDir::toNativeSeparators(escolhida)},  // as the platform writes it
        {"   ", std::nullopt, nortavo::plataforma::pastaInstalacaoPadrao(), "   "},
        {"", escolhida + "/", nortavo::plataforma::pastaInstalacaoPadrao(), QDir::toNativeSeparators(escolhida)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.campo.toStdString() + " -> " + c.resposta.value_or("(cancelled)").toStdString());
        DialogosTeste dialogos;
        dialogos.pastaEscolhida = c.resposta;
        Janela j(dialogos);
        j.campo()->setText(c.campo);
        // A marker text: if choosing ran the validation, it would be overwritten.
        j.status()->setText("antes");
        j.procurar()->click();

        ASSERT_EQ(dialogos.escolhas.size(), 1u);
        EXPECT_EQ(dialogos.escolhas[0].pai, &j);
        EXPECT_EQ(dialogos.escolhas[0].titulo, QStringLiteral("Selecione a pasta de instalacao"));
        EXPECT_EQ(dialogos.escolhas[0].mensagem, c.inicial);
        EXPECT_EQ(j.campo()->text(), c.campoDepois);
        EXPECT_EQ(j.status()->text(), QStringLiteral("antes")) << "choosing does not validate";
        EXPECT_EQ(j.etapa(), 0);
    }
}
