/*
 * Feeds the rolling log sink messages whose times the tests choose, so rollovers by day or size
 * and the removal of old logs happen without waiting. Each test works in a logs folder inside its
 * own temporary directory: where needed it first plants files there and sets their ages, then
 * opens the sink, writes, and compares file names, sizes and contents. Ages are set before the
 * sink opens because a file left from earlier is judged by its last write time. Messages are
 * written as bare text, which makes the byte counts exact.
 */
#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

#include <spdlog/details/os.h>

#include "base/Falha.h"
#include "base/RollingFileSink.h"

using namespace nortavo;
using log::RollingFileSink;
using std::chrono::system_clock;
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::hours DIA{24};
// Lines end as the platform ends them ("\r\n" on Windows).
const std::string FIM = spdlog::details::os::default_eol;

// Local noon is far from both midnights, so a clock change of an hour can't move the point to
// another day.
system_clock::time_point meioDia(QDate dia) {
    return system_clock::time_point(std::chrono::milliseconds(QDateTime(dia, QTime(12, 0)).toMSecsSinceEpoch()));
}

std::string nomeRolado(QDate dia, int contador) {
    return "instalador-" + dia.toString("yyyy-MM-dd").toStdString() + "-" + std::to_string(contador) + ".log";
}

// Binary mode keeps the line ends as they are on disk, so callers can compare with FIM. A file
// that can't be opened reads as an empty string.
std::string ler(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

// The stream is a temporary that closes at the end of its statement, so a time set afterwards
// isn't overwritten by a late flush.
void gravar(const fs::path& arquivo, const std::string& texto) {
    fs::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary) << texto;
}

