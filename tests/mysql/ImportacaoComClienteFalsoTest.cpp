#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TmpProprio.h"
#include "CapturaLog.h"
#include "MariaDbTeste.h"
#include "ProgramaFalso.h"
#include "base/Interrupcao.h"
#include "mysql/DefaultProcessRunner.h"
#include "mysql/MySqlImporter.h"
#include "mysql/Textos.h"

void PrintTo(const MySqlImporter::ResultadoImport& r, std::ostream* os) {
    *os << r.toString().left(300).toStdString();
}

namespace {

using namespace std::chrono_literals;
using Resultado = MySqlImporter::ResultadoImport;

// Clients of our own that behave in the ways a real one may; each test gets its
// own temporary folder (TMPDIR) so the option files it leaves are its own.
class ImportacaoComClienteFalso : public TmpProprio {
protected:

    std::filesystem::path cliente(const QByteArray& corpo) {
        const QString c = dir_.path() + "/mysql";
        EXPECT_TRUE(escreverProgramaFalso(c, corpo));
        return textos::paraCaminho(c);
    }

    std::filesystem::path arquivo(const QString& nome, const QByteArray& conteudo) {
        QFile f(dir_.filePath(nome));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        return textos::paraCaminho(f.fileName());
    }

    std::filesystem::path grande(qint64 bytes) {
        QByteArray linha("INSERT INTO t VALUES (1, 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx');\n");
        QByteArray conteudo;
        while (conteudo.size() < bytes) conteudo += linha;
        return arquivo("grande.sql", conteudo);
    }

