#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "ImpressaoQt.h"
#include "TmpProprio.h"
#include "CapturaLog.h"
#include "ProgramaFalso.h"
#include "base/Interrupcao.h"
#include "base/ProcessoPlataforma.h"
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

    std::filesystem::path cliente(const QByteArray& roteiro) {
        const QString c = dir_.path() + "/mysql";
        EXPECT_TRUE(escreverProgramaFalso(c, roteiro));
        return textos::paraCaminho(arquivoDePrograma(c));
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
    const auto mysql = cliente(QString("argumentos %1/argv\nentrada %1/recebido\n").arg(d).toUtf8());
    const QByteArray corpo("-- dump\r\nINSERT INTO t VALUES (1);\r\n\x00\xFF\xC3(\nSELECT 1;", 41);
    EXPECT_EQ(importar(mysql, arquivo("a.sql", corpo)), (Resultado{true, "OK"}));

    QFile recebido(d + "/recebido");
    ASSERT_TRUE(recebido.open(QIODevice::ReadOnly));
    const QByteArray entrada = recebido.readAll();
    // 62 bytes of header, the file unchanged, 26 of trailer right after its last byte.
    ASSERT_EQ(entrada.size(), 62 + corpo.size() + 26);
    EXPECT_EQ(entrada.left(62), "SET FOREIGN_KEY_CHECKS=0;\nSET SESSION innodb_strict_mode=OFF;\n");
    EXPECT_EQ(entrada.mid(62, corpo.size()), corpo);
    EXPECT_EQ(entrada.right(26), "SET FOREIGN_KEY_CHECKS=1;\n");

    QFile argv(d + "/argv");
    ASSERT_TRUE(argv.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(argv.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 9);
    EXPECT_TRUE(QDir::fromNativeSeparators(args[0]).startsWith("--defaults-extra-file=" + tmp() + "/"))
        << args[0].toStdString();
    EXPECT_EQ(args.mid(1), (QStringList{"-h", "127.0.0.1", "-P", "3307", "-u", "admin",
                                        "--default-character-set=utf8mb4", "--database=erp"}));
    EXPECT_FALSE(args.join(' ').contains("secreta"));
    EXPECT_EQ(deixadosEmTmp(), QStringList{});
}

TEST_F(ImportacaoComClienteFalso, DesfechosDoCliente) {
    const QString linhaRowSize = "ERROR 1118 (42000) at line 7: Row size too large (> 8126). Changing some columns";
    struct Caso {
        const char* nome;
        QByteArray roteiro;
        qint64 tamanho;  // of the SQL file
        QString mensagem;
        bool prefixo;  // the message only begins so
    };
    const Caso casos[] = {
        {"codigoSemErro", "entrada -\nsair 1\n", 100, "Erro desconhecido (exitCode=1)", false},
        {"rowSizeEmQualquerCaixa",
         "entrada -\nerro \\n  " + linhaRowSize.toUtf8().replace("Row size too large", "row SIZE Too large") +
             "\\nsegunda  \\n\\n\nsair 1\n",
         100,
         "Erro 'Row size too large' ao importar grande.sql. Certifique-se de que o banco-base.zip foi gerado com "
         "ROW_FORMAT=DYNAMIC. Saida: " +
             QString(linhaRowSize).replace("Row size too large", "row SIZE Too large") + "\nsegunda",
         false},
        {"erroDoCliente", "entrada -\nerro ERROR 1064 (42000) at line 2: x\\r\\n\nsair 1\n", 100,
         "ERROR 1064 (42000) at line 2: x", false},
        {"megabytesNasDuasSaidas", "encher 6000000\nentrada -\nsair 0\n", 5'000'000, "OK", false},
        {"morreNoMeioComErro", "ler 1000\nerro ERROR 2013 (HY000): Lost connection\\n\nsair 1\n", 5'000'000,
         "ERROR 2013 (HY000): Lost connection", false},
        {"mortoPorSinal", "ler 1000\nabortar\n", 5'000'000, "Erro desconhecido (exitCode=", true},
        {"paraDeLerSemErro", "ler 1000\nsair 0\n", 5'000'000, "Excecao ao importar grande.sql: ", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = importar(cliente(c.roteiro), grande(c.tamanho));
        EXPECT_EQ(r.sucesso, c.mensagem == "OK");
        if (c.prefixo) EXPECT_TRUE(r.mensagem.startsWith(c.mensagem)) << r.mensagem.toStdString();
        else EXPECT_EQ(r.mensagem, c.mensagem);
        EXPECT_EQ(deixadosEmTmp(), QStringList{});
    }
}

// A client's run with short bounds; under Wine a program takes most of a
// second just to start, so there they are four times as long. The client is
// gone when the import returns, and so is its option file.
struct CasoCurto {
    const char* nome;
    QByteArray roteiro;
    qint64 tamanho;
    QString mensagem;
    // The bounds (ImportacaoArquivo::Prazos) before that factor.
    std::chrono::milliseconds fim = 1s;
    std::chrono::milliseconds semSinal = 60s;
};

class ImportacaoComPrazoCurto : public ImportacaoComClienteFalso {
protected:
    void conferir(const CasoCurto& c) {
        SCOPED_TRACE(c.nome);
        const int fator = nortavo::plataforma::isWindows() ? 4 : 1;
        const ImportacaoArquivo::Prazos curtos{fator * c.fim, fator * c.semSinal};
        const QString pidFile = dir_.path() + "/cliente.pid";
        QFile::remove(pidFile);
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_EQ(importar(cliente("pid " + pidFile.toUtf8() + "\n" + c.roteiro), grande(c.tamanho), curtos).mensagem,
                  c.mensagem);
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, 20s);
        QFile f(pidFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "o cliente nao iniciou";
        const qint64 pid = f.readAll().trimmed().toLongLong();
        EXPECT_FALSE(processoVivo(pid)) << "o cliente ainda vive";
        if (processoVivo(pid)) matarProcesso(pid);
        EXPECT_EQ(deixadosEmTmp(), QStringList{});
    }
};

// The slow readers take their input 64 KiB at a time, 0.1 s apart: 3 MB take
// about 5 s, past the silence bound of 2 s here (under Wine, where it is 8 s,
// they only show a slow reader ending well).
TEST_F(ImportacaoComPrazoCurto, ClienteParadoEhMortoMasLentoNaoEhInterrompido) {
    const CasoCurto casos[] = {
#ifndef _WIN32
        // Stops reading and stays alive: its input is closed, so it has the bound to end.
        // (Under Wine the writer is never told that the reader closed its end.)
        {"fechaEntradaEFicaVivo", "fechar-entrada\ndormir 30000\n", 3'000'000, "Timeout ao importar: grande.sql"},
#endif
        // Closed its error output early, then reads slowly past both bounds: the time spent reading does not count.
        {"fechaErroELentoMasLendo", "fechar-erro\nlento\n", 3'000'000, "OK", 1s, 2s},
        // Slow, but keeps taking its input: runs past both bounds and still ends well.
        {"lentoMasLendo", "lento\n", 3'000'000, "OK", 1s, 2s},
        // One long statement after the last input, silent past the end bound but within the silence bound.
        {"caladoDepoisDaEntrada", "entrada -\ndormir 3000\n", 1000, "OK", 1s, 30s},
        // Has taken its whole input, then writes a warning now and then for longer than the silence bound.
        {"avisaDepoisDaEntrada", "entrada -\n" + QByteArray("dormir 200\nerro .\n").repeated(15), 1000, "OK", 1s, 2s},
        // Has taken its whole input, then neither ends nor writes, with its error output open.
        {"caladoComErroAberto", "entrada -\ndormir 30000\n", 1000, "Timeout ao importar: grande.sql", 60s, 1s},
        // Stops taking its input in the middle of the file, alive and silent.
        {"paraDeLerNoMeio", "ler 1000\ndormir 30000\n", 3'000'000, "Timeout ao importar: grande.sql", 60s, 1s},
    };
    for (const CasoCurto& c : casos) conferir(c);
}

// Has read everything and closed its error output, but stays alive: killed
// once the bound that began there has passed.
TEST_F(ImportacaoComPrazoCurto, ClienteQueFechaOErroEFicaVivoEhMorto) {
    if (sobWine()) GTEST_SKIP() << "Wine shows the end of a child's error output only when the child ends";
    conferir({"fechaErroEFicaVivo", "fechar-erro\nentrada -\ndormir 30000\n", 1000, "Timeout ao importar: grande.sql"});
}

// The worker's stop ends a client that hangs at once, killed, and without its
// option file, whatever bound of its own the import would wait for.
TEST_F(ImportacaoComClienteFalso, ClientePenduradoEhEncerradoPelaParada) {
    const QString pidFile = dir_.path() + "/cliente.pid";
    const QByteArray anotarPid = ("pid " + pidFile + "\n").toUtf8();
    struct Caso {
        const char* nome;
        QByteArray roteiro;
        qint64 tamanho;
    };
    const Caso casos[] = {
        {"naoLeEntrada", "dormir 1000000\n", 3'000'000},
        {"semFimComErroAberto", "entrada -\ndormir 1000000\n", 1000},
        // Within the bound that began with the end of its error output.
        {"fechaErroNoPrazo", "fechar-erro\nentrada -\ndormir 1000000\n", 1000},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QFile::remove(pidFile);
        const auto mysql = cliente(anotarPid + c.roteiro);
        const auto sql = grande(c.tamanho);
        std::stop_source fonte;
        std::promise<Resultado> prometido;
        auto resultado = prometido.get_future();
        std::thread worker([&] {
            nortavo::interrupcao::Escopo escopo(fonte.get_token());
            // A bound that ends no wait in the test's lifetime.
            prometido.set_value(importar(mysql, sql, ImportacaoArquivo::Prazos{24h, 24h}));
        });
        for (int i = 0; i < 600 && !QFile::exists(pidFile); ++i) std::this_thread::sleep_for(100ms);
        QFile f(pidFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "o cliente nao iniciou";
        const qint64 pid = f.readAll().trimmed().toLongLong();
        std::this_thread::sleep_for(300ms);  // well into the feed or the wait for the exit
        fonte.request_stop();

        const bool terminou = resultado.wait_for(60s) == std::future_status::ready;
        EXPECT_TRUE(terminou) << "a parada nao encerrou o import";
        if (!terminou) matarProcesso(pid);
        worker.join();
        EXPECT_EQ(resultado.get(), (Resultado{false, "Excecao ao importar grande.sql: Espera interrompida"}));
        EXPECT_FALSE(processoVivo(pid)) << "o cliente ainda vive";
        EXPECT_EQ(deixadosEmTmp(), QStringList{});
    }
}

// The worker's stop ends the feed and the client with it.
TEST_F(ImportacaoComClienteFalso, PedidoDeParadaEncerraAImportacao) {
    const auto mysql = cliente("lento\n");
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

TEST_F(ImportacaoComClienteFalso, FalhasAntesDoFim) {
    ASSERT_TRUE(escreverProgramaQueNaoInicia(dir_.path() + "/mysql"));
    const auto naoExecutavel = textos::paraCaminho(arquivoDePrograma(dir_.path() + "/mysql"));
    const auto sql = arquivo("a.sql", "SELECT 1;\n");
    auto r = importar(naoExecutavel, sql);
    EXPECT_TRUE(r.mensagem.startsWith("Excecao ao importar a.sql: ")) << r.mensagem.toStdString();
    EXPECT_EQ(deixadosEmTmp(), QStringList{});

    r = importar(cliente("entrada -\n"), textos::paraCaminho(dir_.filePath("nao-existe.sql")));
    EXPECT_TRUE(r.mensagem.startsWith("Excecao ao importar nao-existe.sql: ")) << r.mensagem.toStdString();
    EXPECT_EQ(deixadosEmTmp(), QStringList{});

    semPastaTemporaria();
    r = importar(cliente("entrada -\n"), sql);
    EXPECT_TRUE(r.mensagem.startsWith("Excecao ao importar a.sql: Nao foi possivel criar o arquivo de opcoes"))
        << r.mensagem.toStdString();
}

#ifndef _WIN32
// A reader thread that can't start fails the import as an exception of the
// file's, with no option file and no descriptor left. Threads can't start
// while the default stack is larger than the address space.
TEST_F(ImportacaoComClienteFalso, LeitorDoErroQueNaoIniciaEhExcecao) {
    const auto mysql = cliente("entrada -\n");
    const auto sql = arquivo("a.sql", "SELECT 1;\n");
    struct PilhaEnorme {  // the default stack, put back when the scope ends
        pthread_attr_t antes, enorme;
        bool posta = false;
        PilhaEnorme() {
            pthread_getattr_default_np(&antes);
            pthread_attr_init(&enorme);
            posta = pthread_attr_setstacksize(&enorme, std::size_t{1} << 48) == 0 &&
                    pthread_setattr_default_np(&enorme) == 0;
        }
        ~PilhaEnorme() {
            if (posta) pthread_setattr_default_np(&antes);
            pthread_attr_destroy(&enorme);
            pthread_attr_destroy(&antes);
        }
    };
    std::optional<PilhaEnorme> pilha(std::in_place);
    ASSERT_TRUE(pilha->posta);
    bool semThreads = false;
    try {
        std::thread([] {}).join();
    } catch (const std::system_error&) {
        semThreads = true;
    }
    const auto abertos = [] { return QDir("/proc/self/fd").entryList(QDir::System).size(); };
    const auto antesDoImport = abertos();
    std::optional<Resultado> r;
    if (semThreads) r = importar(mysql, sql);
    const auto depoisDoImport = abertos();
    pilha.reset();
    if (!semThreads) GTEST_SKIP() << "threads still start with a default stack that large";
    EXPECT_TRUE(r->mensagem.startsWith("Excecao ao importar a.sql: Nao foi possivel ler o canal de erro do processo"))
        << r->mensagem.toStdString();
    EXPECT_EQ(depoisDoImport, antesDoImport);
    EXPECT_EQ(deixadosEmTmp(), QStringList{});
}

// Started with its standard output and error closed, the installer still
// gets the client's error output: its pipe takes none of the standard
// descriptors, which the child's own set-up of its channels would overwrite.
TEST_F(ImportacaoComClienteFalso, CanalDeErroSemDescritoresPadrao) {
    const QString programa = textos::deCaminho(cliente("erro ERROR 1045 (28000): negado\\n\nsair 1\n"));
    struct Fechados {  // fds 1 and 2, put back when the scope ends
        int copias[2] = {::dup(1), ::dup(2)};
        Fechados() { ::close(1), ::close(2); }
        ~Fechados() {
            for (int fd : {1, 2}) ::dup2(copias[fd - 1], fd), ::close(copias[fd - 1]);
        }
    };
    QByteArray recebido;
    bool terminou = false, iniciou = false;
    {
        Fechados fechados;
        QProcess p;
        p.setProgram(programa);
        p.setStandardOutputFile(QProcess::nullDevice());
        nortavo::processo::SaidaDeErro erro(p);
        p.start(QIODevice::ReadWrite);
        iniciou = p.waitForStarted(60000);
        erro.iniciar();
        p.closeWriteChannel();
        p.waitForFinished(60000);
        terminou = erro.terminou(60s);
        recebido = erro.retirar();
    }
    ASSERT_TRUE(iniciou);
    EXPECT_TRUE(terminou);
    EXPECT_EQ(recebido, "ERROR 1045 (28000): negado\n");
}
#endif

#ifdef _WIN32
// The client gets no console of its own (no hidden console host beside it,
// which could outlive a client killed as it starts): its channels are ours.
TEST_F(ImportacaoComClienteFalso, ClienteSemConsole) {
    const QString marca = dir_.path() + "/console";
    EXPECT_EQ(importar(cliente(("console " + marca + "\nentrada -\n").toUtf8()), arquivo("a.sql", "SELECT 1;\n")),
              (Resultado{true, "OK"}));
    QFile f(marca);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "nao");
}
#endif

struct Progresso : MySqlImporter::ImportProgress {
    QStringList eventos;
    void onArquivo(const QString& nome, int i, int n) override { eventos << QStringLiteral("%1 %2/%3").arg(nome).arg(i).arg(n); }
    void onMensagem(const QString& m) override { eventos << m; }
};

// The whole import's early returns, with a client found through PATH.
TEST_F(ImportacaoComClienteFalso, ImportarParaNoPrimeiroProblema) {
    const QString bin = dir_.path() + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    const auto importarCom = [&](const QByteArray& roteiro, const QString& pasta, Progresso& p) {
        EXPECT_TRUE(escreverProgramaFalso(bin + "/mysql", roteiro));
        qputenv("PATH", QDir::toNativeSeparators(bin).toLocal8Bit());
        const MySqlImporter imp(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>(QStringList{}, QStringList{}));
        return imp.importar("h", "1", "u", "p", "erp", textos::paraCaminho(pasta), p);
    };
    Progresso p;
    auto r = importarCom("erro ERROR 1044 (42000): Access denied for user\\n\nsair 1\n", dir_.path(), p);
    EXPECT_EQ(r, (Resultado{false, "Falha ao criar database 'erp': ERROR 1044 (42000): Access denied for user"}));
    EXPECT_EQ(p.eventos, QStringList{"Criando database 'erp'..."});

    for (const QString pasta : {dir_.path() + "/vazia", dir_.path() + "/nao-existe"}) {
        QDir().mkpath(dir_.path() + "/vazia");
        Progresso q;
        EXPECT_EQ(importarCom("sair 0\n", pasta, q),
                  (Resultado{false, "Nenhum arquivo .sql encontrado em: " + QDir::toNativeSeparators(pasta)}));
    }

    QFile::remove(arquivoDePrograma(bin + "/mysql"));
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
    qputenv("PATH", QDir::toNativeSeparators(bin).toLocal8Bit());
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
        ASSERT_TRUE(escreverProgramaFalso(bin + "/mysql", QString("argumentos %1/argv\nsaida %2\nsair %3\n")
                                                              .arg(dir_.path(), c.saida, QString::number(c.codigo))
                                                              .toUtf8()));
        const MySqlImporter imp(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>());
        CapturaLog log("nortavo.instalador.mysql.MySqlImporter");
        EXPECT_EQ(imp.isDatabasePopulado("h", "1", "u", "p", db), c.populado);
        EXPECT_EQ(log.textos(spdlog::level::warn).size(), c.avisa ? 1u : 0u);
        EXPECT_EQ(imp.smokeCheck(textos::paraCaminho(arquivoDePrograma(bin + "/mysql")), "h", "1", "u", "p", db, "mdfe"), c.tabela);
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
