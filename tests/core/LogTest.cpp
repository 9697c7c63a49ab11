/*
 * Runs the logger and compares what comes out at both ends: the console, caught by GoogleTest's
 * capture, and logs/instalador.log in a temporary folder. The fixture calls log::iniciar with a
 * new folder for each test, so the file holds that test's records alone. The first test passes the
 * time in and compares whole texts; the others let the clock run, check the time's form with
 * semHora and compare the rest. A capture has to be open before the record is written.
 */
#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <spdlog/details/os.h>

#include "base/Falha.h"
#include "base/Log.h"
#include "base/ThreadNome.h"

using namespace nortavo;
namespace fs = std::filesystem;

namespace {

// The file's lines end as the platform ends them ("\r\n" on Windows). What
// GoogleTest captures from the console it reads back in text mode, so there
// they end in "\n" on every platform.
const std::string FIM = spdlog::details::os::default_eol;

// A final line end adds no empty line: "a\n" and "a" both give one line, and empty text gives
// none. The line counts below rely on this.
std::vector<std::string> linhas(const std::string& texto) {
    std::vector<std::string> resultado;
    std::istringstream entrada(texto);
    for (std::string linha; std::getline(entrada, linha);) {
        if (FIM == "\r\n" && linha.ends_with('\r')) linha.pop_back();
        resultado.push_back(linha);
    }
    return resultado;
}

std::string ler(const fs::path& arquivo) {
    // Binary mode keeps the line ends as written, so the first test can compare them with FIM. A
    // missing file reads as empty text.
    std::ifstream entrada(arquivo, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

// The line without its time, after checking the time's form.
std::string semHora(const std::string& linha, const std::regex& hora) {
    std::smatch m;
    // The match is tied to the start of the line, so a time further in doesn't count. A failed
    // check doesn't end the test: the line comes back whole.
    EXPECT_TRUE(std::regex_search(linha, m, hora, std::regex_constants::match_continuous)) << linha;
    return m.empty() ? linha : m.suffix().str();
}

const std::regex HORA_CONSOLE(R"(\[\d\d:\d\d:\d\d\] )");
const std::regex HORA_ARQUIVO(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} )");

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { log::iniciar(trabalho()); }
    fs::path trabalho() const { return fs::path(pasta_.path().toStdString()); }
    // No test flushes before reading, so these checks also need each record to be in the file when
    // the log call returns.
    std::string arquivo() const { return ler(trabalho() / "logs" / "instalador.log"); }

private:
    QTemporaryDir pasta_;
};

// The console spells the logger name out; the file cuts each part but the last to one letter, so
// nortavo.instalador.Principal becomes n.i.Principal and a name without dots stays whole. The
// level is padded to five characters in both.
TEST_F(LogTest, BothLayoutsForEachLevelAndLoggerName) {
    struct Caso {
        const char* logger;
        spdlog::level::level_enum nivel;
        const char* console;  // empty: the line is dropped
        const char* arquivo;
    };
    const Caso casos[] = {
        {"nortavo.instalador.core.DownloadService", spdlog::level::info,
         "[07:08:09] [main] INFO  nortavo.instalador.core.DownloadService - Baixando 3 de 5",
         "2024-05-06 07:08:09,045 INFO  [main] n.i.c.DownloadService - Baixando 3 de 5 "},
        {"nortavo.instalador.Principal", spdlog::level::warn,
         "[07:08:09] [main] WARN  nortavo.instalador.Principal - Baixando 3 de 5",
         "2024-05-06 07:08:09,045 WARN  [main] n.i.Principal - Baixando 3 de 5 "},
        {"JdkInstaller", spdlog::level::err, "[07:08:09] [main] ERROR JdkInstaller - Baixando 3 de 5",
         "2024-05-06 07:08:09,045 ERROR [main] JdkInstaller - Baixando 3 de 5 "},
        {"nortavo.instalador.core.DownloadService", spdlog::level::debug, "", ""},
        {"nortavo.instalador.core.DownloadService", spdlog::level::trace, "", ""},
    };
    // Built from local time, as the layouts print it, so the expected digits hold in any time
    // zone. The 45 milliseconds must come out as ",045".
    const auto quando = std::chrono::system_clock::time_point(std::chrono::milliseconds(
        QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 45)).toMSecsSinceEpoch()));
    std::string console, esperadoConsole, esperadoArquivo;
    for (const Caso& caso : casos) {
        testing::internal::CaptureStdout();
        log::get(caso.logger)->log(quando, {}, caso.nivel, "Baixando 3 de 5");
        console += testing::internal::GetCapturedStdout();
        // A dropped line adds nothing to either expected text, so a debug or trace record that got
        // through would show as a difference.
        if (*caso.console) esperadoConsole += std::string(caso.console) + "\n";
        if (*caso.arquivo) esperadoArquivo += std::string(caso.arquivo) + FIM;
    }
    EXPECT_EQ(console, esperadoConsole);
    EXPECT_EQ(arquivo(), esperadoArquivo);
}

