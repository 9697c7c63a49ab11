#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <QFile>
#include <QTemporaryDir>

#include "base/Falha.h"
#include "base/Interrompido.h"
#include "base/Interrupcao.h"
#include "mysql/DefaultProcessRunner.h"

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

namespace {

ProcessRunner::ProcessResult sh(const QString& script, int timeout = 10) {
    return DefaultProcessRunner().run({"sh", "-c", script}, timeout);
}

struct CasoSaida {
    const char* nome;
    const char* script;
    int exitCode;
    QString stdOut;
    QString stdErr;
    QString combinado;
};

void PrintTo(const CasoSaida& c, std::ostream* os) { *os << c.nome; }

class SaidaDoFilho : public testing::TestWithParam<CasoSaida> {};

TEST_P(SaidaDoFilho, LinhasDecodificadasEAparadas) {
    const CasoSaida& c = GetParam();
    const auto r = sh(c.script);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.stdOut, c.stdOut);
    EXPECT_EQ(r.stdErr, c.stdErr);
    EXPECT_EQ(r.combinedOutput(), c.combinado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SaidaDoFilho,
    testing::Values(
        CasoSaida{"CrLfSemFimDeLinha", R"(printf 'a\r\nb')", 0, "a\nb", "", "a\nb"},
        CasoSaida{"CrSozinho", R"(printf 'a\rb\r\r\nc')", 0, "a\nb\n\nc", "", "a\nb\n\nc"},
        CasoSaida{"VaziasDentroFicamBordasSaem", R"(printf '\n \n  x\n\n\t\ny  \n\n')", 0, "x\n\n\t\ny", "",
                  "x\n\n\t\ny"},
        CasoSaida{"SoStderr", R"(printf 'ERROR 1045: nao\n' >&2; exit 1)", 1, "", "ERROR 1045: nao",
                  "ERROR 1045: nao"},
        CasoSaida{"Ambos", R"(echo out; echo err >&2; exit 2)", 2, "out", "err", "out\nerr"},
        CasoSaida{"StderrEmBranco", R"(echo out; printf '   \n' >&2)", 0, "out", "", "out"},
        CasoSaida{"Nenhum", "exit 3", 3, "", "", ""},
        CasoSaida{"Utf8", R"(printf 'a\303\247\303\243o\n')", 0, QString::fromUtf8("aç\xC3\xA3o"), "",
                  QString::fromUtf8("aç\xC3\xA3o")},
        CasoSaida{"BytesInvalidos", R"(printf 'a\377b\n'; printf 'x\303' >&2)", 0, QString("a") + QChar(0xFFFD) + "b",
                  QString("x") + QChar(0xFFFD), QString("a") + QChar(0xFFFD) + "b\nx" + QChar(0xFFFD)}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(DefaultProcessRunner, ArgumentosChegamSemShell) {
    const QStringList args{"a b", "\"aspas\"", "$HOME", "*", "", "linha\nquebrada", "ção"};
    const auto r = DefaultProcessRunner().run(QStringList{"printf", "[%s]\\n"} + args, 10);
    EXPECT_EQ(r.stdOut, QString::fromUtf8("[a b]\n[\"aspas\"]\n[$HOME]\n[*]\n[]\n[linha\nquebrada]\n[ção]"));
}

TEST(DefaultProcessRunner, MuitaSaidaNosDoisCanaisNaoTrava) {
    // Far more than a pipe holds, on both streams at once.
    const auto r = sh("i=0; yes 0123456789 | head -n 300000; yes abcdefghij | head -n 300000 >&2", 60);
    EXPECT_EQ(r.stdOut.size(), 300000 * 11 - 1);
    EXPECT_EQ(r.stdErr.size(), 300000 * 11 - 1);
}

// All of a large output, line for line, on both streams: never a part of it
// passed off as the whole, however long its decoding takes.
TEST(DefaultProcessRunner, SaidaGrandeVemInteira) {
    const auto r = sh("seq 1 900000; seq 1 900000 | sed 's/^/e/' >&2", 120);
    QString out, err;
    for (int i = 1; i <= 900000; ++i) {
        const QString n = QString::number(i);
        out += n + u'\n';
        err += u'e' + n + u'\n';
    }
    out.chop(1);
    err.chop(1);
    EXPECT_EQ(r.stdOut.size(), out.size());
    EXPECT_TRUE(r.stdOut == out);
    EXPECT_EQ(r.stdErr.size(), err.size());
    EXPECT_TRUE(r.stdErr == err);
}

// A grandchild that keeps the pipes open does not hold the result back; the
// child's own output is all there.
TEST(DefaultProcessRunner, NetoComAsSaidasAbertasNaoPrendeOResultado) {
    QTemporaryDir dir;
    const QString pid = dir.filePath("neto.pid");
    const auto r = sh("echo inicio; echo erro >&2; sleep 30 & echo $! > '" + pid + "'; echo fim", 60);
    EXPECT_EQ(r.stdOut, "inicio\nfim");
    EXPECT_EQ(r.stdErr, "erro");
    QFile f(pid);
    if (f.open(QIODevice::ReadOnly)) ::kill(f.readAll().trimmed().toInt(), SIGKILL);
}

TEST(DefaultProcessRunner, TimeoutMataOFilho) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    struct Caso {
        int timeout;
        const char* mensagem;
    };
    for (const Caso c : {Caso{1, "Timeout (1s) aguardando: sh"}, Caso{0, "Timeout (0s) aguardando: sh"},
                         Caso{-5, "Timeout (-5s) aguardando: sh"}}) {
        SCOPED_TRACE(c.timeout);
        const auto inicio = Relogio::now();
        try {
            // The file appears whole or not at all: the kill may come at any point.
            sh("echo $$ > '" + pidFile + ".tmp' && mv '" + pidFile + ".tmp' '" + pidFile + "'; exec sleep 30",
               c.timeout);
            FAIL() << "sem timeout";
        } catch (const nortavo::IoError& e) {
            EXPECT_STREQ(e.what(), c.mensagem);
        }
        EXPECT_LT(Relogio::now() - inicio, 5s);
        QFile f(pidFile);
        if (f.open(QIODevice::ReadOnly)) {  // a time-out of 0 may kill it before it writes
            const pid_t pid = f.readAll().trimmed().toInt();
            ASSERT_GT(pid, 0);
            EXPECT_NE(::kill(pid, 0), 0) << "o filho ainda vive";
            f.close();
            f.remove();
        }
    }
}

TEST(DefaultProcessRunner, EntradaPadraoFicaAbertaAteOTimeout) {
    // cat ends only at the end of its input, which never comes.
    EXPECT_THROW(DefaultProcessRunner().run({"cat"}, 1), nortavo::IoError);
}

TEST(DefaultProcessRunner, ProgramaInexistenteFalhaNaHora) {
    const auto inicio = Relogio::now();
    EXPECT_THROW(DefaultProcessRunner().run({"/nao/existe/programa-nortavo"}, 30), nortavo::IoError);
    EXPECT_THROW(DefaultProcessRunner().run({"programa-nortavo-inexistente"}, 30), nortavo::IoError);
    EXPECT_LT(Relogio::now() - inicio, 5s);
}

TEST(DefaultProcessRunner, PedidoDeParadaInterrompeSemMatarOFilho) {
    QTemporaryDir dir;
    const QString marca = dir.filePath("terminou");
    std::stop_source fonte;
    bool interrompido = false;
    const auto inicio = Relogio::now();
    std::thread worker([&] {
        nortavo::interrupcao::Escopo escopo(fonte.get_token());
        try {
            sh("sleep 1; echo fim > '" + marca + "'", 30);
        } catch (const nortavo::Interrompido&) {
            interrompido = true;
        }
    });
    std::this_thread::sleep_for(100ms);
    fonte.request_stop();
    worker.join();
    EXPECT_TRUE(interrompido);  // else the run had waited for the child's end
    // The child was left to finish its work.
    while (!QFile::exists(marca) && Relogio::now() - inicio < 10s) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(QFile::exists(marca));
}

TEST(ProcessResult, ValorETexto) {
    const ProcessRunner::ProcessResult a{1, "o", "e"};
    EXPECT_EQ(a, (ProcessRunner::ProcessResult{1, "o", "e"}));
    EXPECT_NE(a, (ProcessRunner::ProcessResult{1, "o", "x"}));
    EXPECT_EQ(qHash(a), qHash(ProcessRunner::ProcessResult{1, "o", "e"}));
    EXPECT_EQ(a.toString(), "ProcessResult[exitCode=1, stdout=o, stderr=e]");
}

}  // namespace