    Resultado importar(const std::filesystem::path& mysql, const std::filesystem::path& sql,
                       ImportacaoArquivo::Prazos prazos = {}) {
        const MySqlImporter imp(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>(), prazos);
        return imp.importarArquivo(mysql, "127.0.0.1", "3307", "admin", "s3nh@-secreta", "erp", sql);
    }
};

TEST_F(ImportacaoComClienteFalso, EntradaEnquadradaEArgumentosSemSenha) {
    const QString d = dir_.path();
    const auto mysql = cliente(QString("printf '%s\\n' \"$@\" > '%1/argv'\ncat > '%1/recebido'\n").arg(d).toUtf8());
    const QByteArray corpo("-- dump\r\nINSERT INTO t VALUES (1);\r\n\x00\xFF\xC3(\nSELECT 1;", 41);
    EXPECT_EQ(importar(mysql, arquivo("a.sql", corpo)), (Resultado{true, "OK"}));

    QFile recebido(d + "/recebido");
    ASSERT_TRUE(recebido.open(QIODevice::ReadOnly));
    const QByteArray cabecalho("SET FOREIGN_KEY_CHECKS=0;\nSET SESSION innodb_strict_mode=OFF;\n");
    const QByteArray rodape("SET FOREIGN_KEY_CHECKS=1;\n");
    EXPECT_EQ(cabecalho.size(), 62);
    EXPECT_EQ(rodape.size(), 26);
    EXPECT_EQ(recebido.readAll(), cabecalho + corpo + rodape);

    QFile argv(d + "/argv");
    ASSERT_TRUE(argv.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(argv.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 9);
    EXPECT_TRUE(args[0].startsWith("--defaults-extra-file=" + tmp() + "/"));
    EXPECT_EQ(args.mid(1), (QStringList{"-h", "127.0.0.1", "-P", "3307", "-u", "admin",
                                        "--default-character-set=utf8mb4", "--database=erp"}));
    EXPECT_FALSE(args.join(' ').contains("secreta"));
    EXPECT_EQ(deixadosEmTmp(), QStringList{});
}

TEST_F(ImportacaoComClienteFalso, DesfechosDoCliente) {
    const QString linhaRowSize = "ERROR 1118 (42000) at line 7: Row size too large (> 8126). Changing some columns";
    struct Caso {
        const char* nome;
        QByteArray script;
        qint64 tamanho;  // of the SQL file
        QString mensagem;
        bool prefixo;  // the message only begins so
    };
    const Caso casos[] = {
        {"codigoSemErro", "cat > /dev/null; exit 1\n", 100, "Erro desconhecido (exitCode=1)", false},
        {"rowSizeEmQualquerCaixa",
         "cat > /dev/null; printf '\\n  " + linhaRowSize.toUtf8().replace("Row size too large", "row SIZE Too large") +
             "\\nsegunda  \\n\\n' >&2; exit 1\n",
         100,
         "Erro 'Row size too large' ao importar grande.sql. Certifique-se de que o banco-base.zip foi gerado com "
         "ROW_FORMAT=DYNAMIC. Saida: " +
             QString(linhaRowSize).replace("Row size too large", "row SIZE Too large") + "\nsegunda",
         false},
        {"erroDoCliente", "cat > /dev/null; printf 'ERROR 1064 (42000) at line 2: x\\r\\n' >&2; exit 1\n", 100,
         "ERROR 1064 (42000) at line 2: x", false},
        {"megabytesNasDuasSaidas",
         "yes saida-padrao | head -c 6000000 & yes saida-de-erro | head -c 6000000 >&2 & cat > /dev/null; wait; "
         "exit 0\n",
         5'000'000, "OK", false},
        {"morreNoMeioComErro", "head -c 1000 > /dev/null; echo 'ERROR 2013 (HY000): Lost connection' >&2; exit 1\n",
         5'000'000, "ERROR 2013 (HY000): Lost connection", false},
        {"mortoPorSinal", "head -c 1000 > /dev/null; kill -9 $$\n", 5'000'000, "Erro desconhecido (exitCode=", true},
        {"paraDeLerSemErro", "head -c 1000 > /dev/null; exit 0\n", 5'000'000, "Excecao ao importar grande.sql: ", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = importar(cliente(c.script), grande(c.tamanho));
        EXPECT_FALSE(r.sucesso && QString(c.mensagem) != "OK");
        if (c.prefixo) EXPECT_TRUE(r.mensagem.startsWith(c.mensagem)) << r.mensagem.toStdString();
        else EXPECT_EQ(r.mensagem, c.mensagem);
        EXPECT_EQ(deixadosEmTmp(), QStringList{});
    }
}

TEST_F(ImportacaoComClienteFalso, ClienteParadoEhMortoMasLentoNaoEhInterrompido) {
    const ImportacaoArquivo::Prazos curtos{1s};
    struct Caso {
        const char* nome;
        QByteArray script;
        qint64 tamanho;
        QString mensagem;
    };
    const Caso casos[] = {
        // Stops reading and stays alive: its input is closed, so it has the bound to end.
        {"fechaEntradaEFicaVivo", "exec 0<&-; exec sleep 30\n", 3'000'000, "Timeout ao importar: grande.sql"},
        // Slow, but keeps taking its input: runs past the bound and still ends well.
        {"lentoMasLendo", "while [ \"$(head -c 65536 | wc -c)\" -gt 0 ]; do sleep 0.1; done\n", 1'500'000, "OK"},
        // One long statement after the last input, silent: never cut short.
        {"caladoDepoisDaEntrada", "cat > /dev/null; sleep 3; exit 0\n", 1000, "OK"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_EQ(importar(cliente(c.script), grande(c.tamanho), curtos).mensagem, c.mensagem);
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, 20s);
        EXPECT_EQ(deixadosEmTmp(), QStringList{});
    }
}

// A client that hangs runs for as long as it likes: the worker's stop is what
// ends it, at once, killed, and without its option file.
TEST_F(ImportacaoComClienteFalso, ClientePenduradoEhEncerradoPelaParada) {
    const QString pidFile = dir_.path() + "/cliente.pid";
    const QByteArray anotarPid = QString("echo $$ > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(pidFile).toUtf8();
    struct Caso {
        const char* nome;
        QByteArray script;
        qint64 tamanho;
    };
    const Caso casos[] = {
        {"naoLeEntrada", "exec sleep 1000\n", 3'000'000},
        {"semFimComErroAberto", "cat > /dev/null; exec sleep 1000\n", 1000},
        {"fechaErroEFicaVivo", "exec 2>&-; cat > /dev/null; exec sleep 1000\n", 1000},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QFile::remove(pidFile);
        const auto mysql = cliente(anotarPid + c.script);
        const auto sql = grande(c.tamanho);
        std::stop_source fonte;
        std::promise<Resultado> prometido;
        auto resultado = prometido.get_future();
        std::thread worker([&] {
            nortavo::interrupcao::Escopo escopo(fonte.get_token());
            // No bound of its own would end the wait in the test's lifetime.
            prometido.set_value(importar(mysql, sql, ImportacaoArquivo::Prazos{24h}));
        });
        for (int i = 0; i < 600 && !QFile::exists(pidFile); ++i) std::this_thread::sleep_for(100ms);
        QFile f(pidFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "o cliente nao iniciou";
        const pid_t pid = f.readAll().trimmed().toInt();
        std::this_thread::sleep_for(300ms);  // well into the feed or the wait for the exit
        fonte.request_stop();

        const bool terminou = resultado.wait_for(60s) == std::future_status::ready;
        EXPECT_TRUE(terminou) << "a parada nao encerrou o import";
        if (!terminou) ::kill(pid, SIGKILL);
        worker.join();
        EXPECT_EQ(resultado.get(), (Resultado{false, "Excecao ao importar grande.sql: Espera interrompida"}));
        EXPECT_NE(::kill(pid, 0), 0) << "o cliente ainda vive";
        EXPECT_EQ(deixadosEmTmp(), QStringList{});
    }
}

// The worker's stop ends the feed and the client with it.
TEST_F(ImportacaoComClienteFalso, PedidoDeParadaEncerraAImportacao) {
    const auto mysql = cliente("while [ \"$(head -c 65536 | wc -c)\" -gt 0 ]; do sleep 0.1; done\n");
    const auto sql = grande(20'000'000);
    std::stop_source fonte;
    Resultado r;
    std::thread worker([&] {
        nortavo::interrupcao::Escopo escopo(fonte.get_token());
        r = importar(mysql, sql);
    });
    std::this_thread::sleep_for(300ms);
    fonte.request_stop();
    worker.join();
    EXPECT_EQ(r, (Resultado{false, "Excecao ao importar grande.sql: Espera interrompida"}));
    EXPECT_EQ(deixadosEmTmp(), QStringList{});
}

// The real client, busy on one statement that takes far longer than the test:
// the stop ends it at once and leaves no option file.
using ImportacaoNoServidor = TmpProprio;
TEST_F(ImportacaoNoServidor, SleepLongoEhEncerradoPelaParada) {
    const auto& s = MariaDbTeste::servidor();
    const QString marca = MariaDbTeste::nomeBanco("sleep");
    QFile sql(dir_.path() + "/longo.sql");
    ASSERT_TRUE(sql.open(QIODevice::WriteOnly));
    sql.write(("SELECT SLEEP(1000) AS `" + marca + "`;\n").toUtf8());
    sql.close();
    const auto emCurso = [&] {
        return s.executar("SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE '%" + marca +
                          "%' AND info NOT LIKE '%processlist%';");
    };

    const MySqlImporter imp(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>());
    std::stop_source fonte;
    std::promise<Resultado> prometido;
    auto resultado = prometido.get_future();
    std::thread worker([&] {
        nortavo::interrupcao::Escopo escopo(fonte.get_token());
        prometido.set_value(imp.importarArquivo(*MySqlLocator().localizar(), s.host, s.porta, s.usuario, s.senha,
                                                "information_schema", textos::paraCaminho(sql.fileName())));
    });
    for (int i = 0; i < 600 && emCurso() != "1"; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(emCurso(), "1") << "o SLEEP nao chegou ao servidor";
    EXPECT_EQ(deixadosEmTmp().size(), 1);
    fonte.request_stop();

    const bool terminou = resultado.wait_for(60s) == std::future_status::ready;
    ASSERT_TRUE(terminou) << "a parada nao encerrou o import";
    worker.join();
    EXPECT_EQ(resultado.get(), (Resultado{false, "Excecao ao importar longo.sql: Espera interrompida"}));
    EXPECT_EQ(deixadosEmTmp(), QStringList{});
    s.executar("SELECT 1;");  // the server itself is unharmed
}

TEST_F(ImportacaoComClienteFalso, FalhasAntesDoFim) {
    const auto naoExecutavel = cliente("exit 0\n");
    QFile::setPermissions(textos::deCaminho(naoExecutavel), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto sql = arquivo("a.sql", "SELECT 1;\n");
    auto r = importar(naoExecutavel, sql);
    EXPECT_TRUE(r.mensagem.startsWith("Excecao ao importar a.sql: ")) << r.mensagem.toStdString();
    EXPECT_EQ(deixadosEmTmp(), QStringList{});

    r = importar(cliente("cat > /dev/null\n"), textos::paraCaminho(dir_.filePath("nao-existe.sql")));
    EXPECT_TRUE(r.mensagem.startsWith("Excecao ao importar nao-existe.sql: ")) << r.mensagem.toStdString();
    EXPECT_EQ(deixadosEmTmp(), QStringList{});

    qputenv("TMPDIR", (dir_.path() + "/nao-existe").toLocal8Bit());
    r = importar(cliente("cat > /dev/null\n"), sql);
    EXPECT_TRUE(r.mensagem.startsWith("Excecao ao importar a.sql: Nao foi possivel criar o arquivo de opcoes"))
        << r.mensagem.toStdString();
}

struct Progresso : MySqlImporter::ImportProgress {
    QStringList eventos;
    void onArquivo(const QString& nome, int i, int n) override { eventos << QStringLiteral("%1 %2/%3").arg(nome).arg(i).arg(n); }
    void onMensagem(const QString& m) override { eventos << m; }
};

// The whole import's early returns, with a client found through PATH.
TEST_F(ImportacaoComClienteFalso, ImportarParaNoPrimeiroProblema) {
    const QString bin = dir_.path() + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    const auto importarCom = [&](const QByteArray& script, const QString& pasta, Progresso& p) {
        EXPECT_TRUE(escreverProgramaFalso(bin + "/mysql", script));
        qputenv("PATH", (bin + ":/usr/bin:/bin").toLocal8Bit());
        const MySqlImporter imp(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>(QStringList{}, QStringList{}));
        return imp.importar("h", "1", "u", "p", "erp", textos::paraCaminho(pasta), p);
    };
    Progresso p;
    auto r = importarCom("echo 'ERROR 1044 (42000): Access denied for user' >&2; exit 1\n", dir_.path(), p);
    EXPECT_EQ(r, (Resultado{false, "Falha ao criar database 'erp': ERROR 1044 (42000): Access denied for user"}));
    EXPECT_EQ(p.eventos, QStringList{"Criando database 'erp'..."});

    for (const QString pasta : {dir_.path() + "/vazia", dir_.path() + "/nao-existe"}) {
        QDir().mkpath(dir_.path() + "/vazia");
        Progresso q;
        EXPECT_EQ(importarCom("exit 0\n", pasta, q), (Resultado{false, "Nenhum arquivo .sql encontrado em: " + pasta}));
    }

    qputenv("PATH", bin.toLocal8Bit());
    QFile::remove(bin + "/mysql");
    Progresso semCliente;
    const MySqlImporter imp(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>(QStringList{}, QStringList{}));
    EXPECT_EQ(imp.importar("h", "1", "u", "p", "erp", textos::paraCaminho(dir_.path()), semCliente).mensagem,
              "mysql.exe nao encontrado. Instale o MySQL 8 e adicione ao PATH, ou instale em "
              "C:\\Program Files\\MySQL\\MySQL Server 8.0\\bin.");
    EXPECT_TRUE(semCliente.eventos.isEmpty());
}

// The count checks read the last line of what the client printed.
TEST_F(ImportacaoComClienteFalso, VerificacoesLeemAUltimaLinha) {
    const QString bin = dir_.path() + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    qputenv("PATH", (bin + ":/usr/bin:/bin").toLocal8Bit());
    const QString db = "e`r'p\\x";
    struct Caso {
        const char* saida;
        int codigo;
        bool populado;
        bool avisa;
        Resultado tabela;
    };
    const Caso casos[] = {
        {"COUNT(*)\\n0\\n", 0, false, false,
         {false, "Smoke-check falhou: tabela 'mdfe' nao foi criada no banco 'e`r'p\\x'. Verifique se o dump contem o "
                 "arquivo sistema_mdfe.sql."}},
        {"COUNT(*)\\n57\\n", 0, true, false, {true, "Tabela 'mdfe' verificada."}},
        {"COUNT(*)\\r\\n  +3 \\r\\n", 0, true, false, {true, "Tabela 'mdfe' verificada."}},
        {"", 0, false, true, {false, "Smoke-check: resposta inesperada: "}},
        {"COUNT(*)\\n99999999999\\n", 0, false, true, {false, "Smoke-check: resposta inesperada: COUNT(*)\n99999999999"}},
        {"ERROR 1049 (42000): Unknown database\\n", 1, false, false,
         {false, "Smoke-check falhou: nao foi possivel consultar information_schema."}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.saida);
        ASSERT_TRUE(escreverProgramaFalso(
            bin + "/mysql", QString("printf '%s\\n' \"$@\" > '%1/argv'; printf '%2'; exit %3\n")
                                .arg(dir_.path(), c.saida, QString::number(c.codigo))
                                .toUtf8()));
        const MySqlImporter imp(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>());
        CapturaLog log("nortavo.instalador.mysql.MySqlImporter");
        EXPECT_EQ(imp.isDatabasePopulado("h", "1", "u", "p", db), c.populado);
        EXPECT_EQ(log.textos(spdlog::level::warn).size(), c.avisa ? 1u : 0u);
        EXPECT_EQ(imp.smokeCheck(textos::paraCaminho(bin + "/mysql"), "h", "1", "u", "p", db, "mdfe"), c.tabela);
        EXPECT_EQ(deixadosEmTmp(), QStringList{});
    }
    // The statements as the client got them, each one statement.
    QFile argv(dir_.path() + "/argv");
    ASSERT_TRUE(argv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(argv.readAll())
                    .endsWith("-e\nSELECT COUNT(*) FROM information_schema.tables WHERE table_schema='e`r''p\\\\x' AND "
                              "table_name='mdfe';\n"));
    const QString populado = MySqlImporter::identificador(db);
    EXPECT_EQ(populado, "`e``r'p\\x`");
}

}  // namespace