void alteradoEm(const fs::path& caminho, system_clock::time_point quando) {
#ifdef _WIN32
    // The C library can't set a folder's time on Windows; the system call can.
    const HANDLE h = CreateFileW(caminho.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << caminho;
    // 100 ns ticks since 1601-01-01.
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(quando.time_since_epoch()).count() / 100 +
                       116444736000000000LL;
    // FILETIME takes the 64-bit count as two halves, low first. Of the three times passed to the
    // call below only the last, the write time, is changed.
    FILETIME t{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
    CloseHandle(h);
#else
    fs::last_write_time(caminho, std::chrono::file_clock::from_sys(quando));
#endif
}

class RollingFileSinkTest : public ::testing::Test {
protected:
    fs::path logs() const { return fs::path(pasta_.path().toStdString()) / "logs"; }

    std::unique_ptr<RollingFileSink> abrir() const {
        auto sink = std::make_unique<RollingFileSink>(logs());
        // Without the usual time and level prefix, a line on disk is just the text plus FIM.
        sink->set_pattern("%v");
        return sink;
    }

    static void escrever(RollingFileSink& sink, system_clock::time_point quando, std::string_view texto) {
        sink.log(spdlog::details::log_msg(quando, {}, "teste", spdlog::level::info, texto));
    }

    // The regular files lying directly in logs/.
    std::set<std::string> arquivos() const {
        std::set<std::string> nomes;
        for (const auto& e : fs::directory_iterator(logs()))
            if (e.is_regular_file()) nomes.insert(e.path().filename().string());
        return nomes;
    }

private:
    QTemporaryDir pasta_;
};

TEST_F(RollingFileSinkTest, RollsOverBySizeThenByDayWithTheCounterOfTheDay) {
    const QDate ontem = QDate::currentDate().addDays(-1);
    auto sink = abrir();
    const std::string linha(1024 - FIM.size(), 'x');  // 1 KiB with its line end
    // 11 MiB in all: 10,241 lines end up in the rolled file and the other 1,023 in the current
    // one.
    for (int i = 0; i < 11 * 1024; ++i) escrever(*sink, meioDia(ontem), linha);

    // The file reaches exactly 10 MiB, takes one more line (not yet over), and
    // rolls before the next one.
    const auto rolado1 = logs() / nomeRolado(ontem, 1);
    EXPECT_EQ(fs::file_size(rolado1), RollingFileSink::TAMANHO_MAXIMO + 1024);
    EXPECT_EQ(fs::file_size(logs() / "instalador.log"), 1023u * 1024);

    escrever(*sink, meioDia(QDate::currentDate()), "primeira de hoje");
    // The change of day rolls the remainder although it is well below the size limit, and takes
    // counter 2 because 1 is already used for that day.
    EXPECT_EQ(fs::file_size(logs() / nomeRolado(ontem, 2)), 1023u * 1024);
    EXPECT_EQ(ler(logs() / "instalador.log"), "primeira de hoje" + FIM);
    EXPECT_EQ(arquivos(), (std::set<std::string>{nomeRolado(ontem, 1), nomeRolado(ontem, 2), "instalador.log"}));
}

TEST_F(RollingFileSinkTest, AFileKeptFromAnEarlierRunBelongsToTheDayItWasLastWritten) {
    struct Caso {
        int diasAtras;
        bool jaRoladoNoDia;
        int contadorEsperado;  // 0: not rolled
    };
    // Written today, the file is continued. Written three days ago, it is rolled under that day's
    // date with counter 1, or with 2 when a file with counter 1 is already there.
    for (const Caso& caso : {Caso{0, false, 0}, Caso{3, false, 1}, Caso{3, true, 2}}) {
        SCOPED_TRACE(caso.diasAtras);
        fs::remove_all(logs());
        const QDate dia = QDate::currentDate().addDays(-caso.diasAtras);
        gravar(logs() / "instalador.log", "anterior\n");
        if (caso.jaRoladoNoDia) gravar(logs() / nomeRolado(dia, 1), "mais antigo\n");
        // Done after the writes, which would refresh the time.
        alteradoEm(logs() / "instalador.log", caso.diasAtras ? meioDia(dia) : system_clock::now());

        auto sink = abrir();
        escrever(*sink, system_clock::now(), "nova");
        if (caso.contadorEsperado == 0) {
            EXPECT_EQ(ler(logs() / "instalador.log"), "anterior\nnova" + FIM);
            EXPECT_EQ(arquivos().size(), 1u);
        } else {
            EXPECT_EQ(ler(logs() / nomeRolado(dia, caso.contadorEsperado)), "anterior\n");
            EXPECT_EQ(ler(logs() / "instalador.log"), "nova" + FIM);
        }
    }
}

TEST_F(RollingFileSinkTest, RolloverDeletesOnlyOldLogFilesDirectlyInTheFolder) {
    struct Entrada {
        const char* caminho;
        bool pasta;
        int diasAtras;
        bool fica;
    };
    // The rollover below happens one day after these ages are set, so 31 and 28 days have become
    // 32 and 29 by then. Each entry that stays differs from a deleted one in one respect: age,
    // extension, depth, or being a folder.
    const Entrada entradas[] = {
        {"antigo.log", false, 31, false},
        {"instalador-2020-01-01-1.log", false, 31, false},
        {"recente.log", false, 28, true},
        {"antigo.txt", false, 31, true},
        {"antigo.log.bak", false, 31, true},
        {"sub/antigo.log", false, 31, true},
        {"pasta.log", true, 31, true},
    };
    const auto agora = system_clock::now();
    for (const Entrada& e : entradas) {
        const fs::path caminho = logs() / e.caminho;
        if (e.pasta) fs::create_directories(caminho);
        else gravar(caminho, "x\n");
        alteradoEm(caminho, agora - e.diasAtras * DIA);
    }
    // Set after the loop, because creating the file inside the folder refreshes the folder's own
    // time.
    alteradoEm(logs() / "sub", agora - 31 * DIA);
    // Written just now, so it belongs to today and the first message is appended without a
    // rollover.
    gravar(logs() / "instalador.log", "hoje\n");

    auto sink = abrir();
    escrever(*sink, agora, "sem rollover");
    for (const Entrada& e : entradas) EXPECT_TRUE(fs::exists(logs() / e.caminho)) << e.caminho;

    const auto amanha = agora + DIA;
    escrever(*sink, amanha, "com rollover");
    for (const Entrada& e : entradas) EXPECT_EQ(fs::exists(logs() / e.caminho), e.fica) << e.caminho;
    EXPECT_EQ(ler(logs() / nomeRolado(QDate::currentDate(), 1)), "hoje\nsem rollover" + FIM);
    EXPECT_EQ(ler(logs() / "instalador.log"), "com rollover" + FIM);
}

TEST_F(RollingFileSinkTest, AFolderThatCannotBeCreatedIsAnIoError) {
    // A regular file takes the folder's name, so opening the sink must already fail, before any
    // message is logged.
    gravar(logs(), "um arquivo no lugar da pasta");
    EXPECT_THROW(abrir(), IoError);
}

}  // namespace