std::exception_ptr aninhada() {
    try {
        try {
            throw IoError("disco cheio");
        } catch (...) {
            // Has to run inside the handler: it throws a runtime_error that also carries the
            // exception being handled, here the IoError.
            std::throw_with_nested(std::runtime_error("gravar base.zip"));
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A cause can be attached in two ways, as an exception_ptr given to the constructor or by nesting,
// and both must read the same in the file, outermost failure first. The second case has two
// causes, so it takes three lines there but one on the console.
TEST_F(LogTest, TheFileShowsTheAttachedFailureWithItsCauses) {
    struct Caso {
        std::exception_ptr falha;
        std::string texto;
    };
    const Caso casos[] = {
        {std::make_exception_ptr(std::runtime_error("sem espaco")), "std::runtime_error: sem espaco"},
        {std::make_exception_ptr(IoError("Falha ao baixar base.zip",
                                         std::make_exception_ptr(Falha(
                                             "HTTP 503", std::make_exception_ptr(std::out_of_range("indice 7")))))),
         "nortavo::IoError: Falha ao baixar base.zip\nCaused by: nortavo::Falha: HTTP 503\n"
         "Caused by: std::out_of_range: indice 7"},
        {aninhada(), "std::runtime_error: gravar base.zip\nCaused by: nortavo::IoError: disco cheio"},
        {std::make_exception_ptr(Falha("sem causa legivel", std::make_exception_ptr(42))),
         "nortavo::Falha: sem causa legivel\nCaused by: (not a std::exception)"},
    };
    auto logger = log::get("nortavo.instalador.core.DownloadService");
    std::string console, esperado;
    for (const Caso& caso : casos) {
        testing::internal::CaptureStdout();
        try {
            // Thrown again so that comFalha gets a live exception: caught as std::exception, it
            // still has the real type and the causes that the file must show.
            std::rethrow_exception(caso.falha);
        } catch (const std::exception& e) {
            log::comFalha(*logger, spdlog::level::err, "Erro {} ao baixar", e);  // braces kept as they are
        }
        console += testing::internal::GetCapturedStdout();
        esperado += "ERROR [main] n.i.c.DownloadService - Erro {} ao baixar " + caso.texto + "\n";
    }
    // Nothing is added to esperado for this record, so the file comparison fails if it isn't
    // dropped.
    log::comFalha(*logger, spdlog::level::debug, "descartada", std::runtime_error("x"));

    // Failure lines carry no time of their own; only the first line of a record does.
    std::string semHoras;
    for (const std::string& linha : linhas(arquivo()))
        semHoras += (linha.starts_with("Caused by") ? linha : semHora(linha, HORA_ARQUIVO)) + "\n";
    EXPECT_EQ(semHoras, esperado);
    for (const std::string& linha : linhas(console))
        EXPECT_EQ(semHora(linha, HORA_CONSOLE), "[main] ERROR nortavo.instalador.core.DownloadService - Erro {} ao baixar");
    // One console line per record: the causes go to the file only.
    EXPECT_EQ(linhas(console).size(), std::size(casos));
}

TEST_F(LogTest, LinesFromManyThreadsAreWholeAndNameTheirThread) {
    const std::vector<std::string> nomes = {"instalador-worker", "stdout-reader", "stderr-reader", "sem-nome"};
    const int porThread = 300;
    const std::string carga(200, 'z');
    auto logger = log::get("nortavo.instalador.core.DownloadService");

    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (const std::string& nome : nomes) {
        threads.emplace_back([&, nome] {
            // The thread left unnamed must still be told apart in the log, by a name that starts
            // with "thread-".
            if (nome != "sem-nome") thread::setNome(nome);
            for (int i = 0; i < porThread; ++i) logger->info("{} {} {}", nome, i, carga);
        });
    }
    for (auto& t : threads) t.join();
    const std::string console = testing::internal::GetCapturedStdout();

    // Each output: every line whole, naming the thread that wrote it, each
    // thread's lines in the order it wrote them.
    struct Saida {
        std::string texto;
        std::regex hora;
        std::regex forma;  // groups: thread, the name it logged, the counter
    };
    const std::string mensagem = R"(- ([a-z-]+) (\d+) z{200})";
    for (const Saida& saida :
         {Saida{console, HORA_CONSOLE,
                std::regex(R"(\[([a-z0-9-]+)\] INFO  nortavo\.instalador\.core\.DownloadService )" + mensagem)},
          Saida{arquivo(), HORA_ARQUIVO,
                std::regex(R"(INFO  \[([a-z0-9-]+)\] n\.i\.c\.DownloadService )" + mensagem + " ")}}) {
        // The counter expected next from each thread, starting at 0. Lines of different threads
        // may mix, but those of one thread must run 0, 1, 2 and so on.
        std::map<std::string, int> proximo;
        const auto todas = linhas(saida.texto);
        for (const std::string& linha : todas) {
            std::smatch m;
            const std::string resto = semHora(linha, saida.hora);
            ASSERT_TRUE(std::regex_match(resto, m, saida.forma)) << linha;
            if (m[2] == "sem-nome") EXPECT_TRUE(m[1].str().starts_with("thread-")) << linha;
            else EXPECT_EQ(m[1], m[2]);
            EXPECT_EQ(std::stoi(m[3]), proximo[m[2]]++);
        }
        // 4 names times 300 lines is 1200. The counters alone would miss lines lost at the end of
        // a thread's run.
        EXPECT_EQ(todas.size(), nomes.size() * porThread);
        EXPECT_EQ(proximo.size(), nomes.size());
    }
}

TEST_F(LogTest, WithoutALogFolderTheConsoleGoesOnAndOneLineGoesToStandardError) {
    const fs::path umArquivo = trabalho() / "arquivo";  // logs can't be made below it
    std::ofstream(umArquivo) << "x";

    testing::internal::CaptureStderr();
    // SetUp has already started a working log, so this is a second start; its failure must be
    // reported, not thrown.
    ASSERT_NO_THROW(log::iniciar(umArquivo));
    const std::string erro = testing::internal::GetCapturedStderr();
    EXPECT_EQ(linhas(erro).size(), 1u);
    EXPECT_NE(erro.find("Falha no log em arquivo"), std::string::npos) << erro;

    testing::internal::CaptureStdout();
    log::get("nortavo.instalador.Principal")->info("segue");
    // semHora leaves the "\n" in place, so the comparison also shows that exactly one line came
    // out.
    EXPECT_EQ(semHora(testing::internal::GetCapturedStdout(), HORA_CONSOLE),
              "[main] INFO  nortavo.instalador.Principal - segue\n");
}

}  // namespace
