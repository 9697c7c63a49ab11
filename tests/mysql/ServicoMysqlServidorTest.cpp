/*
 * Runs the built sc program against the running test server and checks that its printed service
 * state and the detector's verdict agree. The port in NORTAVO_SC_MYSQL_PORT decides between
 * RUNNING and STOPPED, so one test covers both by changing it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Ambiente.h"
#include "CapturaLog.h"
#include "MariaDbTeste.h"
#include "ProgramaFalso.h"
#include "ProgramasDe.h"
#include "mysql/DefaultProcessRunner.h"
#include "mysql/MySqlDetector.h"

namespace {

const QString DIR_PROGRAMA = QStringLiteral(NORTAVO_BUILD_DIR "/src");

MySqlDetector detector() {
    return MySqlDetector(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>());
}

// The project's own "sc" looks at the real server.
TEST(ServicoMysql, ScDoProjetoOlhaOServidorLocal) {
    const auto& s = MariaDbTeste::servidor();
    DefaultProcessRunner runner;
    const QString sc = arquivoDePrograma(DIR_PROGRAMA + "/sc");
    Ambiente amb;

    amb.definir("NORTAVO_SC_MYSQL_PORT", s.porta);
    auto r = runner.run({sc, "query", "MySQL80"}, 10);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.stdOut.startsWith("SERVICE_NAME: MySQL80\n")) << r.stdOut.toStdString();
    EXPECT_TRUE(r.stdOut.contains("        STATE              : 4  RUNNING")) << r.stdOut.toStdString();

    // The direct runs use sc's full path, but the detector looks sc up by name, so this must be in
    // place before it is asked.
    ProgramasDe programas(DIR_PROGRAMA);
    EXPECT_TRUE(detector().isServicoRodando());

    // A second definir on the same name keeps the value saved by the first, so the original still
    // comes back at the end.
    amb.definir("NORTAVO_SC_MYSQL_PORT", "1");
    r = runner.run({sc, "query", "MySQL80"}, 10);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.stdOut.contains("        STATE              : 1  STOPPED")) << r.stdOut.toStdString();
    EXPECT_FALSE(detector().isServicoRodando());

    r = runner.run({sc, "query", "Spooler"}, 10);
    EXPECT_EQ(r.exitCode, nortavo::plataforma::isWindows() ? 1060 : 1060 & 0xFF);  // 8 bits elsewhere
    EXPECT_TRUE(r.stdOut.startsWith("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:")) << r.stdOut.toStdString();
}

}  // namespace
