/*
 * Exercises the installer window's last step on real folders under temporary directories. Entering
 * step 4 writes nortavo.properties, removes .instalador-tmp and posts the summary or the error, so
 * the tests check the card first, then run the event loop and check the rest. Dialogs are recorded
 * by a test double, and log lines are captured from the window's logger, once with the failure
 * attached to each. Further cases call the tree removal directly and click the button that starts
 * Nortavo.exe, with a program that runs, one that is missing and one that can't start.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include "CapturaLog.h"
#include "DialogosTeste.h"
#include "Direitos.h"
#include "ImpressaoQt.h"
#include "PastaImutavel.h"
#include "ProgramaFalso.h"
#include "base/BuildSettings.h"
#include "base/Plataforma.h"
#include "base/FalhaAnexada.h"
#include "views/FrmInstalador.h"

namespace fs = std::filesystem;

namespace {

const std::string LOGGER = "nortavo.instalador.views.FrmInstalador";

// A path as the platform writes it (C:\\Nortavo on Windows).
QString nativo(const fs::path& p) { return nortavo::plataforma::textoCaminho(p); }
// Serves both as the build's default password and as a connection password. A connection that uses
// it gets no host.password line in nortavo.properties, while another password gets one; the
// failure test relies on this difference.
const QString SENHA_PADRAO = QStringLiteral("padrao88");

// Starts from the build's own settings and replaces the password and the key, so the results don't
// depend on how the build was configured.
nortavo::BuildSettings settingsCom(const QString& chave) {
    nortavo::BuildSettings s = nortavo::BuildSettings::doBuild();
    s.defaultMysqlPassword = SENHA_PADRAO;
    s.cipherKey = chave;
    return s;
}
// A key of 24 characters, with which the write succeeds; the failure test passes one of 5 instead.
const QString CHAVE_BOA = QStringLiteral("ChaveDoTesteDaJanela1234");

// The real window on its real final step; the earlier steps' jobs are not run.
class Janela : public FrmInstalador {
public:
    // Sets the installation folder directly, because no earlier step chooses it here.
    Janela(Dialogos& d, const fs::path& pasta, const QString& chave = CHAVE_BOA) : FrmInstalador(d, settingsCom(chave)) {
        pastaInstalacao = pasta;
    }
    using FrmInstalador::deletarDiretorioRecursivo;

    // Fills the connection fields that the last step reads. Call it before irParaEtapa(4), since
    // the file is written on entry. Host, port and user are fixed and reappear in the expected
    // properties.
    void conexao(const QString& banco, const QString& senha) {
        dbHost = QStringLiteral("db.local");
        dbPort = QStringLiteral("3307");
        dbUsuario = QStringLiteral("erp");
        dbDatabase = banco;
        dbSenha = senha;
    }
    QString resumoPasta() const { return lblFimPasta->text(); }
    QString resumoBanco() const { return lblFimBanco->text(); }
    QPushButton* abrir() const { return btnAbrirErp; }

protected:
    void iniciarDownload() override {}
    // The tests pass through step 3 to enter step 4 again; without this empty override that would
    // start an import against the made-up host.
    void iniciarImport() override {}
};

// Records each line of the window's logger with the failure attached to it.
class CapturaFalhas : public spdlog::sinks::base_sink<std::mutex> {
public:
    struct Linha {
        spdlog::level::level_enum nivel;
        std::string texto, falha;
    };
    std::vector<Linha> linhas;

protected:
    void sink_it_(const spdlog::details::log_msg& m) override {
        const std::string* f = nortavo::log::FalhaAnexada::atual();
        // The payload is a view that is valid only during this call, so its text is copied. A null
        // failure pointer is stored as an empty string.
        linhas.push_back({m.level, std::string(m.payload.data(), m.payload.size()), f ? *f : std::string()});
    }
    void flush_() override {}
};

// Listens on the window's logger for as long as the object lives. The logger is shared and
// outlives a test, so a sink left behind would go on recording in later ones. The reference from
// linhas() is valid only while this object exists.
class ComFalhas {
public:
    ComFalhas() : logger_(nortavo::log::get(LOGGER)), sink_(std::make_shared<CapturaFalhas>()) {
        logger_->sinks().push_back(sink_);
    }
    // Compares pointers, so just this object's sink is removed and others on the same logger stay.
    ~ComFalhas() { std::erase(logger_->sinks(), sink_); }
    const std::vector<CapturaFalhas::Linha>& linhas() const { return sink_->linhas; }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<CapturaFalhas> sink_;
};

// Handles the events already queued and returns without waiting for later ones. That is enough for
// the summary and the error message, which the window posts while it enters the step.
void processar() { QCoreApplication::processEvents(); }

// Returns an empty string when the file can't be opened, the same as for an empty file. Line ends
// are not translated, so the expected texts can spell out "\n".
QString ler(const fs::path& p) {
    QFile f(QString::fromStdString(p.string()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so the
// file is closed when the statement ends and the code under test finds its full content.
void escrever(const fs::path& p, const std::string& texto) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << texto;
}

// A temporary folder as the import step might have left it.
void temporaria(const fs::path& pasta) {
    escrever(pasta / ".instalador-tmp" / "dump" / "01-tabelas.sql", "create table mdfe (id int);");
    escrever(pasta / ".instalador-tmp" / "dump" / "sub" / "02.sql", "select 1;");
    escrever(pasta / ".instalador-tmp" / "banco-base.zip", "PK");
}

}  // namespace

TEST(EtapaFim, WritesTheConfigurationRemovesTheTemporaryFolderAndFillsTheSummaryEachVisit) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path pasta = fs::path(tmp.path().toStdString()) / "Nortavo";
    temporaria(pasta);
    CapturaLog log(LOGGER);
    DialogosTeste dialogos;
    Janela j(dialogos, pasta);
    j.show();

    // Not the default password, so a host.password line is expected below, without the plain text
    // in it.
    j.conexao(QStringLiteral("sistema"), QStringLiteral("segredo-do-cliente"));
    j.irParaEtapa(4);
    EXPECT_EQ(j.cardVisivel(), QStringLiteral("FIM"));
    EXPECT_EQ(j.resumoPasta(), QStringLiteral("...")) << "the summary is posted after the card is shown";
    processar();
    EXPECT_EQ(j.resumoPasta(), nativo(pasta));
    EXPECT_EQ(j.resumoBanco(), QStringLiteral("sistema  \u00B7  tabelas importadas (banco populado)"));
    EXPECT_FALSE(fs::exists(pasta / ".instalador-tmp"));

    const QString props = ler(pasta / "nortavo.properties");
    for (const char* linha : {"host.name=db.local\n", "host.port=3307\n", "host.database=sistema\n", "host.user=erp\n"})
        EXPECT_TRUE(props.contains(QString::fromLatin1(linha))) << linha << props.toStdString();
    EXPECT_TRUE(props.contains(QStringLiteral("host.password=")));
    EXPECT_FALSE(props.contains(QStringLiteral("segredo-do-cliente"))) << "the password is only stored enciphered";
    EXPECT_TRUE(log.contem("info [FrmInstalador] nortavo.properties gravado em " + nativo(pasta).toStdString()));

    // Back and in again: written again with the current data; the folder is
    // gone, so nothing is removed and nothing about it logged.
    j.irParaEtapa(3);
    // The database name changes too, so the second file and summary can be told from the first.
    j.conexao(QStringLiteral("outro"), SENHA_PADRAO);
    j.irParaEtapa(4);
    processar();
    EXPECT_EQ(j.resumoBanco(), QStringLiteral("outro  \u00B7  tabelas importadas (banco populado)"));
    const QString depois = ler(pasta / "nortavo.properties");
    EXPECT_TRUE(depois.contains(QStringLiteral("host.database=outro\n")));
    // The capture spans both visits: one line for each write.
    EXPECT_EQ(log.comeco("info [FrmInstalador] nortavo.properties gravado em ").size(), 2u);
    // The second visit finds no temporary folder, and that must not count as a problem.
    EXPECT_TRUE(log.comeco("warning").empty());
    EXPECT_TRUE(dialogos.erros.empty());
}

// Each case first makes a visit that succeeds, so the summary holds real text. Finding "..." after
// the second visit then proves that the failed visit reset it, not that it was never filled.
TEST(EtapaFim, AFailedWriteShowsTheCardThenTheErrorAndKeepsTheTemporaryFolder) {
    struct Caso {
        const char* nome;
        QString chave;  // a key of the wrong size can't encipher
        bool imutavel;  // the folder takes no new file, so the save fails
        QString mensagem;  // start of the failure's message
    };
    const std::vector<Caso> casos{
        {"cipher", QStringLiteral("curta"), false, QStringLiteral("Falha ao cifrar senha: ")},
        {"read-only folder", CHAVE_BOA, true, QString()},
    };
    std::string semTrava;  // the case that could not lock its folder, after the others
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const fs::path pasta = fs::path(tmp.path().toStdString()) / "Nortavo";
        temporaria(pasta);
        // Needed by the click at the end of the case, which must find a program to start.
        escrever(pasta / "Nortavo.exe", "exit 0\n");
        DialogosTeste dialogos;
        Janela j(dialogos, pasta, c.chave);
        j.show();

        // A first visit that writes: the summary is filled.
        j.conexao(QStringLiteral("sistema"), SENHA_PADRAO);
        j.irParaEtapa(4);
        processar();
        ASSERT_NE(j.resumoPasta(), QStringLiteral("..."));
        // The first visit removed this folder. It is built again so that its survival after the
        // failed write means something.
        temporaria(pasta);

        // A pointer, because only one case locks the folder and the lock must end before the block
        // does.
        std::unique_ptr<PastaImutavel> imutavel;
        if (c.imutavel) {
            imutavel = std::make_unique<PastaImutavel>(pasta);
            if (!imutavel->ativa()) {
                semTrava = c.nome + std::string(": ") + imutavel->falta();
                continue;
            }
        }
        // Created after the successful visit, so its record starts with the failing one.
        ComFalhas falhas;
        j.conexao(QStringLiteral("sistema"), QStringLiteral("segredo"));
        // The work of the last step runs on entry, so the window has to leave it and come back.
        j.irParaEtapa(3);
        j.irParaEtapa(4);
        EXPECT_EQ(j.cardVisivel(), QStringLiteral("FIM"));
        EXPECT_TRUE(dialogos.erros.empty()) << "the message is posted, so it shows over the card";
        processar();
        // The lock covers just the visit; the checks and the start of Nortavo.exe run on an
        // ordinary folder.
        imutavel.reset();

        EXPECT_EQ(j.resumoPasta(), QStringLiteral("..."));
        EXPECT_EQ(j.resumoBanco(), QStringLiteral("..."));
        EXPECT_TRUE(fs::exists(pasta / ".instalador-tmp" / "dump" / "sub" / "02.sql"));
        // The first visit used the default password and so wrote no host.password line. The second
        // used another one, so the line would be here if the failed write had replaced the file.
        EXPECT_FALSE(ler(pasta / "nortavo.properties").contains(QStringLiteral("host.password=")))
            << "the earlier file stays as it was";

        ASSERT_EQ(dialogos.erros.size(), 1u);
        EXPECT_EQ(dialogos.erros[0].pai, &j);
        EXPECT_EQ(dialogos.erros[0].titulo, QStringLiteral("Erro na finalizacao"));
        const QString prefixo = QStringLiteral("Falha ao gravar nortavo.properties:\n");
        // The read-only case has an empty c.mensagem, because the text of that failure depends on
        // the system; there only the prefix is compared.
        ASSERT_TRUE(dialogos.erros[0].mensagem.startsWith(prefixo + c.mensagem)) << dialogos.erros[0].mensagem.toStdString();
        // What follows the prefix is the failure's own text. It is taken from the dialog and then
        // looked for in the log line and in the attached failure, so all three must agree.
        const std::string msg = dialogos.erros[0].mensagem.mid(prefixo.size()).toStdString();
        EXPECT_FALSE(msg.empty());

        std::vector<CapturaFalhas::Linha> erros;
        for (const auto& l : falhas.linhas())
            if (l.nivel == spdlog::level::err && l.texto.starts_with("[FrmInstalador]")) erros.push_back(l);
        ASSERT_EQ(erros.size(), 1u);
        EXPECT_EQ(erros[0].texto, "[FrmInstalador] Falha ao gravar nortavo.properties: " + msg);
        EXPECT_NE(erros[0].falha.find(msg), std::string::npos) << "the failure is attached: " << erros[0].falha;

        // "Abrir o Nortavo" still works.
        j.abrir()->click();
        EXPECT_EQ(dialogos.encerramentos, 1);
        EXPECT_TRUE(dialogos.avisos.empty());
    }
    // Skipping after the loop lets the cipher case run in full on a machine that can't lock a
    // folder.
    if (!semTrava.empty()) PULAR_SEM_DIREITO(semTrava);
}

TEST(EtapaFim, TreeRemovalSkipsWhatItCannotDeleteAndNeverFollowsLinks) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path base = tmp.path().toStdString();
    const fs::path raiz = base / ".instalador-tmp";
    // Lies outside the tree to be removed and is the target of both links, so a removal that
    // followed a link would destroy it.
    escrever(base / "fora" / "alvo.txt", "not ours");
    escrever(raiz / "a" / "b" / "c" / "fundo.sql", "x");
    escrever(raiz / "a" / "irmao.sql", "x");
    escrever(raiz / "preso" / "travado.sql", "x");
    escrever(raiz / "z.zip", "x");
    // MinGW's library makes no symbolic links on Windows: the rest runs without them.
    std::error_code semLink;
    fs::create_directory_symlink(base / "fora", raiz / "a" / "link", semLink);
    // Tried only when the first link worked, so semLink keeps the first error for the skip
    // message.
    if (!semLink) fs::create_symlink(base / "fora" / "alvo.txt", raiz / "link-arquivo", semLink);

    // Nothing there: nothing happens.
    EXPECT_NO_THROW(Janela::deletarDiretorioRecursivo(base / "nao-existe"));

    bool travou = false;
    std::string semTrava;
    {
        // The lock lasts until the end of this block. The first removal meets it, and the one
        // after the block does not.
        PastaImutavel travada(raiz / "preso");
        travou = travada.ativa();
        semTrava = travada.falta();
        if (travou) {
            EXPECT_NO_THROW(Janela::deletarDiretorioRecursivo(raiz));
            // The iterator doesn't yield its own root, so raiz is put in by hand. The order of
            // iteration is unspecified, hence the sort before comparing.
            std::vector<fs::path> sobrou{raiz};
            for (const auto& e : fs::recursive_directory_iterator(raiz)) sobrou.push_back(e.path());
            std::sort(sobrou.begin(), sobrou.end());
            EXPECT_EQ(sobrou, (std::vector<fs::path>{raiz, raiz / "preso", raiz / "preso" / "travado.sql"}))
                << "only the locked entry and the folders above it stay";
        }
    }
    // Finishes what the first removal had to leave, or removes the whole tree when the folder
    // could not be locked.
    EXPECT_NO_THROW(Janela::deletarDiretorioRecursivo(raiz));
    // symlink_status looks at the entry itself, so even a broken link left at this path would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(raiz)));
    EXPECT_EQ(ler(base / "fora" / "alvo.txt"), QStringLiteral("not ours")) << "a link's target is never touched";
    // The skips come last, so the checks that need neither links nor a lock have already run.
    if (semLink) GTEST_SKIP() << "the link cases: a symbolic link could not be made here (" << semLink.message() << ")";
    if (!travou) PULAR_SEM_DIREITO("the locked-entry case: " + semTrava);
}

TEST(EtapaFim, AbrirStartsTheErpDetachedInItsFolderAndEnds) {
    // Waits for a file "liberar" in its working directory (at most 10 s), so the
    // test sees that the installer did not wait; then records where it ran.
    // On Windows a real Windows program (the tests' fake program); elsewhere a
    // shell script, once with and once without execute permission, as an
    // unpacked archive leaves it.
    const std::string script =
        "i=0; while [ ! -f liberar ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
        "{ pwd; echo \"$#\"; } > marcador.tmp && mv marcador.tmp marcador\n";
    const bool windows = nortavo::plataforma::isWindows();
    for (const bool executavel : windows ? std::vector<bool>{true} : std::vector<bool>{false, true}) {
        SCOPED_TRACE(executavel ? "executable" : "as unpacked, without mode bits");
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        // Built from UTF-16, so characters outside the local code page survive on Windows.
        const fs::path pasta = fs::path(tmp.path().toStdU16String()) / "Nortavo";
        if (windows) {
            fs::create_directories(pasta);
            ASSERT_TRUE(escreverProgramaFalso(nativo(pasta / "Nortavo"), "esperar liberar\nlocal marcador\n"));
        } else {
            // Only the executable variant has a "#!" line, which lets the system start it
            // directly. The other one is plain text without the mode bit and must start all the
            // same.
            escrever(pasta / "Nortavo.exe", (executavel ? "#!/bin/sh\n" : "") + script);
            if (executavel) fs::permissions(pasta / "Nortavo.exe", fs::perms::owner_exec, fs::perm_options::add);
        }
        CapturaLog log(LOGGER);
        DialogosTeste dialogos;
        Janela j(dialogos, pasta);

        j.abrir()->click();
        EXPECT_EQ(dialogos.encerramentos, 1);
        EXPECT_TRUE(dialogos.perguntas.empty()) << "no close confirmation";
        EXPECT_TRUE(dialogos.erros.empty());
        EXPECT_TRUE(log.contem("info [FrmInstalador] Iniciando ERP: " + nativo(pasta / "Nortavo.exe").toStdString()));
        // The file "liberar" doesn't exist yet, so the program is still waiting although the click
        // has returned.
        EXPECT_FALSE(fs::exists(pasta / "marcador"));

        escrever(pasta / "liberar", "");
        EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(pasta / "marcador"); }, 10000));
        // The first line is the working directory and the second the argument count: the program
        // runs in the installation folder and gets no arguments.
        EXPECT_EQ(ler(pasta / "marcador"), nativo(pasta) + "\n0\n");
    }
}

TEST(EtapaFim, AbrirWithoutAStartableErpTellsTheUserAndStillEnds) {
    struct Caso {
        const char* nome;
        bool pasta;  // Nortavo.exe is a folder: it exists but can't be started
    };
    for (const Caso& c : {Caso{"missing", false}, Caso{"not a program", true}}) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const fs::path pasta = fs::path(tmp.path().toStdU16String()) / "Nortavo";
        fs::create_directories(c.pasta ? pasta / "Nortavo.exe" : pasta);
        const std::string exe = nativo(pasta / "Nortavo.exe").toStdString();
        CapturaLog log(LOGGER);
        ComFalhas falhas;
        DialogosTeste dialogos;
        Janela j(dialogos, pasta);

        j.abrir()->click();
        EXPECT_EQ(dialogos.encerramentos, 1);
        EXPECT_TRUE(dialogos.perguntas.empty());
        // The window looks for the file before it logs the start, so a missing one gives a warning
        // and no "Iniciando ERP" line.
        if (!c.pasta) {
            ASSERT_EQ(dialogos.avisos.size(), 1u);
            EXPECT_EQ(dialogos.avisos[0].pai, &j);
            EXPECT_EQ(dialogos.avisos[0].titulo, QStringLiteral("Arquivo nao encontrado"));
            EXPECT_EQ(dialogos.avisos[0].mensagem,
                      QStringLiteral("Nortavo.exe nao encontrado em:\n") + QString::fromStdString(exe));
            EXPECT_TRUE(dialogos.erros.empty());
            EXPECT_TRUE(log.comeco("info [FrmInstalador] Iniciando ERP").empty());
            continue;
        }
        EXPECT_TRUE(dialogos.avisos.empty());
        // A folder named Nortavo.exe passes the check for existence, so the start is logged and
        // attempted before it fails.
        EXPECT_TRUE(log.contem("info [FrmInstalador] Iniciando ERP: " + exe));
        ASSERT_EQ(dialogos.erros.size(), 1u);
        EXPECT_EQ(dialogos.erros[0].pai, &j);
        EXPECT_EQ(dialogos.erros[0].titulo, QStringLiteral("Erro"));
        const QString prefixo = QStringLiteral("Nao foi possivel iniciar o Nortavo:\n");
        ASSERT_TRUE(dialogos.erros[0].mensagem.startsWith(prefixo));
        const std::string msg = dialogos.erros[0].mensagem.mid(prefixo.size()).toStdString();
        EXPECT_FALSE(msg.empty());
        // The start was logged first, so the failure must be the last line.
        const auto& ultima = falhas.linhas().back();
        EXPECT_EQ(ultima.nivel, spdlog::level::err);
        EXPECT_EQ(ultima.texto, "[FrmInstalador] Falha ao iniciar ERP: " + msg);
        EXPECT_NE(ultima.falha.find(msg), std::string::npos) << "the failure is attached: " << ultima.falha;
    }
}
