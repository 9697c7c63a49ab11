#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <QDir>
#include <QFile>
#include <QProcess>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <unistd.h>
#endif

#include "AcessoArquivo.h"
#include "ImpressaoQt.h"
#include "ProgramaFalso.h"
#include "TmpProprio.h"
#include "base/ProcessoPlataforma.h"

using namespace std::chrono_literals;

namespace {

// An installer-like process (tests/support/ProcessoImportador.cpp) with this
// test's own temporary folder.
class Encerramento : public TmpProprio {
protected:
    void iniciar(QProcess& p, const QStringList& args) {
        p.setProgram(NORTAVO_PROCESSO_IMPORTADOR);
        p.setArguments(args);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start();
        ASSERT_TRUE(p.waitForStarted(10000)) << p.errorString().toStdString();
    }

    QString opcoesEmTmp() const { return QDir(tmp()).entryList({"nortavo-mysql-*.cnf"}, QDir::Files).join(", "); }

    void criarEmTmp(const QString& nome) {
        QFile f(tmp() + "/" + nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[client]\npassword=\"x\"\n");
    }
};

template <typename F>
bool esperar(F condicao) {
    for (int i = 0; i < 600; ++i) {  // at most a minute
        if (condicao()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return condicao();
}

#ifndef _WIN32
// The client holds the import open; each signal that ends the installer
// deletes its option file first, and the process still ends by that signal.
TEST_F(Encerramento, SinalDuranteOImportNaoDeixaArquivoDeOpcoes) {
    const QString pidCliente = dir_.path() + "/cliente.pid";
    const QString cliente = dir_.path() + "/mysql";
    ASSERT_TRUE(escreverProgramaFalso(cliente, ("pid " + pidCliente + "\ndormir 1000000\n").toUtf8()));
    QFile sql(dir_.path() + "/a.sql");
    ASSERT_TRUE(sql.open(QIODevice::WriteOnly));
    sql.write("SELECT 1;\n");
    sql.close();

    for (int sinal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sinal);
        QFile::remove(pidCliente);
        QProcess instalador;
        iniciar(instalador, {"importar", arquivoDePrograma(cliente), sql.fileName()});
        ASSERT_TRUE(esperar([&] { return QFile::exists(pidCliente); })) << "o cliente nao iniciou";
        ASSERT_EQ(QDir(tmp()).entryList({"nortavo-mysql-*.cnf"}, QDir::Files).size(), 1)
            << "o import nao tem arquivo de opcoes: " << opcoesEmTmp().toStdString();

        ASSERT_EQ(::kill(static_cast<pid_t>(instalador.processId()), sinal), 0);
        ASSERT_TRUE(instalador.waitForFinished(60000));
        EXPECT_EQ(instalador.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(instalador.exitCode(), sinal);
        EXPECT_EQ(opcoesEmTmp(), "");

        QFile f(pidCliente);
        if (f.open(QIODevice::ReadOnly)) matarProcesso(f.readAll().trimmed().toLongLong());
    }
}
#endif

// A job that still runs after the exit's clean-up leaves no option file: the
// file it makes is gone at once, and its client never starts.
TEST_F(Encerramento, DepoisDaLimpezaDoEncerramentoNenhumArquivoNovo) {
    const QString pidCliente = dir_.path() + "/cliente.pid";
    const QString cliente = dir_.path() + "/mysql";
    ASSERT_TRUE(escreverProgramaFalso(cliente, ("pid " + pidCliente + "\nentrada -\n").toUtf8()));
    QFile sql(dir_.path() + "/a.sql");
    ASSERT_TRUE(sql.open(QIODevice::WriteOnly));
    sql.write("SELECT 1;\n");
    sql.close();

    QProcess instalador;
    instalador.setProgram(NORTAVO_PROCESSO_IMPORTADOR);
    instalador.setArguments({"encerrado", arquivoDePrograma(cliente), sql.fileName()});
    instalador.start();
    ASSERT_TRUE(instalador.waitForFinished(60000));
    EXPECT_EQ(instalador.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(instalador.readAllStandardOutput()).trimmed(),
              "ResultadoImport[sucesso=false, mensagem=Excecao ao importar a.sql: Nao foi possivel criar o arquivo "
              "de opcoes do mysql: o instalador esta sendo encerrado]");
    EXPECT_FALSE(QFile::exists(pidCliente)) << "o cliente iniciou";
    EXPECT_EQ(deixadosEmTmp(), QStringList{});
}

// Gives a file to another user; false where that can't be done here.
bool darAOutroUsuario(const QString& caminho) {
#ifdef _WIN32
    PSID sistema = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-5-18", &sistema)) return false;
    const DWORD r = SetNamedSecurityInfoW(const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(caminho.utf16())),
                                          SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, sistema, nullptr, nullptr,
                                          nullptr);
    LocalFree(sistema);
    return r == ERROR_SUCCESS && acessoDoArquivo(caminho.toStdU16String()).starts_with("dono=S-1-5-18 ");
#else
    return ::chown(QFile::encodeName(caminho).constData(), 65534, 65534) == 0;
#endif
}

// The start's sweep removes only the current user's files: another user's
// file of an ended run stays.
TEST_F(Encerramento, InicioDeixaArquivosDeOutroUsuario) {
    const QString deOutro = "nortavo-mysql-999999999-1-outro1.cnf", meu = "nortavo-mysql-999999999-1-meu123.cnf";
    criarEmTmp(deOutro);
    criarEmTmp(meu);
    if (!darAOutroUsuario(tmp() + "/" + deOutro))
        GTEST_SKIP() << "a file can't be given to another user here (not root, or Wine keeps no owners)";

    QProcess proximoInicio;
    iniciar(proximoInicio, {"iniciar"});
    ASSERT_TRUE(proximoInicio.waitForFinished(60000));
    EXPECT_EQ(proximoInicio.exitCode(), 0);
    EXPECT_EQ(deixadosEmTmp(), QStringList{deOutro});
}

// A crash runs no handler: the next start removes what ended runs left, and
// never the file of a running one.
TEST_F(Encerramento, InicioRemoveArquivosDeExecucoesEncerradas) {
    const auto eu = nortavo::processo::atual();
    const QString pidArquivo = dir_.path() + "/encerrado.pid";
    const QString encerrado = dir_.path() + "/encerrado";
    ASSERT_TRUE(escreverProgramaFalso(encerrado, ("pid " + pidArquivo + "\n").toUtf8()));
    QProcess execucao;
    execucao.start(arquivoDePrograma(encerrado), {});
    ASSERT_TRUE(execucao.waitForFinished(10000));
    QFile pidLido(pidArquivo);
    ASSERT_TRUE(pidLido.open(QIODevice::ReadOnly));
    const qint64 pidEncerrado = pidLido.readAll().trimmed().toLongLong();
    ASSERT_GT(pidEncerrado, 0);

    const QString vivo = QString("nortavo-mysql-%1-%2-vivo12.cnf").arg(eu.pid).arg(eu.inicio);
    const QStringList ficam{vivo, "nortavo-mysql-AbC123.cnf", "outro.cnf"};
    const QStringList saem{QString("nortavo-mysql-%1-%2-morto1.cnf").arg(pidEncerrado).arg(eu.inicio),
                           // a later process that got this pid is not the one that wrote the file
                           QString("nortavo-mysql-%1-%2-reuso1.cnf").arg(eu.pid).arg(eu.inicio + 1),
                           QString("nortavo-mysql-999999999-1-morto2.cnf")};
    for (const QString& nome : ficam + saem) criarEmTmp(nome);
    ASSERT_TRUE(nortavo::processo::talvezVivo(eu));

    QProcess proximoInicio;
    iniciar(proximoInicio, {"iniciar"});
    ASSERT_TRUE(proximoInicio.waitForFinished(60000));
    EXPECT_EQ(proximoInicio.exitCode(), 0);

    QStringList esperados = ficam;
    esperados.sort();
    EXPECT_EQ(deixadosEmTmp().join(", "), esperados.join(", "));
}

}  // namespace
