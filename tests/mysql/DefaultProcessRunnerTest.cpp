#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <QFile>
#include <QTemporaryDir>

#include "ImpressaoQt.h"
#include "ProgramaFalso.h"
#include "base/Falha.h"
#include "base/Interrompido.h"
#include "base/Interrupcao.h"
#include "mysql/DefaultProcessRunner.h"

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

namespace {

// The fake program (ProgramaFalso.h) with the given steps, in a folder of its own.
QString falso(const QByteArray& roteiro) {
    static QTemporaryDir pasta;
    static int n = 0;
    const QString caminho = pasta.filePath("filho-" + QString::number(++n));
    EXPECT_TRUE(escreverProgramaFalso(caminho, roteiro));
    return arquivoDePrograma(caminho);
}

ProcessRunner::ProcessResult rodar(const QByteArray& roteiro, int timeout = 10) {
    return DefaultProcessRunner().run({falso(roteiro)}, timeout);
}

struct CasoSaida {
    const char* nome;
    const char* roteiro;
    int exitCode;
    QString stdOut;
    QString stdErr;
    QString combinado;
};

void PrintTo(const CasoSaida& c, std::ostream* os) { *os << c.nome; }

class SaidaDoFilho : public testing::TestWithParam<CasoSaida> {};

TEST_P(SaidaDoFilho, LinhasDecodificadasEAparadas) {
    const CasoSaida& c = GetParam();
    const auto r = rodar(c.roteiro);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.stdOut, c.stdOut);
    EXPECT_EQ(r.stdErr, c.stdErr);
    EXPECT_EQ(r.combinedOutput(), c.combinado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SaidaDoFilho,
    testing::Values(
        CasoSaida{"CrLfSemFimDeLinha", R"(saida a\r\nb)", 0, "a\nb", "", "a\nb"},
        CasoSaida{"CrSozinho", R"(saida a\rb\r\r\nc)", 0, "a\nb\n\nc", "", "a\nb\n\nc"},
        CasoSaida{"VaziasDentroFicamBordasSaem", R"(saida \n \n  x\n\n\t\ny  \n\n)", 0, "x\n\n\t\ny", "",
                  "x\n\n\t\ny"},
        CasoSaida{"SoStderr", "erro ERROR 1045: nao\\n\nsair 1", 1, "", "ERROR 1045: nao", "ERROR 1045: nao"},
        CasoSaida{"Ambos", "saida out\\n\nerro err\\n\nsair 2", 2, "out", "err", "out\nerr"},
        CasoSaida{"StderrEmBranco", "saida out\\n\nerro    \\n", 0, "out", "", "out"},
        CasoSaida{"Nenhum", "sair 3", 3, "", "", ""},
        CasoSaida{"Utf8", R"(saida a\xC3\xA7\xC3\xA3o\n)", 0, QString::fromUtf8("a\xC3\xA7\xC3\xA3o"), "",
                  QString::fromUtf8("a\xC3\xA7\xC3\xA3o")},
        CasoSaida{"BytesInvalidos", "saida a\\xFFb\\n\nerro x\\xC3", 0, QString("a") + QChar(0xFFFD) + "b",
                  QString("x") + QChar(0xFFFD), QString("a") + QChar(0xFFFD) + "b\nx" + QChar(0xFFFD)}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(DefaultProcessRunner, ArgumentosChegamSemShell) {
    const QStringList args{"a b", "\"aspas\"", "$HOME", "*", "", "linha\nquebrada", "ção"};
    const auto r = DefaultProcessRunner().run(QStringList{falso("colchetes\n")} + args, 10);
    EXPECT_EQ(r.stdOut, QString::fromUtf8("[a b]\n[\"aspas\"]\n[$HOME]\n[*]\n[]\n[linha\nquebrada]\n[ção]"));
}

#ifdef _WIN32
// No hidden console host beside the child, which could outlive a child killed
// on its time-out as it starts: its channels are the runner's.
TEST(DefaultProcessRunner, FilhoSemConsole) {
    QTemporaryDir pasta;
    const QString marca = pasta.filePath("console");
    EXPECT_EQ(rodar(("console " + marca + "\n").toUtf8()).exitCode, 0);
    QFile f(marca);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "nao");
}
#endif

TEST(DefaultProcessRunner, MuitaSaidaNosDoisCanaisNaoTrava) {
    // Far more than a pipe holds, on both streams at once.
    const auto r = rodar("encher 3300000\n", 60);  // 300000 lines of 11 bytes on each
    EXPECT_EQ(r.stdOut.size(), 300000 * 11 - 1);
    EXPECT_EQ(r.stdErr.size(), 300000 * 11 - 1);
}

// All of a large output, line for line, on both streams: never a part of it
// passed off as the whole, however long its decoding takes.
TEST(DefaultProcessRunner, SaidaGrandeVemInteira) {
    constexpr int LINHAS = 700'000;  // 7.7 MB on each stream
    const auto r = rodar("encher " + QByteArray::number(LINHAS * 11) + "\n", 120);
    QString out, err;
    out.reserve(LINHAS * 11);
    err.reserve(LINHAS * 11);
    for (int i = 0; i < LINHAS; ++i) {
        out += u"0123456789\n";
        err += u"abcdefghij\n";
    }
    out.chop(1);
    err.chop(1);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdOut.size(), out.size());
    EXPECT_TRUE(r.stdOut == out);
    EXPECT_EQ(r.stdErr.size(), err.size());
    EXPECT_TRUE(r.stdErr == err);
}

#ifndef _WIN32
// A grandchild that keeps the pipes open does not hold the result back; the
// child's own output is all there. (A shell makes the grandchild.)
TEST(DefaultProcessRunner, NetoComAsSaidasAbertasNaoPrendeOResultado) {
    QTemporaryDir dir;
    const QString pid = dir.filePath("neto.pid");
    const auto r = DefaultProcessRunner().run(
        {"sh", "-c", "echo inicio; echo erro >&2; sleep 30 & echo $! > '" + pid + "'; echo fim"}, 60);
    EXPECT_EQ(r.stdOut, "inicio\nfim");
    EXPECT_EQ(r.stdErr, "erro");
    QFile f(pid);
    if (f.open(QIODevice::ReadOnly)) matarProcesso(f.readAll().trimmed().toLongLong());
}
#endif

TEST(DefaultProcessRunner, TimeoutMataOFilho) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    struct Caso {
        int timeout;
        std::string mensagem;
    };
    const QString filho = falso("pid " + pidFile.toUtf8() + "\ndormir 30000\n");
    for (const Caso c : {Caso{1, "Timeout (1s) aguardando: "}, Caso{0, "Timeout (0s) aguardando: "},
                         Caso{-5, "Timeout (-5s) aguardando: "}}) {
        SCOPED_TRACE(c.timeout);
        const auto inicio = Relogio::now();
        try {
            // The file appears whole or not at all: the kill may come at any point.
            DefaultProcessRunner().run({filho}, c.timeout);
            FAIL() << "sem timeout";
        } catch (const nortavo::IoError& e) {
            EXPECT_EQ(e.what(), c.mensagem + filho.toStdString());
        }
        EXPECT_LT(Relogio::now() - inicio, 20s);  // well before the child's 30 s, with room for a busy machine
        QFile f(pidFile);
        if (f.open(QIODevice::ReadOnly)) {  // a time-out of 0 may kill it before it writes
            const qint64 pid = f.readAll().trimmed().toLongLong();
            ASSERT_GT(pid, 0);
            EXPECT_FALSE(processoVivo(pid)) << "o filho ainda vive";
            f.close();
            f.remove();
        }
    }
}

TEST(DefaultProcessRunner, EntradaPadraoFicaAbertaAteOTimeout) {
    // The child ends only at the end of its input, which never comes.
    EXPECT_THROW(rodar("entrada -\n", 1), nortavo::IoError);
}

TEST(DefaultProcessRunner, ProgramaInexistenteFalhaNaHora) {
    const auto inicio = Relogio::now();
    EXPECT_THROW(DefaultProcessRunner().run({"/nao/existe/programa-nortavo"}, 30), nortavo::IoError);
    EXPECT_THROW(DefaultProcessRunner().run({"programa-nortavo-inexistente"}, 30), nortavo::IoError);
    EXPECT_LT(Relogio::now() - inicio, 20s);  // not the 30 s time-out, with room for a busy machine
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
            rodar("dormir 1000\nargumentos " + marca.toUtf8() + "\n", 30);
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
