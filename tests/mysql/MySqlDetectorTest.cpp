#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "AcessoArquivo.h"
#include "TmpProprio.h"
#include "CapturaLog.h"
#include "MariaDbTeste.h"
#include "ProgramaFalso.h"
#include "base/Falha.h"
#include "base/Plataforma.h"
#include "mysql/DefaultProcessRunner.h"
#include "mysql/MySqlDetector.h"
#include "mysql/Textos.h"

void PrintTo(const MySqlDetector::ResultadoConexao& r, std::ostream* os) { *os << r.toString().toStdString(); }

namespace {

const QString MSG_RECUSADA =
    "Nao foi possivel conectar ao MySQL. Verifique se o servico esta rodando e a porta esta correta.";
const QString MSG_NEGADO = "Acesso negado: usuario ou senha incorretos.";

// A port on 127.0.0.1 that nobody listens on.
QString portaFechada() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), n);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return QString::number(ntohs(a.sin_port));
}

QString literalSql(const QString& s) {
    QString r = s;
    r.replace("\\", "\\\\").replace("'", "\\'").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t");
    return "'" + r + "'";
}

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
    void usarBinPrimeiro() { qputenv("PATH", (bin() + ":/usr/bin:/bin").toLocal8Bit()); }

    MySqlDetector detector(std::shared_ptr<ProcessRunner> runner = std::make_shared<DefaultProcessRunner>()) {
        return MySqlDetector(std::move(runner), std::make_shared<MySqlLocator>(QStringList{}, QStringList{}));
    }

    CapturaLog log_{"nortavo.instalador.mysql.MySqlDetector"};
};

