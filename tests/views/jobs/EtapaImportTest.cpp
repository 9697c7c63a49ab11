/*
 * Runs the import step of the installer window against the tests' MariaDB server. Each window case
 * builds an installation folder with a small dump, enters step 3 and waits until the job has ended
 * and its button is enabled again, then compares the log text, the buttons, the files and, where
 * it matters, the database. The cases cover success, a populated database, expected and unexpected
 * failures and closing during a statement. The last case tests the import listener alone, with a
 * recorded display and no window.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "CapturaLog.h"
#include "DialogosTeste.h"
#include "JanelaEtapas.h"
#include "MariaDbTeste.h"
#include "core/StageProgress.h"
#include "views/jobs/OuvinteImport.h"

namespace fs = std::filesystem;

namespace {

const std::string LOGGER = "nortavo.instalador.views.FrmInstalador";
// The end of the status text once nothing is left to do. It is expected after a failure as well as
// after success.
const QString RESTANTES_ZERO = QStringLiteral(" \u2022 ~00:00 restantes");

nortavo::BuildSettings settings() {
    nortavo::BuildSettings s = nortavo::BuildSettings::doBuild();
    s.defaultMysqlPassword = QStringLiteral("padraoDoTeste");
    return s;
}

// An installation folder whose dump holds the given SQL files, with a MySQL
// installer package left beside the dump, as the earlier steps leave it.
struct Instalacao {
    // Members are initialised in the order of their declaration, and each path is built from the
    // one before, so this order must stay.
    QTemporaryDir tmp;
    fs::path pasta = fs::path(tmp.path().toStdString()) / "Nortavo";
    fs::path temporaria = pasta / ".instalador-tmp";
    fs::path dump = temporaria / "dump";

    explicit Instalacao(const std::vector<std::pair<std::string, std::string>>& arquivos) {
        fs::create_directories(dump);
        // Lies beside the dump, so a successful import has to remove more than the dump folder.
        std::ofstream(temporaria / "mysql-installer-community-8.0.37.0.msi") << "msi";
        // Binary mode writes the SQL unchanged, including a last line without a line break.
        for (const auto& [nome, sql] : arquivos) std::ofstream(dump / nome, std::ios::binary) << sql;
    }
};

// A database name of this test process, dropped when the test ends.
struct Banco {
    // Declare the object before the window that uses the database: locals are destroyed in reverse
    // order, so the drop then comes after the window is gone.
    QString nome;
    explicit Banco(const char* base) : nome(MariaDbTeste::nomeBanco(base)) {}
    ~Banco() {
        // An exception that left a destructor would end the whole test program, so a failed drop
        // is ignored.
        try {
            MariaDbTeste::servidor().executar("DROP DATABASE IF EXISTS `" + nome + "`;");
        } catch (...) {
        }
    }
};

// The server's own password is the default; a test passes another one to make the login fail.
DadosConexao conexao(const QString& banco, const QString& senha = MariaDbTeste::servidor().senha) {
    const auto& s = MariaDbTeste::servidor();
    return {s.host, s.porta, s.usuario, senha, banco};
}

// b.sql is listed first but needs the table that a.sql creates, so the import succeeds only if the
// files run in order of name.
const std::vector<std::pair<std::string, std::string>> DOIS_ARQUIVOS = {
    {"b.sql", "INSERT INTO mdfe VALUES (1, 'um'), (2, 'dois');"},  // no line break at the end
    {"a.sql", "CREATE TABLE mdfe (id INT PRIMARY KEY, nome VARCHAR(20));\n"},
};

// A failed or cancelled job clears iniciado() and a successful one sets concluido(). It is also
// true before a job starts, so the tests check iniciado() before they wait where that matters.
bool terminou(JanelaEtapas& j) { return !j.iniciado() || j.concluido(); }

// Every log line and follow-up of the job has run.
void esperarImport(JanelaEtapas& j) {
    // Waits for the button as well as the state: the next step's button after success, the import
    // button otherwise. A timeout leaves only this helper; the calling test goes on.
    ASSERT_TRUE(ate([&] {
        return terminou(j) && (j.concluido() ? j.primario()->isEnabled() : j.iniciarImportBotao()->isEnabled());
    }));
    QCoreApplication::processEvents();
}

// The connection data of the last check reaches the import, even after the
// form was edited; success removes the temporary folder and opens the way on.
TEST(EtapaImport, ImportaComOsDadosDaUltimaChecagemELimpaATemporaria) {
    const auto& s = MariaDbTeste::servidor();
    Banco banco("importa");
    Instalacao inst(DOIS_ARQUIVOS);
    Ambiente amb;
    amb.standins(s.porta);
    DialogosTeste dialogos;
    JanelaEtapas j(dialogos, settings(), inst.pasta);
    j.irParaEtapa(2);
    // The spaces around the name must be gone by the time the import uses it: the expected log
    // shows the bare name in quotes.
    j.preencher(s, " " + banco.nome + " ");
    verificarConexao(j);
    ASSERT_TRUE(j.validado());
    // Nothing here is the server's data, so an import that read the form again could not reach the
    // right database.
    j.preencher("outro-host", "1", "ninguem", "outro_banco", QStringLiteral("outra"));

    j.avancarEtapa();
    EXPECT_TRUE(j.iniciado());
    EXPECT_FALSE(j.iniciarImportBotao()->isEnabled());
    esperarImport(j);

    EXPECT_TRUE(dialogos.perguntas.empty());
    // Each file gives two lines, its indented name from the progress side and the message with its
    // position.
    EXPECT_EQ(j.logDoImport()->toPlainText(),
              "Iniciando import...\n"
              "Criando database '" + banco.nome + "'...\n"
              "  a.sql\n"
              "Importando: a.sql (1/2)\n"
              "  b.sql\n"
              "Importando: b.sql (2/2)\n"
              "Verificando integridade do banco...\n"
              "\n"
              "[OK] Import concluido: 2 arquivos importados com sucesso.\n"
              "Pasta temporaria (.instalador-tmp) removida.\n");
    EXPECT_EQ(j.barraImport()->value(), 100);
    EXPECT_EQ(j.statusImport()->text(), "Import concluido." + RESTANTES_ZERO);
    EXPECT_TRUE(j.concluido());
    EXPECT_TRUE(j.primario()->isEnabled());
    EXPECT_FALSE(j.iniciarImportBotao()->isEnabled());
    EXPECT_FALSE(fs::exists(inst.temporaria));
    EXPECT_TRUE(fs::exists(inst.pasta));
    // The rows come from b.sql, so this also shows that its statement ran without a final line
    // break.
    EXPECT_EQ(s.executar("SELECT GROUP_CONCAT(nome ORDER BY id) FROM `" + banco.nome + "`.mdfe;"),
              QStringLiteral("um,dois"));

    // Done is final: entering the step again starts nothing.
    const QString log = j.logDoImport()->toPlainText();
    j.irParaEtapa(2);
    j.irParaEtapa(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(j.logDoImport()->toPlainText(), log);
    j.avancarEtapa();
    EXPECT_EQ(j.cardVisivel(), QStringLiteral("FIM"));
}

TEST(EtapaImport, BancoPopuladoPerguntaAntesDeSobrescrever) {
    const auto& s = MariaDbTeste::servidor();
    Banco banco("populado");
    // One table is enough to make the database count as populated.
    s.executar("CREATE DATABASE `" + banco.nome + "`; CREATE TABLE `" + banco.nome + "`.antiga (x INT);");
    Instalacao inst(DOIS_ARQUIVOS);
    DialogosTeste dialogos;
    JanelaEtapas j(dialogos, settings(), inst.pasta);
    // Puts the connection data in place directly, so the check of step 2 is not needed.
    j.definirDados(conexao(banco.nome));
    const QString statusAntes = j.statusImport()->text();

    // Prepares the answer before the step is entered, because the question comes up during
    // irParaEtapa.
    dialogos.respostas = {false};
    j.irParaEtapa(3);
    ASSERT_EQ(dialogos.perguntas.size(), 1u);
    EXPECT_EQ(dialogos.perguntas[0].pai, &j);
    EXPECT_EQ(dialogos.perguntas[0].titulo, QStringLiteral("Banco ja populado"));
    EXPECT_EQ(dialogos.perguntas[0].mensagem, "O banco '" + banco.nome + "' ja contem dados.\nDeseja sobrescrever?");
    EXPECT_FALSE(j.iniciado());
    EXPECT_TRUE(j.iniciarImportBotao()->isEnabled());
    // Log lines arrive through the event queue, so it must run before the text is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(j.logDoImport()->toPlainText(), QStringLiteral("Iniciando import...\nImport cancelado pelo usuario.\n"));
    EXPECT_EQ(j.statusImport()->text(), statusAntes);
    EXPECT_TRUE(fs::exists(inst.dump));
    // The old table is still alone: refusing left the database as it was.
    EXPECT_EQ(s.executar("SHOW TABLES FROM `" + banco.nome + "`;"), QStringLiteral("antiga"));

    // Entering the step again asks again; yes runs the import.
    dialogos.respostas = {true};
    j.irParaEtapa(2);
    j.irParaEtapa(3);
    EXPECT_EQ(dialogos.perguntas.size(), 2u);
    esperarImport(j);
    EXPECT_TRUE(j.concluido());
    EXPECT_EQ(s.executar("SELECT COUNT(*) FROM `" + banco.nome + "`.mdfe;"), QStringLiteral("2"));
}

TEST(EtapaImport, FalhaDoImportMostraOErroEReabreOBotao) {
    const auto& s = MariaDbTeste::servidor();
    struct Caso {
        const char* nome;
        std::vector<std::pair<std::string, std::string>> arquivos;
        bool senhaErrada = false;
        QString inicioDaMensagem;  // "{dump}" stands for the dump folder's path
        QString trecho;            // also in the message
    };
    // In arquivoComErro, a.sql succeeds in both runs because of IF NOT EXISTS, b.sql stops the
    // import with a syntax error, and c.sql must not be reached.
    const Caso casos[] = {
        {"dumpVazio", {}, false, "Nenhum arquivo .sql encontrado em: {dump}", {}},
        {"arquivoComErro",
         {{"a.sql", "CREATE TABLE IF NOT EXISTS mdfe (id INT);\n"}, {"b.sql", "ISTO NAO E SQL;\n"}, {"c.sql", "SELECT 1;\n"}},
         false, "Falha ao importar b.sql: ", "ERROR 1064"},
        {"senhaErrada", DOIS_ARQUIVOS, true, "Falha ao criar database '", "Access denied"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Banco banco("falha");
        Instalacao inst(c.arquivos);
        DialogosTeste dialogos;
        JanelaEtapas j(dialogos, settings(), inst.pasta);
        j.definirDados(conexao(banco.nome, c.senhaErrada ? QStringLiteral("errada") : s.senha));
        const QString inicio = QString(c.inicioDaMensagem).replace("{dump}", QString::fromStdString(inst.dump.string()));

        // The first run comes from entering the step, the second from the button.
        j.irParaEtapa(3);
        for (int vez = 0; vez < 2; ++vez) {
            SCOPED_TRACE(vez);
            if (vez == 1) {
                // A file that got in makes the database populated: the question comes first.
                dialogos.respostas = {true};
                j.iniciarImportBotao()->click();
            }
            EXPECT_TRUE(j.iniciado());
            esperarImport(j);
            const QString log = j.logDoImport()->toPlainText();
            EXPECT_TRUE(log.startsWith(QStringLiteral("Iniciando import...\n"))) << log.toStdString();
            // Nine characters long, two line breaks and "[ERRO] " with its space, so erro + 9
            // below is where the message begins.
            const qsizetype erro = log.lastIndexOf(QStringLiteral("\n\n[ERRO] "));
            ASSERT_GE(erro, 0) << log.toStdString();
            EXPECT_TRUE(log.mid(erro + 9).startsWith(inicio)) << log.toStdString();
            // dumpVazio has no trecho, and an empty string is contained in every text.
            EXPECT_TRUE(log.mid(erro + 9).contains(c.trecho)) << log.toStdString();
            EXPECT_TRUE(log.endsWith('\n'));
            EXPECT_EQ(j.statusImport()->text(), "Falha no import." + RESTANTES_ZERO);
            // The bar is full after a failure too; the status text tells the two outcomes apart.
            EXPECT_EQ(j.barraImport()->value(), 100);
            EXPECT_FALSE(j.iniciado());
            EXPECT_FALSE(j.concluido());
            EXPECT_TRUE(j.iniciarImportBotao()->isEnabled());
            EXPECT_FALSE(j.primario()->isEnabled());
            // The dump must survive a failure, since the button runs the import again from it.
            EXPECT_TRUE(fs::exists(inst.temporaria));
        }
        if (c.nome == std::string("arquivoComErro")) {
            EXPECT_EQ(j.logDoImport()->toPlainText().count(QStringLiteral("  c.sql")), 0);
        }
    }
}

TEST(EtapaImport, FalhaInesperadaMostraErroInesperado) {
    const struct {
        std::string lancada;
        // An exception without a message is shown as "null", in the window and in the log.
        QString mostrada;
    } casos[] = {{"defeito de teste", "defeito de teste"}, {"", "null"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.lancada);
        Instalacao inst(DOIS_ARQUIVOS);
        CapturaLog log(LOGGER);
        DialogosTeste dialogos;
        JanelaEtapas j(dialogos, settings(), inst.pasta);
        // Replaces the runner before the step is entered, so the failure comes from it and no
        // connection data is needed.
        j.usarRunner(std::make_shared<RunnerComDefeito>(c.lancada));
        j.irParaEtapa(3);
        esperarImport(j);
        EXPECT_TRUE(j.logDoImport()->toPlainText().endsWith("\n[ERRO] " + c.mostrada + "\n"));
        EXPECT_EQ(j.statusImport()->text(), "Erro inesperado." + RESTANTES_ZERO);
        EXPECT_FALSE(j.iniciado());
        EXPECT_TRUE(j.iniciarImportBotao()->isEnabled());
        EXPECT_FALSE(j.primario()->isEnabled());
        EXPECT_EQ(log.comeco("error "),
                  std::vector<std::string>{"error [FrmInstalador] Excecao no import: " + c.mostrada.toStdString()});
    }
}

// What StageProgress drives, recorded in call order.
struct ExibicaoGravada : ProgressDisplay {
    std::vector<int> valores;
    std::vector<QString> labels;
    void setIndeterminate(bool) override {}
    void setValue(int p) override { valores.push_back(p); }
    void setPercentTextVisible(bool) override {}
    void setLabel(const QString& t) override { labels.push_back(t); }
};

// A client busy on a statement far longer than the test: the confirmed close
// stops the job, which kills the client, and the exit leaves no option file.
TEST(EtapaImport, FecharDuranteImportPenduradoEncerraOClienteSemArquivoDeOpcoes) {
    const auto& s = MariaDbTeste::servidor();
    Banco banco("pendurado");
    // Used as a column alias, it puts a recognisable name into the statement, by which the
    // server's process list can be searched.
    const QString marca = banco.nome + "_sleep";
    Instalacao inst({{"a.sql", ("SELECT SLEEP(1000) AS `" + marca + "`;\n").toStdString()}});
    QTemporaryDir tmp;
    Ambiente amb;
    // Sends temporary files to a folder of this test, so option files of other processes are not
    // counted.
    amb.definir("TMPDIR", tmp.path());
    const auto opcoes = [&] { return QDir(tmp.path()).entryList({"nortavo-mysql-*.cnf"}, QDir::Files).join(", "); };
    const auto emCurso = [&] {
        // This query contains the mark itself and would find itself in the list; the second
        // condition leaves it out.
        return s.executar("SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE '%" + marca +
                          "%' AND info NOT LIKE '%processlist%';");
    };
    DialogosTeste dialogos;
    JanelaEtapas j(dialogos, settings(), inst.pasta);
    j.definirDados(conexao(banco.nome));
    j.irParaEtapa(3);
    // Closing any earlier could hit the job before its client had reached the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return emCurso() == "1"; }, 60000)) << "o SLEEP nao chegou ao servidor";
    EXPECT_NE(opcoes().toStdString(), "");

    dialogos.respostas = {true};
    j.sair();
    EXPECT_EQ(dialogos.perguntas.back().mensagem, "Deseja fechar o instalador?");
    EXPECT_EQ(dialogos.encerramentos, 1);
    // Checked without waiting: the option file must be gone by the time sair() returns.
    EXPECT_EQ(opcoes().toStdString(), "");
    // The client is gone, so the server drops its statement (it looks every few seconds).
    EXPECT_TRUE(QTest::qWaitFor([&] { return emCurso() == "0"; }, 60000));
}

TEST(EtapaImport, OuvinteMoveABarraPorArquivoEEscreveNoLog) {
    auto exibicao = std::make_shared<ExibicaoGravada>();
    // Runs each task at once in the calling thread, so no event loop is needed and the recorded
    // order is the order of the calls.
    auto progresso = std::make_shared<StageProgress>(exibicao, [](StageProgress::Tarefa t) { t(); });
    std::vector<QString> linhas;
    OuvinteImport ouvinte(progresso, [&](const QString& l) { linhas.push_back(l); });
    progresso->begin(2, QStringLiteral("Importando..."));
    ouvinte.onArquivo(QStringLiteral("a.sql"), 1, 2);
    ouvinte.onMensagem(QStringLiteral("Importando: a.sql (1/2)"));
    ouvinte.onArquivo(QStringLiteral("b.sql"), 2, 2);

    // begin gives 0, the first of two files 1/2 = 50 and the second 2/2 = 100. The message between
    // them doesn't move the bar.
    EXPECT_EQ(exibicao->valores, (std::vector<int>{0, 50, 100}));
    ASSERT_EQ(exibicao->labels.size(), 3u);
    // The remaining time depends on the clock while a file is left, so only the start is compared.
    // After the last file it is zero and the whole text can be checked.
    EXPECT_TRUE(exibicao->labels[1].startsWith(QStringLiteral("Importando 1/2: a.sql \u2022 ~")));
    EXPECT_EQ(exibicao->labels[2], "Importando 2/2: b.sql" + RESTANTES_ZERO);
    EXPECT_EQ(linhas, (std::vector<QString>{"  a.sql", "Importando: a.sql (1/2)", "  b.sql"}));
}

}  // namespace
