/*
 * Runs the importer with the real client against a shared MariaDB server. Most tests write a small
 * dump folder, import it into a database of their own through importar, and then ask the server
 * what really arrived, besides checking the returned result, the progress events and the log.
 * Others call single steps such as criarDatabase and smokeCheck, with odd names or a wrong
 * password. The last test stops an import from another thread while its statement is still
 * running.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <future>
#include <thread>

#include "CapturaLog.h"
#include "ImpressaoQt.h"
#include "MariaDbTeste.h"
#include "TmpProprio.h"
#include "base/Interrupcao.h"
#include "mysql/DefaultProcessRunner.h"
#include "mysql/MySqlImporter.h"
#include "mysql/Textos.h"

void PrintTo(const MySqlImporter::ResultadoImport& r, std::ostream* os) { *os << r.toString().toStdString(); }

namespace {

namespace fs = std::filesystem;

// Both callbacks write to one list, so a test can check the order between them as well as their
// content.
struct Progresso : MySqlImporter::ImportProgress {
    QStringList eventos;
    void onArquivo(const QString& nome, int i, int total) override {
        eventos << QStringLiteral("arquivo %1 %2/%3").arg(nome).arg(i).arg(total);
    }
    void onMensagem(const QString& m) override { eventos << m; }
};

// The file is closed when f goes out of scope, so its content is on disk before the client reads
// it.
void escrever(const QString& caminho, const QByteArray& conteudo) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

MySqlImporter importador() {
    return MySqlImporter(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>());
}

// Against the shared server; each test creates and drops databases of its own.
class MySqlImporterTest : public testing::Test {
protected:
    // Runs after a failed assertion too. IF EXISTS is needed because some registered names belong
    // to databases that a passing test never creates.
    void TearDown() override {
        for (const QString& db : criados_) servidor().executar("DROP DATABASE IF EXISTS " + MySqlImporter::identificador(db) + ";");
    }
    static const MariaDbTeste& servidor() { return MariaDbTeste::servidor(); }
    // Only picks a name and registers it for TearDown; the database itself is made later, by the
    // importer. Registering first means that an import that fails halfway is still cleaned up.
    QString novoBanco(const QString& base) { return criados_.emplace_back(MariaDbTeste::nomeBanco(base)); }
    // The database name is quoted as an identifier, but tabela goes into the statement as given,
    // so pass plain table names only.
    QString contar(const QString& db, const QString& tabela) {
        return servidor().executar("SELECT COUNT(*) FROM " + MySqlImporter::identificador(db) + "." + tabela + ";");
    }
    MySqlImporter::ResultadoImport importar(const QString& db, const QString& pasta, Progresso& p) {
        const auto& s = servidor();
        return importador().importar(s.host, s.porta, s.usuario, s.senha, db, textos::paraCaminho(pasta), p);
    }

    QTemporaryDir dump_;
    std::vector<QString> criados_;
};

TEST_F(MySqlImporterTest, DumpDeVariosArquivosImportadoEVerificado) {
    const QString db = novoBanco("imp");
    // The child's table comes before its parent's: foreign key checks are off.
    escrever(dump_.filePath("01_sistema_filho.sql"),
             "CREATE TABLE filho (id INT PRIMARY KEY, pai INT, FOREIGN KEY (pai) REFERENCES pai(id)) ENGINE=InnoDB;\n"
             "INSERT INTO filho VALUES (1, 10), (2, 10);\n");
    // This file uses CRLF line ends and holds an emoji, which takes four bytes in UTF-8; the
    // SELECT further down shows whether the text survived the client's character set.
    escrever(dump_.filePath("02_sistema_pai.sql"),
             "CREATE TABLE pai (id INT PRIMARY KEY, nome VARCHAR(50)) ENGINE=InnoDB;\r\n"
             "INSERT INTO pai VALUES (10, 'a\xC3\xA7\xC3\xA3o \xF0\x9F\x98\x80');\r\n");
    // No line end after the last statement: the trailer continues the line.
    escrever(dump_.filePath("SISTEMA_MDFE.SQL"), "CREATE TABLE mdfe (id INT);\nINSERT INTO mdfe VALUES (1),(2),(3);");
    escrever(dump_.filePath("flyway_schema_history.sql"), "CREATE TABLE flyway_schema_history (v INT);\n");
    escrever(dump_.filePath("leia-me.txt"), "nao e SQL");

    Progresso p;
    EXPECT_EQ(importar(db, dump_.path(), p),
              (MySqlImporter::ResultadoImport{true, "Import concluido: 4 arquivos importados com sucesso."}));
    // Each file gives an onArquivo event and then a message, with positions counted from 1. The
    // total is 4 because leia-me.txt doesn't count. The check of the result is announced only
    // after the last file.
    EXPECT_EQ(p.eventos, (QStringList{"Criando database '" + db + "'...",
                                      "arquivo 01_sistema_filho.sql 1/4", "Importando: 01_sistema_filho.sql (1/4)",
                                      "arquivo 02_sistema_pai.sql 2/4", "Importando: 02_sistema_pai.sql (2/4)",
                                      "arquivo SISTEMA_MDFE.SQL 3/4", "Importando: SISTEMA_MDFE.SQL (3/4)",
                                      "arquivo flyway_schema_history.sql 4/4",
                                      "Importando: flyway_schema_history.sql (4/4)",
                                      "Verificando integridade do banco..."}));
    EXPECT_EQ(contar(db, "filho"), "2");
    EXPECT_EQ(contar(db, "mdfe"), "3");
    EXPECT_EQ(servidor().executar("SELECT nome FROM " + MySqlImporter::identificador(db) + ".pai;"),
              QString::fromUtf8("ação \xF0\x9F\x98\x80"));
    const auto& s = servidor();
    EXPECT_TRUE(importador().isDatabasePopulado(s.host, s.porta, s.usuario, s.senha, db));
}

TEST_F(MySqlImporterTest, FalhaNoSegundoDeTresArquivosParaTudo) {
    const QString db = novoBanco("imp");
    escrever(dump_.filePath("a.sql"), "CREATE TABLE t1 (id INT);\n");
    escrever(dump_.filePath("b.sql"), "CREATE TABLE t2 (id INT);\nSELEC 1;\nCREATE TABLE t2b (id INT);\n");
    escrever(dump_.filePath("c.sql"), "CREATE TABLE mdfe (id INT);\n");
    Progresso p;
    CapturaLog log("nortavo.instalador.mysql.MySqlImporter");
    const auto r = importar(db, dump_.path(), p);
    EXPECT_FALSE(r.sucesso);
    EXPECT_TRUE(r.mensagem.startsWith("Falha ao importar b.sql: ")) << r.mensagem.toStdString();
    EXPECT_TRUE(r.mensagem.contains("ERROR 1064 (42000) at line 4")) << r.mensagem.toStdString();
    EXPECT_EQ(p.eventos.filter(QRegularExpression("^arquivo ")), (QStringList{"arquivo a.sql 1/3", "arquivo b.sql 2/3"}));
    EXPECT_FALSE(p.eventos.contains("Verificando integridade do banco..."));
    // Nothing is rolled back: t1 and the table created before the error in b.sql stay. t2b, after
    // the error, and mdfe, from the file that was never started, must be missing.
    EXPECT_EQ(servidor().executar("SELECT GROUP_CONCAT(table_name ORDER BY table_name) FROM information_schema.tables "
                                  "WHERE table_schema='" + MySqlImporter::dentroDeLiteral(db) + "';"),
              "t1,t2");
    ASSERT_EQ(log.textos(spdlog::level::err).size(), 1u);
    EXPECT_TRUE(log.textos(spdlog::level::err)[0].starts_with("[MySqlImporter] Falha ao importar b.sql: exitCode=1, stderr="));
}

TEST_F(MySqlImporterTest, NomesComCrasesAspasEBarras) {
    const auto& s = servidor();
    escrever(dump_.filePath("sistema_mdfe.sql"), "CREATE TABLE mdfe (id INT);\n");
    // The backtick tests quoting as an identifier, the single quote and the backslash test
    // escaping inside a string literal. A name handled wrongly would break a statement or create a
    // database under another name, which the count by exact name would show.
    for (const QString base : {"nt`crase", "nt'aspa", "nt\\barra"}) {
        const QString db = novoBanco(base);
        SCOPED_TRACE(db.toStdString());
        Progresso p;
        EXPECT_TRUE(importar(db, dump_.path(), p).sucesso);
        EXPECT_EQ(s.executar("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name='" +
                             MySqlImporter::dentroDeLiteral(db) + "';"),
                  "1");
        EXPECT_TRUE(importador().isDatabasePopulado(s.host, s.porta, s.usuario, s.senha, db));
    }
}

// MariaDB's client repeats the whole failing statement: a 5 MB INSERT must not
// become a 5 MB message and log line; the client's own error line stays.
TEST_F(MySqlImporterTest, ErroDeInsertEnormeFicaLimitado) {
    const QString db = novoBanco("enorme");
    escrever(dump_.filePath("a.sql"), "CREATE TABLE t (id INT, c LONGTEXT);\n");
    // Three values for a table of two columns: the syntax is valid, so the server rejects it with
    // error 1136 and the client repeats all five million characters.
    escrever(dump_.filePath("b.sql"), "INSERT INTO t VALUES (1, '" + QByteArray(5'000'000, 'x') + "', 3);\n");
    Progresso p;
    CapturaLog log("nortavo.instalador.mysql.MySqlImporter");
    const auto r = importar(db, dump_.path(), p);
    EXPECT_FALSE(r.sucesso);
    EXPECT_TRUE(r.mensagem.startsWith("Falha ao importar b.sql: --------------\nINSERT INTO t VALUES (1, 'xxx"))
        << r.mensagem.left(300).toStdString();
    EXPECT_TRUE(r.mensagem.endsWith("\nERROR 1136 (21S01) at line 3: Column count doesn't match value count at row 1"))
        << r.mensagem.right(300).toStdString();
    EXPECT_TRUE(r.mensagem.contains(" caracteres omitidos ...]"));
    // At most three pieces of TRECHO_ERRO remain: the beginning, the error line and the end. The
    // 200 leaves room for the message's prefix and the marks of omission.
    EXPECT_LT(r.mensagem.size(), 3 * MySqlImporter::TRECHO_ERRO + 200);
    const auto erros = log.textos(spdlog::level::err);
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_LT(erros[0].size(), 3u * MySqlImporter::TRECHO_ERRO + 200);
    EXPECT_TRUE(QString::fromStdString(erros[0]).endsWith("Column count doesn't match value count at row 1"));
}

// A name that looks like one of the client's options is still only a name:
// the option it spells never runs, and the file goes into exactly that database.
TEST_F(MySqlImporterTest, NomesQueParecemOpcoesDoCliente) {
    const auto& s = servidor();
    escrever(dump_.filePath("sistema_mdfe.sql"), "CREATE TABLE mdfe (id INT);\nINSERT INTO mdfe VALUES (7);\n");
    // No database of this name may appear; it would exist only if the client ran the option
    // spelled by the first name below. It is registered all the same, so that a failing test
    // cleans up after itself.
    const QString alvo = MariaDbTeste::nomeBanco("injetado");
    criados_.push_back(alvo);
    // The first name is a complete --init-command option that would create alvo, the second begins
    // like --execute. Both must end up as the literal names of databases holding the imported row.
    for (const QString db : {"--init-command=CREATE DATABASE " + alvo, MariaDbTeste::nomeBanco("--execute=SELECT 1 ")}) {
        criados_.push_back(db);
        SCOPED_TRACE(db.toStdString());
        Progresso p;
        EXPECT_EQ(importar(db, dump_.path(), p),
                  (MySqlImporter::ResultadoImport{true, "Import concluido: 1 arquivos importados com sucesso."}));
        EXPECT_EQ(contar(db, "mdfe"), "1");
        EXPECT_EQ(s.executar("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name='" +
                             MySqlImporter::dentroDeLiteral(alvo) + "';"),
                  "0");
    }
}

// Host and user follow their option letters as arguments of their own, which
// the client takes as values whatever they begin with.
TEST_F(MySqlImporterTest, HostEUsuarioQueParecemOpcoes) {
    const auto& s = servidor();
    const auto mysql = *MySqlLocator().localizar();
    const QString alvo = MariaDbTeste::nomeBanco("injetado");
    criados_.push_back(alvo);
    const QString injecao = "--init-command=CREATE DATABASE " + alvo;
    // For the host, the test asserts only that alvo was not created; the returned message is shown
    // if that check fails.
    const auto porHost = importador().criarDatabase(mysql, injecao, s.porta, s.usuario, s.senha, novoBanco("h"));
    const auto porUsuario = importador().criarDatabase(mysql, s.host, s.porta, injecao, s.senha, novoBanco("u"));
    EXPECT_FALSE(porUsuario.sucesso);
    // The server repeats the whole text as the user name, which proves that it arrived as the
    // value of -u and was not read as an option.
    EXPECT_TRUE(porUsuario.mensagem.contains("Access denied for user '" + injecao + "'")) << porUsuario.mensagem.toStdString();
    EXPECT_EQ(s.executar("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name='" +
                         MySqlImporter::dentroDeLiteral(alvo) + "';"),
              "0")
        << porHost.mensagem.toStdString();
}

TEST_F(MySqlImporterTest, VerificacoesDeConteudoNoServidor) {
    const auto& s = servidor();
    const auto mysql = *MySqlLocator().localizar();
    const QString vazio = novoBanco("vazio");
    CapturaLog log("nortavo.instalador.mysql.MySqlImporter");
    EXPECT_TRUE(importador().criarDatabase(mysql, s.host, s.porta, s.usuario, s.senha, vazio).sucesso);
    // Creating a database that already exists has to succeed, so that an import can be repeated on
    // the same name.
    EXPECT_TRUE(importador().criarDatabase(mysql, s.host, s.porta, s.usuario, s.senha, vazio).sucesso);  // exists: fine
    EXPECT_FALSE(importador().isDatabasePopulado(s.host, s.porta, s.usuario, s.senha, vazio));
    EXPECT_FALSE(importador().isDatabasePopulado(s.host, s.porta, s.usuario, s.senha, MariaDbTeste::nomeBanco("ausente")));
    // An empty database and a missing one are both ordinary "no" answers without a warning. This
    // is checked before the calls with a wrong password, so it speaks only for the calls above.
    EXPECT_TRUE(log.textos(spdlog::level::warn).empty());
    EXPECT_EQ(importador().smokeCheck(mysql, s.host, s.porta, s.usuario, s.senha, vazio, "mdfe"),
              (MySqlImporter::ResultadoImport{false, "Smoke-check falhou: tabela 'mdfe' nao foi criada no banco '" + vazio +
                                                         "'. Verifique se o dump contem o arquivo sistema_mdfe.sql."}));
    // With a wrong password the query itself fails. That must give a different message from a
    // missing table, or the user would be sent to look for a fault in the dump.
    EXPECT_EQ(importador().smokeCheck(mysql, s.host, s.porta, s.usuario, s.senha + "x", vazio, "mdfe"),
              (MySqlImporter::ResultadoImport{false, "Smoke-check falhou: nao foi possivel consultar information_schema."}));
    EXPECT_FALSE(importador().isDatabasePopulado(s.host, s.porta, s.usuario, s.senha + "x", vazio));
}

// The real client, busy on one statement that takes far longer than the test:
// the stop ends it at once and leaves no option file.
using ImportacaoNoServidor = TmpProprio;
using Resultado = MySqlImporter::ResultadoImport;
using namespace std::chrono_literals;
// Calls importarArquivo directly with information_schema, which exists on the server, so no
// database is created and none has to be dropped.
TEST_F(ImportacaoNoServidor, SleepLongoEhEncerradoPelaParada) {
    const auto& s = MariaDbTeste::servidor();
    const QString marca = MariaDbTeste::nomeBanco("sleep");
    QFile sql(dir_.path() + "/longo.sql");
    ASSERT_TRUE(sql.open(QIODevice::WriteOnly));
    sql.write(("SELECT SLEEP(1000) AS `" + marca + "`;\n").toUtf8());
    sql.close();
    // The column alias in the SQL file makes the statement findable by its text. This query holds
    // the same alias, so the second condition keeps it from counting itself.
    const auto emCurso = [&] {
        return s.executar("SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE '%" + marca +
                          "%' AND info NOT LIKE '%processlist%';");
    };

    const MySqlImporter imp(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>());
    std::stop_source fonte;
    std::promise<Resultado> prometido;
    auto resultado = prometido.get_future();
    std::thread worker([&] {
        // The token is not an argument of importarArquivo; this scope object supplies it. It is
        // therefore created on the worker thread, before the import, and lives until the import
        // has returned.
        nortavo::interrupcao::Escopo escopo(fonte.get_token());
        prometido.set_value(imp.importarArquivo(*MySqlLocator().localizar(), s.host, s.porta, s.usuario, s.senha,
                                                "information_schema", textos::paraCaminho(sql.fileName())));
    });
    // Waits up to 600 pauses of 100 ms, about a minute, until the server shows the statement. A
    // stop requested earlier could hit the import before the client was busy, which is not the
    // case under test.
    for (int i = 0; i < 600 && emCurso() != "1"; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(emCurso(), "1") << "o SLEEP nao chegou ao servidor";
    // The one file is the option file, still needed while the client runs; after the stop the same
    // call must find none.
    EXPECT_EQ(deixadosEmTmp().size(), 1);
    fonte.request_stop();

    // The future allows a wait with a limit, which join() doesn't. Sixty seconds is far below the
    // 1000 of the SLEEP, so a finished import can't be one that simply ran to its end.
    const bool terminou = resultado.wait_for(60s) == std::future_status::ready;
    ASSERT_TRUE(terminou) << "a parada nao encerrou o import";
    worker.join();
    // The interruption comes back as a failed result that names the file, not as an exception on
    // the worker thread.
    EXPECT_EQ(resultado.get(), (Resultado{false, "Excecao ao importar longo.sql: Espera interrompida"}));
    EXPECT_EQ(deixadosEmTmp(), QStringList{});
    s.executar("SELECT 1;");  // the server itself is unharmed
}

}  // namespace
