/*
 * Checks how the detector turns an sc run into a yes or no, without needing a database server.
 * Scripted sc programs in a temporary folder supply the output and exit code; ProgramasDe makes
 * the lookup by name find them, and CapturaLog shows the single line the detector logs. The last
 * two tests run the project's own sc and msiexec by full path and compare what they print or
 * write.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Ambiente.h"
#include "CapturaLog.h"
#include "ImpressaoQt.h"
#include "ProgramaFalso.h"
#include "ProgramasDe.h"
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

MySqlDetector detector() {
    return MySqlDetector(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>());
}

// Fake "sc" programs where the lookup of programs by name finds them.
TEST(ServicoMysql, RespostaDoScDecide) {
    struct Caso {
        const char* nome;
        QByteArray roteiro;  // empty: a file that can't be started
        bool rodando;
        const char* linha;  // the info or warn line
    };
    const QByteArray saidaRodando = "saida " + textoDeRoteiro(SAIDA_RODANDO) + "\n";
    const QByteArray saidaParado = "saida " + textoDeRoteiro(SAIDA_PARADO) + "\n";
    // 36 is what remains of error 1060 where exit codes have 8 bits: 1060 - 4 * 256 = 36.
    const QByteArray saidaAusente = "saida " + textoDeRoteiro(SAIDA_AUSENTE) + "\nsair 36\n";
    // The text decides, not the exit code: Running with exit 5 still counts as running, and the
    // match ignores case. In argumentosErrados the script prints STOPPED only for the arguments
    // query MySQL80, so a call with others would print RUNNING and fail the case.
    const Caso casos[] = {
        {"rodando", saidaRodando, true, "[MySqlDetector] sc query MySQL80: rodando=true, exitCode=0"},
        {"parado", saidaParado, false, "[MySqlDetector] sc query MySQL80: rodando=false, exitCode=0"},
        {"inexistente", saidaAusente, false, "[MySqlDetector] sc query MySQL80: rodando=false, exitCode=36"},
        {"codigoDeErroComRunning", "erro estado: Running\nsair 5\n", true,
         "[MySqlDetector] sc query MySQL80: rodando=true, exitCode=5"},
        {"argumentosErrados", "se-argumentos query MySQL80\nsaida STOPPED\nsenao\nsaida RUNNING\nsair 1\n", false,
         "[MySqlDetector] sc query MySQL80: rodando=false, exitCode=0"},
        {"naoExecutavel", "", false, nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Folder, lookup and log capture are made anew for each case, so neither an earlier script
        // nor its log line can reach the next one.
        QTemporaryDir dir;
        if (c.roteiro.isEmpty()) {
            ASSERT_TRUE(escreverProgramaQueNaoInicia(dir.filePath("sc")));
        } else {
            ASSERT_TRUE(escreverProgramaFalso(dir.filePath("sc"), c.roteiro));
        }
        ProgramasDe programas(dir.path());
        CapturaLog log("nortavo.instalador.mysql.MySqlDetector");
        EXPECT_EQ(detector().isServicoRodando(), c.rodando);
        // ASSERT rather than EXPECT, because registros()[0] below needs an entry to exist.
        ASSERT_EQ(log.linhas().size(), 1u);
        if (c.linha) {
            EXPECT_EQ(log.textos(spdlog::level::info), std::vector<std::string>{c.linha});
        } else {
            EXPECT_EQ(log.registros()[0].nivel, spdlog::level::warn);
            // Only the beginning is compared; the text after it comes from the failed start.
            EXPECT_TRUE(log.registros()[0].texto.starts_with("[MySqlDetector] Falha ao consultar servico MySQL: "));
        }
    }
}

// Waits the whole 10 s time-out of the service query.
TEST(ServicoMysql, ScQueNaoRespondeEhMorto) {
    QTemporaryDir dir;
    // RUNNING is printed before the 60 s sleep, so the false result shows that output received
    // before the time-out does not count.
    ASSERT_TRUE(escreverProgramaFalso(dir.filePath("sc"), "saida RUNNING\ndormir 60000\n"));
    ProgramasDe programas(dir.path());
    CapturaLog log("nortavo.instalador.mysql.MySqlDetector");
    EXPECT_FALSE(detector().isServicoRodando());
    EXPECT_EQ(log.textos(spdlog::level::warn),
              std::vector<std::string>{"[MySqlDetector] Falha ao consultar servico MySQL: Timeout (10s) aguardando: sc"});
}

// The project's own "sc", with no server on its port, and for another service.
TEST(ServicoMysql, ScDoProjetoSemServidor) {
    DefaultProcessRunner runner;
    const QString sc = arquivoDePrograma(DIR_PROGRAMA + "/sc");
    Ambiente amb;
    amb.definir("NORTAVO_SC_MYSQL_PORT", "1");
    auto r = runner.run({sc, "query", "MySQL80"}, 10);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.stdOut.startsWith("SERVICE_NAME: MySQL80\n")) << r.stdOut.toStdString();
    EXPECT_TRUE(r.stdOut.contains("        STATE              : 1  STOPPED")) << r.stdOut.toStdString();
    {
        // Lives only in this block; the runs outside it use the full path and need no lookup by
        // name.
        ProgramasDe programas(DIR_PROGRAMA);
        EXPECT_FALSE(detector().isServicoRodando());
    }
    r = runner.run({sc, "query", "Spooler"}, 10);
    EXPECT_EQ(r.exitCode, nortavo::plataforma::isWindows() ? 1060 : 1060 & 0xFF);  // 8 bits elsewhere
    EXPECT_TRUE(r.stdOut.startsWith("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:")) << r.stdOut.toStdString();
}

TEST(ServicoMysql, MsiexecDoProjetoRegistraAChamada) {
    QTemporaryDir dir;
    Ambiente amb;
    amb.definir("NORTAVO_MSIEXEC_LOG", dir.filePath("chamadas.txt"));
    DefaultProcessRunner runner;
    const QString msiexec = arquivoDePrograma(DIR_PROGRAMA + "/msiexec");
    // The space and the non-ASCII letters check that the path stays one argument and reaches the
    // log as UTF-8.
    EXPECT_EQ(runner.run({msiexec, "/i", QString::fromUtf8("C:/Nortavo/.instalador-tmp/mysql a\u00e7\u00e3o.msi")}, 10).exitCode, 0);
    EXPECT_EQ(runner.run({msiexec, "/x", "b.msi"}, 10).exitCode, 0);
    QFile f(dir.filePath("chamadas.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One line per call with a tab between arguments, and the second call appends instead of
    // replacing the first.
    EXPECT_EQ(f.readAll(), "/i\tC:/Nortavo/.instalador-tmp/mysql a\u00e7\u00e3o.msi\n/x\tb.msi\n");
}

}  // namespace
