#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "CapturaLog.h"
#include "MariaDbTeste.h"
#include "mysql/DefaultProcessRunner.h"
#include "mysql/MySqlImporter.h"
#include "mysql/Textos.h"

void PrintTo(const MySqlImporter::ResultadoImport& r, std::ostream* os) { *os << r.toString().toStdString(); }

namespace {

namespace fs = std::filesystem;

struct Progresso : MySqlImporter::ImportProgress {
    QStringList eventos;
    void onArquivo(const QString& nome, int i, int total) override {
        eventos << QStringLiteral("arquivo %1 %2/%3").arg(nome).arg(i).arg(total);
    }
    void onMensagem(const QString& m) override { eventos << m; }
};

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
    void TearDown() override {
        for (const QString& db : criados_) servidor().executar("DROP DATABASE IF EXISTS " + MySqlImporter::identificador(db) + ";");
    }
    static const MariaDbTeste& servidor() { return MariaDbTeste::servidor(); }
    QString novoBanco(const QString& base) { return criados_.emplace_back(MariaDbTeste::nomeBanco(base)); }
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

TEST(MySqlImporterOrdem, ArquivosSqlEmOrdemDeImportacao) {
    QTemporaryDir d;
    for (const char* n : {"B.SQL", "a.sql", "flyway_schema_history.sql", "zzzz.sql", "c.txt", "d.sql.bak"})
        escrever(d.filePath(n), "");
    ASSERT_TRUE(QDir(d.path()).mkpath("sub"));
    escrever(d.filePath("sub/0.sql"), "");  // not looked into
    QStringList nomes;
    for (const auto& p : MySqlImporter::listarArquivosSql(textos::paraCaminho(d.path())))
        nomes << QString::fromStdString(p.filename().string());
    EXPECT_EQ(nomes, (QStringList{"a.sql", "B.SQL", "flyway_schema_history.sql", "zzzz.sql"}));

    CapturaLog log("nortavo.instalador.mysql.MySqlImporter");
    EXPECT_TRUE(MySqlImporter::listarArquivosSql(textos::paraCaminho(d.filePath("nao-existe"))).empty());
    ASSERT_EQ(log.textos(spdlog::level::warn).size(), 1u);
    EXPECT_TRUE(log.textos(spdlog::level::warn)[0].starts_with("[MySqlImporter] Falha ao listar arquivos SQL em " +
                                                               d.filePath("nao-existe").toStdString() + ": "));
}

TEST(MySqlImporterOrdem, ComandoDeImportacaoTemDezTextos) {
    EXPECT_EQ(MySqlImporter::buildComandoImport("/usr/bin/mysql", "h", "3306", "root", "/tmp/o.cnf", "sistema"),
              (QStringList{"/usr/bin/mysql", "--defaults-extra-file=/tmp/o.cnf", "-h", "h", "-P", "3306", "-u", "root",
                           "--default-character-set=utf8mb4", "--database=sistema"}));
}

TEST(MySqlImporterErro, TextoDoClienteLimitadoGuardaInicioLinhaErroEFim) {
    const qsizetype L = MySqlImporter::TRECHO_ERRO;
    const auto marca = [](qsizetype n) { return QStringLiteral("\n[... %1 caracteres omitidos ...]\n").arg(n); };
    const QString a(L, 'a'), b(L, 'b'), c(L, 'c'), meio(50'000, 'm');
    const QString erro1 = "ERROR 1 (1) at line 1: primeiro", erro2 = "ERROR 2 (2) at line 9: ultimo";
    const QString erroLongo = "ERROR 1064 (42000): near '" + QString(3 * L, 'n') + "'";
    struct Caso {
        const char* nome;
        QString entrada;
        QString saida;
    };
    const Caso casos[] = {
        {"curtoFicaInteiro", a + b + c, a + b + c},
        {"semLinhaDeErro", a + meio + c, a + marca(meio.size()) + c},
        {"erroNoFim", a + meio + "\n\n" + erro2, a + marca(meio.size() + 2 + erro2.size() - L) + (meio + "\n\n" + erro2).right(L)},
        {"ultimoErroNoMeio", erro1 + "\n" + meio + "\n" + erro2 + "\n" + meio + "\n",
         (erro1 + "\n" + meio).left(L) + marca(erro1.size() + 1 + meio.size() + 1 - L) + erro2 +
             marca(1 + meio.size() + 1 - L) + (meio + "\n").right(L)},
        {"linhaDeErroEnorme", a + meio + "\n" + erroLongo + "\n" + meio,
         a + marca(meio.size() + 1) + erroLongo.left(L) + marca(erroLongo.size() - L + 1 + meio.size() - L) +
             meio.right(L)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString r = MySqlImporter::resumirErroCliente(c.entrada);
        EXPECT_EQ(r.size(), c.saida.size());
        EXPECT_TRUE(r == c.saida) << r.left(200).toStdString() << " ... " << r.right(200).toStdString();
    }
}

TEST_F(MySqlImporterTest, DumpDeVariosArquivosImportadoEVerificado) {
    const QString db = novoBanco("imp");
    // The child's table comes before its parent's: foreign key checks are off.
    escrever(dump_.filePath("01_sistema_filho.sql"),
             "CREATE TABLE filho (id INT PRIMARY KEY, pai INT, FOREIGN KEY (pai) REFERENCES pai(id)) ENGINE=InnoDB;\n"
             "INSERT INTO filho VALUES (1, 10), (2, 10);\n");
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
    EXPECT_EQ(servidor().executar("SELECT GROUP_CONCAT(table_name ORDER BY table_name) FROM information_schema.tables "
                                  "WHERE table_schema='" + MySqlImporter::dentroDeLiteral(db) + "';"),
              "t1,t2");
    ASSERT_EQ(log.textos(spdlog::level::err).size(), 1u);
    EXPECT_TRUE(log.textos(spdlog::level::err)[0].starts_with("[MySqlImporter] Falha ao importar b.sql: exitCode=1, stderr="));
}

TEST_F(MySqlImporterTest, NomesComCrasesAspasEBarras) {
    const auto& s = servidor();
    escrever(dump_.filePath("sistema_mdfe.sql"), "CREATE TABLE mdfe (id INT);\n");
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
    const QString alvo = MariaDbTeste::nomeBanco("injetado");
    criados_.push_back(alvo);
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
    const auto porHost = importador().criarDatabase(mysql, injecao, s.porta, s.usuario, s.senha, novoBanco("h"));
    const auto porUsuario = importador().criarDatabase(mysql, s.host, s.porta, injecao, s.senha, novoBanco("u"));
    EXPECT_FALSE(porUsuario.sucesso);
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
    EXPECT_TRUE(importador().criarDatabase(mysql, s.host, s.porta, s.usuario, s.senha, vazio).sucesso);  // exists: fine
    EXPECT_FALSE(importador().isDatabasePopulado(s.host, s.porta, s.usuario, s.senha, vazio));
    EXPECT_FALSE(importador().isDatabasePopulado(s.host, s.porta, s.usuario, s.senha, MariaDbTeste::nomeBanco("ausente")));
    EXPECT_TRUE(log.textos(spdlog::level::warn).empty());
    EXPECT_EQ(importador().smokeCheck(mysql, s.host, s.porta, s.usuario, s.senha, vazio, "mdfe"),
              (MySqlImporter::ResultadoImport{false, "Smoke-check falhou: tabela 'mdfe' nao foi criada no banco '" + vazio +
                                                         "'. Verifique se o dump contem o arquivo sistema_mdfe.sql."}));
    EXPECT_EQ(importador().smokeCheck(mysql, s.host, s.porta, s.usuario, s.senha + "x", vazio, "mdfe"),
              (MySqlImporter::ResultadoImport{false, "Smoke-check falhou: nao foi possivel consultar information_schema."}));
    EXPECT_FALSE(importador().isDatabasePopulado(s.host, s.porta, s.usuario, s.senha + "x", vazio));
}

}  // namespace