TEST_F(MySqlDetectorTest, ConexaoComOServidor) {
    const auto& s = MariaDbTeste::servidor();
    struct Caso {
        const char* nome;
        QString porta;
        QString senha;
        MySqlDetector::ResultadoConexao esperado;
    };
    const Caso casos[] = {
        {"sucesso", s.porta, s.senha, {true, "Conexao validada com sucesso."}},
        {"senhaErrada", s.porta, s.senha + "x", {false, MSG_NEGADO}},
        {"portaFechada", portaFechada(), s.senha, {false, MSG_RECUSADA}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(detector().validarConexao(s.host, c.porta, s.usuario, c.senha), c.esperado);
        EXPECT_EQ(deixadosEmTmp(), QStringList{});
    }
    EXPECT_TRUE(log_.algumaContem("[MySqlDetector] Validando conexao: 127.0.0.1:" + s.porta.toStdString() +
                                  " usuario=root"));
    EXPECT_EQ(log_.textos(spdlog::level::info).back(), "[MySqlDetector] Validando conexao: 127.0.0.1:" +
                                                           casos[2].porta.toStdString() + " usuario=root");
    EXPECT_FALSE(log_.algumaContem(s.senha.toStdString()));
}

TEST_F(MySqlDetectorTest, SenhasDificeisChegamIntactasAoServidor) {
    const auto& s = MariaDbTeste::servidor();
    const QString senhas[] = {
        "",          "aspas\"no meio\"",    "barra\\invertida\\",  "#comeca com cerquilha", "ponto;e;virgula",
        "  espacos nas pontas  ", "quebra\nde linha", "tab\tcr\r",  QString::fromUtf8("ação€ü"), "'simples' e \\n literal",
    };
    int i = 0;
    for (const QString& senha : senhas) {
        SCOPED_TRACE(senha.toStdString());
        const QString usuario = MariaDbTeste::nomeBanco("nt").left(20) + "_" + QString::number(++i);
        s.executar("CREATE USER '" + usuario + "'@'127.0.0.1' IDENTIFIED BY " + literalSql(senha) + ";");
        EXPECT_EQ(detector().validarConexao(s.host, s.porta, usuario, senha),
                  (MySqlDetector::ResultadoConexao{true, "Conexao validada com sucesso."}));
        if (!senha.isEmpty())
            EXPECT_EQ(detector().validarConexao(s.host, s.porta, usuario, senha + " ").mensagem, MSG_NEGADO);
        s.executar("DROP USER '" + usuario + "'@'127.0.0.1';");
    }
    EXPECT_EQ(deixadosEmTmp(), QStringList{});
}

// A client of our own records what it really got: its arguments and the
// option file it was pointed at.
TEST_F(MySqlDetectorTest, FilhoRecebeOnzeTextosESenhaSoNoArquivo) {
    usarBinPrimeiro();
    const QString registro = dir_.path() + "/registro";
    escreverPrograma(bin() + "/mysql", QString(R"(printf '%s\n' "$@" > '%1/argv'
f="${1#--defaults-extra-file=}"
cp "$f" '%1/opcoes'; stat -c %a "$f" > '%1/modo'
)").arg(dir_.path()).toUtf8());
    const QString senha = "s3gr\"e\\do#\n;";
    const auto r = detector().validarConexao("127.0.0.1", "3307", "admin", senha);
    EXPECT_EQ(r, (MySqlDetector::ResultadoConexao{true, "Conexao validada com sucesso."}));

    QFile argv(dir_.path() + "/argv");
    ASSERT_TRUE(argv.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(argv.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 10);
    EXPECT_TRUE(args[0].startsWith("--defaults-extra-file=" + tmp() + "/"));
    EXPECT_EQ(args.mid(1), (QStringList{"-h", "127.0.0.1", "-P", "3307", "-u", "admin", "--connect-timeout=10", "-e",
                                        "SELECT 1"}));
    for (const QString& a : args) EXPECT_FALSE(a.contains("s3gr")) << a.toStdString();

    QFile opcoes(dir_.path() + "/opcoes");
    ASSERT_TRUE(opcoes.open(QIODevice::ReadOnly));
    EXPECT_EQ(opcoes.readAll(), QByteArray("[client]\npassword=\"s3gr\\\"e\\\\do#\\n;\"\n"));
    QFile modo(dir_.path() + "/modo");
    ASSERT_TRUE(modo.open(QIODevice::ReadOnly));
    EXPECT_EQ(modo.readAll().trimmed(), "600");
    EXPECT_EQ(deixadosEmTmp(), QStringList{});
    EXPECT_FALSE(log_.algumaContem("s3gr"));
}

// A runner that fails the way the real one does on a time-out, once it has
// seen the option file.
class RunnerQueEsgota : public ProcessRunner {
public:
    bool viuArquivo = false;
    ProcessResult run(const QStringList& command, int timeout) override {
        viuArquivo = QFile::exists(command.at(1).mid(QString("--defaults-extra-file=").size()));
        throw nortavo::IoError("Timeout (" + std::to_string(timeout) + "s) aguardando: " + command.first().toStdString());
    }
};

TEST_F(MySqlDetectorTest, FalhasDeExecucaoViramResultado) {
    usarBinPrimeiro();
    escreverPrograma(bin() + "/mysql", "exit 0\n");
    const QString cliente = bin() + "/mysql";

    auto esgota = std::make_shared<RunnerQueEsgota>();
    EXPECT_EQ(detector(esgota).validarConexao("h", "1", "u", "p"),
              (MySqlDetector::ResultadoConexao{false, "Erro ao executar mysql.exe: Timeout (30s) aguardando: " + cliente}));
    EXPECT_TRUE(esgota->viuArquivo);
    EXPECT_EQ(deixadosEmTmp(), QStringList{});

    QFile::setPermissions(cliente, QFileDevice::ReadOwner | QFileDevice::WriteOwner);  // can't be started
    const auto naoInicia = detector().validarConexao("h", "1", "u", "p");
    EXPECT_FALSE(naoInicia.sucesso);
    EXPECT_TRUE(naoInicia.mensagem.startsWith("Erro ao executar mysql.exe: ")) << naoInicia.mensagem.toStdString();
    EXPECT_EQ(deixadosEmTmp(), QStringList{});
    EXPECT_EQ(log_.textos(spdlog::level::warn).size(), 2u);

    qputenv("TMPDIR", (dir_.path() + "/nao-existe").toLocal8Bit());  // the option file can't be made
    const auto semArquivo = detector().validarConexao("h", "1", "u", "p");
    EXPECT_FALSE(semArquivo.sucesso);
    EXPECT_TRUE(semArquivo.mensagem.startsWith("Erro ao executar mysql.exe: Nao foi possivel criar o arquivo de opcoes"))
        << semArquivo.mensagem.toStdString();
    EXPECT_EQ(log_.textos(spdlog::level::warn).back(),
              "[MySqlDetector] Excecao ao validar conexao: " +
                  semArquivo.mensagem.mid(QString("Erro ao executar mysql.exe: ").size()).toStdString());
}

TEST_F(MySqlDetectorTest, ClienteAusente) {
    qputenv("PATH", bin().toLocal8Bit());
    EXPECT_EQ(detector().validarConexao("h", "1", "u", "p"),
              (MySqlDetector::ResultadoConexao{
                  false, "mysql.exe nao encontrado. Instale o MySQL 8 e adicione ao PATH, ou instale em "
                         "C:\\Program Files\\MySQL\\MySQL Server 8.0\\bin."}));
    EXPECT_TRUE(log_.linhas().empty());
}

TEST(MySqlDetector, ComandoDeConexaoTemOnzeTextos) {
    EXPECT_EQ(MySqlDetector::buildComandoConexao("/usr/bin/mysql", "db.local", "3306", "root", "/tmp/o.cnf", "SELECT 1"),
              (QStringList{"/usr/bin/mysql", "--defaults-extra-file=/tmp/o.cnf", "-h", "db.local", "-P", "3306", "-u",
                           "root", "--connect-timeout=10", "-e", "SELECT 1"}));
}

TEST(MySqlDetector, ArquivoDeOpcoesEscapaASenha) {
    struct Caso {
        QString senha;
        QByteArray linha;
    };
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
            EXPECT_EQ(acessoDoArquivo(f.fileName()),
                      "dono=usuario-atual protegida permitir:usuario-atual:leitura+escrita");
        } else {
            EXPECT_EQ(f.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        f.remove();
    }
}

TEST(MySqlDetector, InterpretaSaidasGravadasDoCliente) {
    struct Caso {
        const char* arquivo;
        QString mensagem;
    };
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
