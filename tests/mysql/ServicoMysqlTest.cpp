#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CapturaLog.h"
#include "MariaDbTeste.h"
#include "mysql/DefaultProcessRunner.h"
#include "mysql/MySqlDetector.h"

namespace {

const QString DIR_PROGRAMA = QStringLiteral(NORTAVO_BUILD_DIR "/src");

const char* SAIDA_RODANDO =
    "SERVICE_NAME: MySQL80\r\n"
    "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
    "        STATE              : 4  RUNNING \r\n"
    "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\r\n"
    "        WIN32_EXIT_CODE    : 0  (0x0)\r\n";
const char* SAIDA_PARADO =
    "SERVICE_NAME: MySQL80\r\n"
    "        STATE              : 1  STOPPED \r\n"
    "        WIN32_EXIT_CODE    : 1077  (0x435)\r\n";
const char* SAIDA_AUSENTE =
    "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
    "The specified service does not exist as an installed service.\r\n";

// Restores the environment variables a test changes.
class Ambiente {
public:
    void definir(const char* nome, const QString& valor) {
        if (!antes_.contains(nome)) antes_.insert(nome, qEnvironmentVariableIsSet(nome) ? std::optional(qgetenv(nome)) : std::nullopt);
        qputenv(nome, valor.toLocal8Bit());
    }
    ~Ambiente() {
        for (auto it = antes_.cbegin(); it != antes_.cend(); ++it) {
            if (it.value()) qputenv(it.key().constData(), *it.value());
            else qunsetenv(it.key().constData());
        }
    }

private:
    QHash<QByteArray, std::optional<QByteArray>> antes_;
};

MySqlDetector detector() {
    return MySqlDetector(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>());
}

// Fake "sc" programs found through PATH, as Windows finds the real one.
TEST(ServicoMysql, RespostaDoScDecide) {
    struct Caso {
        const char* nome;
        QByteArray script;
        bool rodando;
        const char* linha;  // the info or warn line
    };
    const Caso casos[] = {
        {"rodando", QByteArray("printf '") + SAIDA_RODANDO + "'\n", true,
         "[MySqlDetector] sc query MySQL80: rodando=true, exitCode=0"},
        {"parado", QByteArray("printf '") + SAIDA_PARADO + "'\n", false,
         "[MySqlDetector] sc query MySQL80: rodando=false, exitCode=0"},
        {"inexistente", QByteArray("printf '") + SAIDA_AUSENTE + "'; exit 36\n", false,
         "[MySqlDetector] sc query MySQL80: rodando=false, exitCode=36"},
        {"codigoDeErroComRunning", "echo 'estado: Running' >&2; exit 5\n", true,
         "[MySqlDetector] sc query MySQL80: rodando=true, exitCode=5"},
        {"argumentosErrados", "[ \"$*\" = 'query MySQL80' ] || { echo RUNNING; exit 1; }; echo STOPPED\n", false,
         "[MySqlDetector] sc query MySQL80: rodando=false, exitCode=0"},
        {"naoExecutavel", "", false, nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir dir;
        QFile sc(dir.filePath("sc"));
        ASSERT_TRUE(sc.open(QIODevice::WriteOnly));
        sc.write("#!/bin/sh\n" + c.script);
        sc.close();
        if (!c.script.isEmpty()) sc.setPermissions(sc.permissions() | QFileDevice::ExeOwner);
        Ambiente amb;
        amb.definir("PATH", dir.path() + ":/usr/bin:/bin");
        CapturaLog log("nortavo.instalador.mysql.MySqlDetector");
        EXPECT_EQ(detector().isServicoRodando(), c.rodando);
        ASSERT_EQ(log.linhas().size(), 1u);
        if (c.linha) {
            EXPECT_EQ(log.textos(spdlog::level::info), std::vector<std::string>{c.linha});
        } else {
            EXPECT_EQ(log.registros()[0].nivel, spdlog::level::warn);
            EXPECT_TRUE(log.registros()[0].texto.starts_with("[MySqlDetector] Falha ao consultar servico MySQL: "));
        }
    }
}

// Waits the whole 10 s time-out of the service query.
TEST(ServicoMysql, ScQueNaoRespondeEhMorto) {
    QTemporaryDir dir;
    QFile sc(dir.filePath("sc"));
    ASSERT_TRUE(sc.open(QIODevice::WriteOnly));
    sc.write("#!/bin/sh\necho RUNNING\nexec sleep 60\n");
    sc.close();
    sc.setPermissions(sc.permissions() | QFileDevice::ExeOwner);
    Ambiente amb;
    amb.definir("PATH", dir.path() + ":/usr/bin:/bin");
    CapturaLog log("nortavo.instalador.mysql.MySqlDetector");
    EXPECT_FALSE(detector().isServicoRodando());
    EXPECT_EQ(log.textos(spdlog::level::warn),
              std::vector<std::string>{"[MySqlDetector] Falha ao consultar servico MySQL: Timeout (10s) aguardando: sc"});
}

// The project's own "sc" beside the installer looks at the real server.
TEST(ServicoMysql, ScDoProjetoOlhaOServidorLocal) {
    const auto& s = MariaDbTeste::servidor();
    DefaultProcessRunner runner;
    const QString sc = DIR_PROGRAMA + "/sc";
    Ambiente amb;

    amb.definir("NORTAVO_SC_MYSQL_PORT", s.porta);
    auto r = runner.run({sc, "query", "MySQL80"}, 10);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.stdOut.startsWith("SERVICE_NAME: MySQL80\n")) << r.stdOut.toStdString();
    EXPECT_TRUE(r.stdOut.contains("        STATE              : 4  RUNNING")) << r.stdOut.toStdString();

    amb.definir("PATH", DIR_PROGRAMA + ":/usr/bin:/bin");
    EXPECT_TRUE(detector().isServicoRodando());

    amb.definir("NORTAVO_SC_MYSQL_PORT", "1");
    r = runner.run({sc, "query", "MySQL80"}, 10);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.stdOut.contains("        STATE              : 1  STOPPED")) << r.stdOut.toStdString();
    EXPECT_FALSE(detector().isServicoRodando());

    r = runner.run({sc, "query", "Spooler"}, 10);
    EXPECT_EQ(r.exitCode, 1060 & 0xFF);  // exit codes are 8 bits here
    EXPECT_TRUE(r.stdOut.startsWith("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:")) << r.stdOut.toStdString();
}

TEST(ServicoMysql, MsiexecDoProjetoRegistraAChamada) {
    QTemporaryDir dir;
    Ambiente amb;
    amb.definir("NORTAVO_MSIEXEC_LOG", dir.filePath("chamadas.txt"));
    DefaultProcessRunner runner;
    EXPECT_EQ(runner.run({DIR_PROGRAMA + "/msiexec", "/i", "C:/Nortavo/.instalador-tmp/mysql installer.msi"}, 10).exitCode, 0);
    EXPECT_EQ(runner.run({DIR_PROGRAMA + "/msiexec", "/x", "b.msi"}, 10).exitCode, 0);
    QFile f(dir.filePath("chamadas.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "/i\tC:/Nortavo/.instalador-tmp/mysql installer.msi\n/x\tb.msi\n");
}

}  // namespace
