/*
 * Checks how a connection test with the mysql client is run and how its outcome is worded. The
 * fixture tests put a fake client in a bin folder, make that folder the whole PATH and call
 * validarConexao, which finds the client, writes the password to an option file, runs the command
 * and turns what happened into a ResultadoConexao. They then look at what the program recorded,
 * what stayed in the temporary folder and what was logged. The plain tests call the static
 * building blocks directly.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "AcessoArquivo.h"
#include "ImpressaoQt.h"
#include "TmpProprio.h"
#include "CapturaLog.h"
#include "ProgramaFalso.h"
#include "base/Falha.h"
#include "base/Plataforma.h"
#include "mysql/DefaultProcessRunner.h"
#include "mysql/MySqlDetector.h"
#include "mysql/Textos.h"

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the global
// namespace with MySqlDetector; inside the unnamed namespace below it would not be found that way.
void PrintTo(const MySqlDetector::ResultadoConexao& r, std::ostream* os) { *os << r.toString().toStdString(); }

namespace {

const QString MSG_RECUSADA =
    "Nao foi possivel conectar ao MySQL. Verifique se o servico esta rodando e a porta esta correta.";
const QString MSG_NEGADO = "Acesso negado: usuario ou senha incorretos.";

void escreverPrograma(const QString& caminho, const QByteArray& script) {
    ASSERT_TRUE(escreverProgramaFalso(caminho, script));
}

// Each test gets its own temporary folder (TMPDIR), so what it leaves there
// is its own, and its own PATH.
class MySqlDetectorTest : public TmpProprio {
protected:
    void SetUp() override {
        TmpProprio::SetUp();
        ASSERT_TRUE(QDir(dir_.path()).mkpath("bin"));
    }

    QString bin() const { return dir_.path() + "/bin"; }
    // The client, as the locator names it.
    QString cliente() const { return QDir::toNativeSeparators(arquivoDePrograma(bin() + "/mysql")); }
    // PATH becomes this one folder, not a longer list with it in front, so a mysql installed on
    // the machine is out of reach.
    void usarBinPrimeiro() { qputenv("PATH", QDir::toNativeSeparators(bin()).toLocal8Bit()); }

    // Both folder lists of the locator are empty, so PATH alone decides whether a client is found.
    MySqlDetector detector(std::shared_ptr<ProcessRunner> runner = std::make_shared<DefaultProcessRunner>()) {
        return MySqlDetector(std::move(runner), std::make_shared<MySqlLocator>(QStringList{}, QStringList{}));
    }

    CapturaLog log_{"nortavo.instalador.mysql.MySqlDetector"};
};

// A client of our own records what it really got: its arguments and the
// option file it was pointed at.
TEST_F(MySqlDetectorTest, FilhoRecebeOnzeTextosESenhaSoNoArquivo) {
    usarBinPrimeiro();
    const QString registro = dir_.path() + "/registro";
    escreverPrograma(bin() + "/mysql", QString("argumentos %1/argv\nopcoes %1/opcoes\nacesso %1/modo\n")
                                           .arg(dir_.path())
                                           .toUtf8());
    const QString senha = "s3gr\"e\\do#\n;";
    const auto r = detector().validarConexao("127.0.0.1", "3307", "admin", senha);
    EXPECT_EQ(r, (MySqlDetector::ResultadoConexao{true, "Conexao validada com sucesso."}));

    QFile argv(dir_.path() + "/argv");
    ASSERT_TRUE(argv.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(argv.readAll()).split('\n', Qt::SkipEmptyParts);
    // Ten, because the program's own name is not among the recorded arguments; with it the command
    // has eleven texts. args[0] is read next, hence the ASSERT.
    ASSERT_EQ(args.size(), 10);
    // The mysql client accepts --defaults-extra-file only as its first option, so the position
    // matters as much as the value.
    EXPECT_TRUE(QDir::fromNativeSeparators(args[0]).startsWith("--defaults-extra-file=" + tmp() + "/"))
        << args[0].toStdString();
    EXPECT_EQ(args.mid(1), (QStringList{"-h", "127.0.0.1", "-P", "3307", "-u", "admin", "--connect-timeout=10", "-e",
                                        "SELECT 1"}));
    // Escaping leaves these four characters unchanged, so the search would find the password raw
    // or escaped.
    for (const QString& a : args) EXPECT_FALSE(a.contains("s3gr")) << a.toStdString();

    QFile opcoes(dir_.path() + "/opcoes");
    ASSERT_TRUE(opcoes.open(QIODevice::ReadOnly));
    // The quote and the backslash each gain a backslash, and the line break becomes the two
    // characters \n, which keeps the value on one line. The # and ; stay as they are, since inside
    // double quotes they start no comment.
    EXPECT_EQ(opcoes.readAll(), QByteArray("[client]\npassword=\"s3gr\\\"e\\\\do#\\n;\"\n"));
    // Who may read it while the client runs.
    QFile modo(dir_.path() + "/modo");
    ASSERT_TRUE(modo.open(QIODevice::ReadOnly));
    // Outside Windows the mode must be 600, read and write for the owner alone. On Windows the
    // access list is compared instead, and only where the temporary folder's file system keeps
    // one.
    if (!nortavo::plataforma::isWindows()) {
        EXPECT_EQ(modo.readAll().trimmed(), "600");
    } else if (sistemaGuardaListasDeAcesso(tmp().toStdU16String())) {
        EXPECT_EQ(modo.readAll().trimmed(), "dono=usuario-atual protegida permitir:usuario-atual:leitura+escrita");
    }
    EXPECT_EQ(deixadosEmTmp(), QStringList{});
    EXPECT_FALSE(log_.algumaContem("s3gr"));
}

// A runner that fails the way the real one does on a time-out, once it has
// seen the option file.
class RunnerQueEsgota : public ProcessRunner {
public:
    bool viuArquivo = false;
    ProcessResult run(const QStringList& command, int timeout) override {
        // at(0) is the program and at(1) the option-file argument, so cutting the prefix leaves
        // the path. It has to be checked during the run, because the file must be gone once
        // validarConexao returns.
        viuArquivo = QFile::exists(command.at(1).mid(QString("--defaults-extra-file=").size()));
        throw nortavo::IoError("Timeout (" + std::to_string(timeout) + "s) aguardando: " + command.first().toStdString());
    }
};

// Covers a run that times out, a program that can't start and an option file that can't be
// created. Each time validarConexao returns sucesso=false with the cause after a common prefix,
// instead of letting the exception out.
TEST_F(MySqlDetectorTest, FalhasDeExecucaoViramResultado) {
    usarBinPrimeiro();
    escreverPrograma(bin() + "/mysql", "sair 0\n");

    auto esgota = std::make_shared<RunnerQueEsgota>();
    EXPECT_EQ(detector(esgota).validarConexao("h", "1", "u", "p"),
              (MySqlDetector::ResultadoConexao{false, "Erro ao executar mysql.exe: Timeout (30s) aguardando: " + cliente()}));
    EXPECT_TRUE(esgota->viuArquivo);
    EXPECT_EQ(deixadosEmTmp(), QStringList{});

    ASSERT_TRUE(escreverProgramaQueNaoInicia(bin() + "/mysql"));
    const auto naoInicia = detector().validarConexao("h", "1", "u", "p");
    EXPECT_FALSE(naoInicia.sucesso);
    EXPECT_TRUE(naoInicia.mensagem.startsWith("Erro ao executar mysql.exe: ")) << naoInicia.mensagem.toStdString();
    EXPECT_EQ(deixadosEmTmp(), QStringList{});
    EXPECT_EQ(log_.textos(spdlog::level::warn).size(), 2u);

    semPastaTemporaria();  // the option file can't be made
    const auto semArquivo = detector().validarConexao("h", "1", "u", "p");
    EXPECT_FALSE(semArquivo.sucesso);
    EXPECT_TRUE(semArquivo.mensagem.startsWith("Erro ao executar mysql.exe: Nao foi possivel criar o arquivo de opcoes"))
        << semArquivo.mensagem.toStdString();
    // The log line carries the same cause as the message, so the message's own prefix is cut off
    // before comparing.
    EXPECT_EQ(log_.textos(spdlog::level::warn).back(),
              "[MySqlDetector] Excecao ao validar conexao: " +
                  semArquivo.mensagem.mid(QString("Erro ao executar mysql.exe: ").size()).toStdString());
}

TEST_F(MySqlDetectorTest, ClienteAusente) {
    usarBinPrimeiro();
    EXPECT_EQ(detector().validarConexao("h", "1", "u", "p"),
              (MySqlDetector::ResultadoConexao{
                  false, "mysql.exe nao encontrado. Instale o MySQL 8 e adicione ao PATH, ou instale em "
                         "C:\\Program Files\\MySQL\\MySQL Server 8.0\\bin."}));
    EXPECT_TRUE(log_.linhas().empty());
}

// The count includes the program: program, option file, three letter-and-value pairs, the connect
// time-out, then -e and its statement make 1 + 1 + 6 + 1 + 2 = 11.
TEST(MySqlDetector, ComandoDeConexaoTemOnzeTextos) {
    // Paths as the platform writes them.
    const QString mysql = QDir::toNativeSeparators("/usr/bin/mysql"), opcoes = QDir::toNativeSeparators("/tmp/o.cnf");
    EXPECT_EQ(MySqlDetector::buildComandoConexao("/usr/bin/mysql", "db.local", "3306", "root", "/tmp/o.cnf", "SELECT 1"),
              (QStringList{mysql, "--defaults-extra-file=" + opcoes, "-h", "db.local", "-P", "3306", "-u",
                           "root", "--connect-timeout=10", "-e", "SELECT 1"}));
}

TEST(MySqlDetector, ArquivoDeOpcoesEscapaASenha) {
    struct Caso {
        QString senha;
        QByteArray linha;
    };
    // Each pair is a raw password and the exact line expected for it. Line feed, carriage return
    // and tab turn into \n, \r and \t, while text outside ASCII is written as UTF-8 bytes. An
    // empty password still gets its line.
    const Caso casos[] = {
        {"", "password=\"\""},
        {"simples", "password=\"simples\""},
        {"a\"b\\c", "password=\"a\\\"b\\\\c\""},
        {"l1\nl2\rt\tx", "password=\"l1\\nl2\\rt\\tx\""},
        {" #;' ", "password=\" #;' \""},
        {QString::fromUtf8("ção"), "password=\"\xC3\xA7\xC3\xA3o\""},
    };
    for (const Caso& c : casos) {
        const auto caminho = MySqlDetector::criarArquivoOpcoes(c.senha);
        QFile f(textos::deCaminho(caminho));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "[client]\n" + c.linha + "\n");
        if (nortavo::plataforma::isWindows()) {
            // Where the system keeps access lists (Plataforma.ArquivoRestritoAoDono says when it does not).
            if (sistemaGuardaListasDeAcesso(QFileInfo(f).absolutePath().toStdU16String()))
                EXPECT_EQ(acessoDoArquivo(f.fileName().toStdU16String()),
                      "dono=usuario-atual protegida permitir:usuario-atual:leitura+escrita");
        } else {
            // Qt also reports what the current user may do. With those User flags masked off,
            // equality with the two Owner flags means that group and others have no rights.
            EXPECT_EQ(f.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        // criarArquivoOpcoes leaves the file to its caller, so each round deletes its own.
        f.remove();
    }
}

TEST(MySqlDetector, InterpretaSaidasGravadasDoCliente) {
    struct Caso {
        const char* arquivo;
        QString mensagem;
    };
    // Denied access and refused connections get fixed sentences, the getaddrinfo text gets a
    // prefix, other cases expect a line of the client's own, and the last falls back to a general
    // message. When denial and refusal are both named, denial wins.
    const Caso casos[] = {
        {"acesso-negado-mariadb.txt", MSG_NEGADO},
        {"acesso-negado-mysql8.txt", MSG_NEGADO},
        {"negado-e-recusada.txt", MSG_NEGADO},
        {"porta-fechada-mariadb.txt", MSG_RECUSADA},
        {"porta-fechada-mysql8.txt", MSG_RECUSADA},
        {"link-falhou.txt", MSG_RECUSADA},
        {"nome-nao-conhecido.txt", "Host nao encontrado: mysql: getaddrinfo: Name or service not known"},
        {"host-desconhecido-mariadb.txt", "ERROR 2005 (HY000): Unknown server host 'nao-existe.invalid' (-2)"},
        {"host-desconhecido-mysql8.txt", "ERROR 2005 (HY000): Unknown MySQL server host 'x' (11001)"},
        {"aviso-e-erro.txt", "Warning: x"},
        {"erro-minusculo.txt", "fatal error: sem memoria"},
        {"porta-invalida-mariadb.txt",
         "Unknown suffix 'a' used for variable 'port' (value 'abc'). Legal suffix characters are: K, M, G, T, P, E"},
        {"vazio.txt", "Erro ao conectar."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.arquivo);
        QFile f(QStringLiteral(NORTAVO_TEST_DATA "/erros-mysql/") + c.arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // As the runner hands it over: trimmed at both ends.
        EXPECT_EQ(MySqlDetector::interpretarErroMysql(textos::aparar(QString::fromUtf8(f.readAll()))), c.mensagem);
    }
}

TEST(MySqlDetector, ResultadoConexaoComoTexto) {
    EXPECT_EQ((MySqlDetector::ResultadoConexao{false, "x"}).toString(), "ResultadoConexao[sucesso=false, mensagem=x]");
}

}  // namespace
