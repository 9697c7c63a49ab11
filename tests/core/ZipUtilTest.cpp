/*
 * Tests the ZIP unpacker and its size estimate on archives that are mostly built on the spot with
 * libzip, plus some prepared ones from the test data folder. A test writes an archive beside an
 * empty destination, unpacks it with a progress recorder, and then checks contents, times,
 * messages and which files exist. Extraction goes entry by entry in archive order, so many tests
 * put a good entry before the bad one to show that earlier work is kept, and another after it to
 * show whether the run stopped or went on. Failures are expected as IoError, except for times that
 * can't be applied, which are only reported on standard error.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "Direitos.h"
#include "ImpressaoQt.h"
#include "PastaImutavel.h"
#include "base/Falha.h"
#include "core/ZipUtil.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// One entry for libzip's writer. A name ending in "/" is a folder.
struct Item {
    std::string nome;
    std::string dados;
    std::optional<time_t> dos;                 // DOS date and time (local)
    std::optional<std::vector<uint8_t>> ut;    // extended-timestamp field 0x5455
    std::optional<std::vector<uint8_t>> ntfs;  // NTFS field 0x000a
    zip_flags_t codificacao = ZIP_FL_ENC_UTF_8;
    zip_int32_t metodo = ZIP_CM_DEFAULT;       // deflate unless told
};

// Builds a flag byte saying that only the modification time is present, then the seconds in
// little-endian order. For example, 1,500,000,000 is 0x59682F00 and gives 01 00 2F 68 59. The cast
// to unsigned gives negative seconds such as -5 their two's complement bytes.
std::vector<uint8_t> campoUt(int32_t segundos) {
    const auto s = static_cast<uint32_t>(segundos);
    return {1, uint8_t(s), uint8_t(s >> 8), uint8_t(s >> 16), uint8_t(s >> 24)};
}

// An NTFS field whose three times are `ticks` (100 ns since 1601).
std::vector<uint8_t> campoNtfsTicks(uint64_t ticks) {
    // Four reserved bytes, then tag 1 and its length of 24 in little-endian order, which is three
    // times of eight bytes each.
    std::vector<uint8_t> c = {0, 0, 0, 0, 1, 0, 24, 0};
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 8; ++b) c.push_back(uint8_t(ticks >> (8 * b)));
    return c;
}

// One millisecond is 10,000 ticks, and the constant shifts the start from 1970 back to 1601. For
// example, 1,600,000,000,123 ms becomes 132,444,736,001,230,000 ticks.
std::vector<uint8_t> campoNtfs(int64_t ms) {
    return campoNtfsTicks(static_cast<uint64_t>(ms) * 10000 + 116444736000000000ULL);
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves this helper, not the test
// that called it.
void escreverZip(const fs::path& arquivo, const std::vector<Item>& itens) {
    int erro = 0;
    // libzip takes the name as UTF-8 text on every platform.
    const std::u8string nome = arquivo.u8string();
    const std::string utf8(nome.begin(), nome.end());
    // If an ASSERT returns early, zip_discard frees the handle without writing the archive. A null
    // handle from a failed open is not passed to it.
    std::unique_ptr<zip_t, void (*)(zip_t*)> dono(zip_open(utf8.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro), zip_discard);
    zip_t* z = dono.get();
    ASSERT_NE(z, nullptr) << erro;
    for (const Item& it : itens) {
        zip_int64_t idx;
        if (!it.nome.empty() && it.nome.back() == '/') {
            idx = zip_dir_add(z, it.nome.c_str(), it.codificacao);
        } else {
            // With the last argument 0, libzip neither copies nor frees the buffer. It reads the
            // data only in zip_close, so itens must stay alive and unchanged until then.
            zip_source_t* src = zip_source_buffer(z, it.dados.data(), it.dados.size(), 0);
            idx = zip_file_add(z, it.nome.c_str(), src, it.codificacao);
        }
        ASSERT_GE(idx, 0) << it.nome << ": " << zip_strerror(z);
        if (it.metodo != ZIP_CM_DEFAULT) ASSERT_EQ(zip_set_file_compression(z, idx, it.metodo, 0), 0);
        if (it.dos) ASSERT_EQ(zip_file_set_mtime(z, idx, *it.dos, 0), 0);
        // Sets whichever extra fields the item has, in both the central directory and the local
        // header, so a reader finds the same field in either place.
        for (const auto& [id, campo] : {std::pair{zip_uint16_t{0x5455}, &it.ut}, std::pair{zip_uint16_t{0x000a}, &it.ntfs}})
            if (*campo)
                ASSERT_EQ(zip_file_extra_field_set(z, idx, id, ZIP_EXTRA_FIELD_NEW, (*campo)->data(),
                                                   zip_uint16_t((*campo)->size()), ZIP_FL_CENTRAL | ZIP_FL_LOCAL), 0);
    }
    // This is where the archive is really written. On success zip_close also frees the handle, so
    // dono must let go of it afterwards or it would be freed twice. On failure the handle stays
    // open and dono discards it.
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
    dono.release();
}

// A missing file also reads as an empty string, so an empty entry needs a separate check that its
// file exists.
std::string ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void gravar(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// To the millisecond on every platform (the C library on Windows reads whole seconds).
int64_t mtimeMs(const fs::path& p) {
    return QFileInfo(QString::fromStdU16String(p.u16string())).lastModified().toMSecsSinceEpoch();
}

// Keeps each report in order, so tests can check the size of the steps as well as their sum.
struct Gravador : ZipUtil::Progress {
    std::vector<std::pair<int64_t, QString>> chamadas;
    void add(int64_t bytes, const QString& text) override { chamadas.emplace_back(bytes, text); }
};

// The fixed seed gives the same letters on each run. They hardly repeat, so deflate can't shrink
// them to a few bytes and large entries stay large in the archive too.
std::string aleatorio(size_t n) {
    std::mt19937 g(42);
    std::string s(n, '\0');
    for (char& c : s) c = char('a' + g() % 26);
    return s;
}

#ifdef _WIN32
// The regular files among these and under these folders that something still
// holds open: Windows refuses an unshared open of a file that has an open
// handle. (The process's handle count moves with the runtime's own threads.)
std::vector<std::string> arquivosPresos(const std::vector<fs::path>& caminhos) {
    std::vector<fs::path> arquivos;
    for (const fs::path& c : caminhos) {
        if (fs::is_regular_file(c)) arquivos.push_back(c);
        if (fs::is_directory(c))
            for (const auto& e : fs::recursive_directory_iterator(c))
                if (e.is_regular_file()) arquivos.push_back(e.path());
    }
    std::vector<std::string> presos;
    for (const fs::path& a : arquivos) {
        // Share mode 0 asks for exclusive access, which fails while any other handle is open. Only
        // a sharing violation counts, and other errors are ignored.
        const HANDLE h = CreateFileW(a.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        else if (GetLastError() == ERROR_SHARING_VIOLATION) presos.push_back(QString::fromStdWString(a.wstring()).toStdString());
    }
    return presos;
}
#else
// Listing the folder opens a descriptor of its own, which is counted too. That doesn't matter as
// long as two results of this function are compared with each other.
size_t descritoresAbertos() {
    return size_t(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}
#endif

// A scratch folder with the archive beside a destination "dest", so anything
// written outside the destination shows up as a stray sibling.
class ZipUtilTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Each path is built from the member before it, so the order of these declarations matters.
    fs::path raiz = fs::path(tmp.path().toStdString());
    fs::path zip = raiz / "pacote.zip";
    fs::path dest = raiz / "dest";

    void SetUp() override { fs::create_directory(dest); }

    std::vector<std::string> irmaosDoDestino() const {
        std::vector<std::string> nomes;
        for (const auto& e : fs::directory_iterator(raiz)) nomes.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted before they are compared.
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }
};

}  // namespace

TEST_F(ZipUtilTest, UnpacksTreeInChunksOverwritingAndKeepingUnrelatedFiles) {
    // Larger than four chunks of 64 KiB, so the unpacker has to loop. Its first 70,000 bytes, used
    // for the stored entry, take two.
    const std::string grande = aleatorio(300'000);
    escreverZip(zip, {
        {"d/x/a.txt", "alfa"},  // its folders come later or never
        {"d/"},
        {"d/x/"},
        {"a/../b.txt", "beta"},
        {"sub/../"},  // normalises to the destination itself
        {"vazio.txt", ""},
        {"grande.bin", grande},
        {"existente.txt", "novo"},
        {"m\xc3\xbasica.txt", "flag"},
        {"guardado.bin", grande.substr(0, 70'000), {}, {}, {}, ZIP_FL_ENC_UTF_8, ZIP_CM_STORE},
        {"bzip2.txt", grande.substr(0, 1000), {}, {}, {}, ZIP_FL_ENC_UTF_8, ZIP_CM_BZIP2},  // through libzip's own decoder
    });
    // Longer than the new content "novo", so leftovers would show if the old file weren't
    // truncated.
    gravar(dest / "existente.txt", "conteudo antigo e bem mais longo");
    gravar(dest / "outro.txt", "fica");
    fs::create_directory(dest / "d");

    Gravador g;
    ZipUtil::extractWithProgress(zip, dest, g);

    const std::vector<std::pair<fs::path, std::string>> esperados = {
        {"d/x/a.txt", "alfa"}, {"b.txt", "beta"},         {"vazio.txt", ""},    {"grande.bin", grande},
        {"existente.txt", "novo"}, {"outro.txt", "fica"}, {u8"música.txt", "flag"},
        {"guardado.bin", grande.substr(0, 70'000)}, {"bzip2.txt", grande.substr(0, 1000)},
    };
    for (const auto& [rel, conteudo] : esperados) EXPECT_EQ(ler(dest / rel), conteudo) << rel;
    // The names were normalised before anything was created, so the folders that ".." cancels out
    // never appear.
    EXPECT_FALSE(fs::exists(dest / "a"));
    EXPECT_FALSE(fs::exists(dest / "sub"));

    // One call per chunk of at most 64 KiB, none for the empty file, all with the same text.
    int64_t soma = 0;
    for (const auto& [bytes, texto] : g.chamadas) {
        EXPECT_GE(bytes, 1);
        EXPECT_LE(bytes, 65536);
        EXPECT_EQ(texto, "Extraindo arquivos...");
        soma += bytes;
    }
    // The four-byte texts are "alfa", "beta", "novo" and "flag". With the three larger entries the
    // sum is 371,016 bytes.
    EXPECT_EQ(soma, 4 + 4 + 300'000 + 4 + 4 + 70'000 + 1000);
    EXPECT_GE(g.chamadas.size(), 1 + 1 + 5 + 1 + 1 + 2 + 1u);  // 300,000 bytes take five chunks at least

    // An empty entry is created and reports nothing.
    escreverZip(zip, {{"so-vazio.txt", ""}});
    Gravador vazio;
    ZipUtil::extractWithProgress(zip, dest, vazio);
    EXPECT_TRUE(fs::exists(dest / "so-vazio.txt"));
    EXPECT_EQ(fs::file_size(dest / "so-vazio.txt"), 0u);
    EXPECT_TRUE(vazio.chamadas.empty());

    // A UTF-8 name is read as UTF-8 also when the entry's flag says otherwise.
    ZipUtil::extractWithProgress(fs::path(NORTAVO_TEST_DATA) / "nome-utf8-sem-flag.zip", dest, g);
    EXPECT_EQ(ler(dest / u8"ação/çé.txt"), "utf8");
}

TEST_F(ZipUtilTest, RefusesEveryNameOutsideTheDestinationBeforeCreatingIt) {
    // Both kinds of slash separate parts on every platform. A name is refused even if it would
    // come back into the destination, as "../dest/evil.txt" does. Absolute, share and drive names
    // are refused too, and so are parts made only of dots and spaces beyond "..", since Windows
    // trims trailing dots and spaces.
    const std::vector<std::string> nomes = {
        "../evil.txt",     "../../evil.txt", "a/../../evil.txt", "..\\evil.txt",  "a\\..\\..\\evil.txt",
        "../dest/evil.txt", "../",           "/abs.txt",         "\\abs.txt",     "//servidor/share/evil.txt",
        "C:/evil.txt",     "C:\\evil.txt",   "c:evil.txt",       "x/.../evil.txt", "x/.. /evil.txt",
    };
    for (const std::string& nome : nomes) {
        SCOPED_TRACE(nome);
        // Starts each name with an empty destination, so the count of one entry below is exact.
        fs::remove_all(dest);
        fs::create_directory(dest);
        escreverZip(zip, {{"antes.txt", "a"}, {nome, "mal"}, {"depois.txt", "d"}});
        Gravador g;
        try {
            ZipUtil::extractWithProgress(zip, dest, g);
            ADD_FAILURE() << "aceitou";
        } catch (const nortavo::IoError& e) {
            // The message quotes the name as it stands in the archive, with its slashes unchanged.
            EXPECT_EQ(std::string(e.what()), "Zip traversal: " + nome);
        }
        EXPECT_TRUE(fs::exists(dest / "antes.txt"));
        EXPECT_FALSE(fs::exists(dest / "depois.txt"));
        // Nothing was written beside the destination. The next check shows that no partial folder,
        // such as "a" from "a/../../evil.txt", was left inside it.
        EXPECT_EQ(irmaosDoDestino(), (std::vector<std::string>{"dest", "pacote.zip"}));
        EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1);
        // The single report belongs to "antes.txt", so the refused entry sent none.
        EXPECT_EQ(g.chamadas.size(), 1u);
    }
}

TEST_F(ZipUtilTest, AppliesEntryTimesAndLeavesNonPositiveOnesAlone) {
    const time_t dos = 1'000'000'000;          // 2001-09-09, an even second as DOS times need
    const int32_t ut = 1'500'000'000;          // 2017-07-14
    const int64_t ntfs = 1'600'000'000'123;    // 2020-09-13, with milliseconds
    // Every entry has the DOS time, so the others show that an extra field takes precedence over
    // it. A zero or negative time in the field leaves the file alone, without falling back to the
    // DOS time.
    escreverZip(zip, {
        {"dos.txt", "1", dos},
        {"ut.txt", "2", dos, campoUt(ut)},
        {"ntfs.txt", "3", dos, {}, campoNtfs(ntfs)},
        {"pasta/", "", dos, campoUt(ut)},
        {"zero.txt", "4", dos, campoUt(0)},
        {"negativo.txt", "5", dos, campoUt(-5)},
    });
    // The margin of five seconds allows for file times coarser than the system clock.
    const int64_t antes = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() - 5000;
    Gravador g;
    ZipUtil::extractWithProgress(zip, dest, g);

    EXPECT_EQ(mtimeMs(dest / "dos.txt"), int64_t{dos} * 1000);
    EXPECT_EQ(mtimeMs(dest / "ut.txt"), int64_t{ut} * 1000);
    EXPECT_EQ(mtimeMs(dest / "ntfs.txt"), ntfs);
    EXPECT_EQ(mtimeMs(dest / "pasta"), int64_t{ut} * 1000);
    for (const char* deixado : {"zero.txt", "negativo.txt"}) EXPECT_GE(mtimeMs(dest / deixado), antes) << deixado;
}

TEST_F(ZipUtilTest, TimeThatCannotBeSetIsReportedOnStandardErrorOnly) {
    const fs::path travada = dest / "travada";
    fs::create_directory(travada);
    std::optional<PastaImutavel> trava(std::in_place, travada);
    // Making the folder immutable may need rights the test doesn't have, and then there is nothing
    // to check.
    if (!trava->ativa()) PULAR_SEM_DIREITO(trava->falta());
    // The folder already exists, so unpacking its entry comes down to setting the time, which the
    // lock prevents. The second entry shows that the run goes on.
    escreverZip(zip, {{"travada/", "", 1'000'000'000}, {"depois.txt", "d"}});
    Gravador g;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(ZipUtil::extractWithProgress(zip, dest, g));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Released before the checks, so the folder is no longer locked when the temporary directory
    // is removed.
    trava.reset();
    // The whole of standard error is compared, so a second report would fail the test as well.
    EXPECT_EQ(err, "[ZipUtil] Falha ao aplicar timestamp à pasta " + travada.string() + ": Operation not permitted\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(ler(dest / "depois.txt"), "d");
}

TEST_F(ZipUtilTest, TimeBeyondTheFileClockIsReportedAsNotSetAndTheExtractionGoesOn) {
    // The last millisecond the file clock holds, as epoch milliseconds.
    const int64_t ultimo =
        file_clock::to_sys(floor<milliseconds>(fs::file_time_type::max())).time_since_epoch().count();
    const int64_t ano2200 = 7'258'118'400'000;  // 2200-01-01, well inside every file clock
    // The first entry is late but still fits. The next goes one millisecond past the limit, and
    // 2^63 is the first tick count too large for a signed 64-bit number. The last has an ordinary
    // time and must still get it after all the failures.
    escreverZip(zip, {
        {"2200.txt", "a", {}, {}, campoNtfs(ano2200)},
        {"depois-do-fim.txt", "b", {}, {}, campoNtfs(ultimo + 1)},
        {"ticks-2-63.txt", "c", {}, {}, campoNtfsTicks(uint64_t{1} << 63)},
        {"pasta-2-63/", "", {}, {}, campoNtfsTicks(uint64_t{1} << 63)},
        {"ticks-maximo.txt", "d", {}, {}, campoNtfsTicks(~uint64_t{0})},
        {"ultimo.txt", "e", 1'000'000'000},
    });
    const int64_t antes = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() - 5000;
    Gravador g;
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(ZipUtil::extractWithProgress(zip, dest, g));
    const std::string err = testing::internal::GetCapturedStderr();

    // The wording of this error depends on the platform, so it is taken from the library instead
    // of being written out.
    const std::string causa = std::make_error_code(std::errc::value_too_large).message();
    const auto nativo = [](fs::path p) { return p.make_preferred().string(); };  // as the unpacker prints it
    std::string esperado;
    // Reports come in archive order. The folder lies between the second and third failing files
    // and has its own wording, so the last file is added separately.
    for (const char* f : {"depois-do-fim.txt", "ticks-2-63.txt"})
        esperado += "[ZipUtil] Falha ao aplicar timestamp ao arquivo " + nativo(dest / f) + ": " + causa + "\n";
    esperado += "[ZipUtil] Falha ao aplicar timestamp à pasta " + nativo(dest / "pasta-2-63") + ": " + causa + "\n";
    esperado += "[ZipUtil] Falha ao aplicar timestamp ao arquivo " + nativo(dest / "ticks-maximo.txt") + ": " + causa + "\n";
    EXPECT_EQ(err, esperado);

    EXPECT_EQ(mtimeMs(dest / "2200.txt"), ano2200);
    for (const char* f : {"depois-do-fim.txt", "ticks-2-63.txt", "pasta-2-63", "ticks-maximo.txt"})
        EXPECT_GE(mtimeMs(dest / f), antes) << f;  // kept the time of its creation
    // The content was written in full although the time was not applied.
    EXPECT_EQ(ler(dest / "ticks-maximo.txt"), "d");
    EXPECT_EQ(mtimeMs(dest / "ultimo.txt"), int64_t{1'000'000'000} * 1000);
}

TEST_F(ZipUtilTest, StopsOnBadInputKeepingWhatCameBefore) {
    const fs::path dados = NORTAVO_TEST_DATA;
    // The name labels the case in a failure. The function runs after the destination is emptied,
    // so it may also plant files there. The last list gives names that must exist afterwards.
    struct Caso {
        const char* nome;
        std::function<fs::path()> preparar;  // gives the archive to unpack
        std::string mensagem;                // exact, or a part of it when parcial
        bool parcial;
        std::vector<std::string> ficam;
    };
    const std::vector<Caso> casos = {
        {"tamanho menor que o real", [&] { return dados / "tamanho-menor.zip"; },
         "Extração corrompida para 'dados.txt': esperado=900 bytes, escrito=1000 bytes", false,
         {"antes.txt", "dados.txt"}},
        {"tamanho maior que o real", [&] { return dados / "tamanho-maior.zip"; },
         "Extração corrompida para 'dados.txt': esperado=1500 bytes, escrito=1000 bytes", false,
         {"antes.txt", "dados.txt"}},
        // libzip itself refuses the whole archive when a flagged name is not UTF-8, before any entry.
        {"nome nao UTF-8 com a flag", [&] { return dados / "nome-invalido.zip"; }, "nome-invalido.zip", true, {}},
        {"nome nao UTF-8 sem a flag",
         [&] {
             // Without the UTF-8 flag the archive opens normally, and the bad name is refused only
             // when its entry is reached, so the first file is already there.
             escreverZip(zip, {{"antes.txt", "a"}, {"ruim\xff.txt", "x", {}, {}, {}, ZIP_FL_ENC_CP437}});
             return zip;
         },
         "UTF-8", true, {"antes.txt"}},
        {"barra em UTF-8 alongado",  // an overlong "/" must not become a separator
         [&] {
             // The literal is split because "\xaf" followed directly by "e" would be read as one
             // longer hex escape.
             escreverZip(zip, {{"antes.txt", "a"}, {"..\xc0\xaf" "evil.txt", "x", {}, {}, {}, ZIP_FL_ENC_GUESS}});
             return zip;
         },
         "UTF-8", true, {"antes.txt"}},
        {"pasta bloqueada por arquivo",
         [&] {
             escreverZip(zip, {{"antes.txt", "a"}, {"bloqueio/x.txt", "x"}});
             // A file already has the name that the entry needs for its folder. It must survive,
             // so it is listed among the names that stay.
             gravar(dest / "bloqueio", "sou um arquivo");
             return zip;
         },
         "bloqueio", true, {"antes.txt", "bloqueio"}},
        {"dados corrompidos",
         [&] {
             // Stored without compression, so the run of "z" appears unchanged in the archive and
             // can be searched for.
             escreverZip(zip, {{"antes.txt", "a"}, {"corrompido.txt", std::string(1000, 'z'), {}, {}, {}, ZIP_FL_ENC_UTF_8, ZIP_CM_STORE}});
             std::string bytes = ler(zip);
             // Turns one "z" into "Z". The length stays 1,000, so only the checksum can reveal the
             // change.
             bytes[bytes.find(std::string(100, 'z'))] ^= 0x20;  // the CRC no longer matches
             gravar(zip, bytes);
             return zip;
         },
         "corrompido.txt", true, {"antes.txt"}},
        {"CRC errado num deflate", [&] { return dados / "crc-deflate.zip"; },
         (dados / "crc-deflate.zip").string() + " [dados.txt]: dados corrompidos (CRC-32 não confere)", false,
         {"antes.txt", "dados.txt"}},
        {"CRC errado num bzip2", [&] { return dados / "crc-bzip2.zip"; },  // checked by libzip's own layer
         (dados / "crc-bzip2.zip").string() + " [dados.txt]: dados corrompidos (CRC-32 não confere)", false,
         {"antes.txt", "dados.txt"}},
        {"deflate com bloco invalido", [&] { return dados / "deflate-invalido.zip"; },
         (dados / "deflate-invalido.zip").string() + " [quebrado.txt]: dados comprimidos inválidos (bloco inválido)",
         false, {"antes.txt"}},
        {"deflate cortado", [&] { return dados / "deflate-cortado.zip"; },
         (dados / "deflate-cortado.zip").string() + " [quebrado.txt]: dados comprimidos terminam antes do fim", false,
         {"antes.txt"}},
        {"arquivo truncado",
         [&] {
             escreverZip(zip, {{"antes.txt", "a"}, {"b.txt", aleatorio(5000)}});
             // The central directory is at the end of a ZIP, so the half that is left can't even
             // be opened and no entry is unpacked.
             fs::resize_file(zip, fs::file_size(zip) / 2);
             return zip;
         },
         "pacote.zip", true, {}},
        {"arquivo ausente", [&] { return raiz / "nao-existe.zip"; }, "nao-existe.zip", true, {}},
        {"nao e ZIP",
         [&] {
             gravar(zip, "isto nao e um zip");
             return zip;
         },
         "pacote.zip", true, {}},
        {"uma pasta", [&] { return raiz; }, raiz.string(), true, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        fs::remove_all(dest);
        fs::create_directory(dest);
        // Comes after the cleanup, which would delete what a case plants in the destination, and
        // before the descriptors are counted.
        const fs::path arquivo = c.preparar();
#ifndef _WIN32
        const size_t descritores = descritoresAbertos();
#endif
        Gravador g;
        try {
            ZipUtil::extractWithProgress(arquivo, dest, g);
            ADD_FAILURE() << "aceitou";
        } catch (const nortavo::IoError& e) {
            // Only part of the text is compared where the case asks for it, for instance where the
            // rest comes from the system or from libzip.
            if (c.parcial) EXPECT_NE(std::string(e.what()).find(c.mensagem), std::string::npos) << e.what();
            else EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
#ifdef _WIN32
        // Checked after the exception has been handled, so the unpacker must have closed its files
        // while unwinding.
        EXPECT_EQ(arquivosPresos({arquivo, raiz}), std::vector<std::string>{}) << "the archive or a target was left open";
#else
        EXPECT_EQ(descritoresAbertos(), descritores) << "the archive or a target was left open";
#endif
        for (const std::string& f : c.ficam) EXPECT_TRUE(fs::exists(dest / f)) << f;
        // A file whose size check failed stays as written.
        if (fs::exists(dest / "dados.txt")) EXPECT_EQ(fs::file_size(dest / "dados.txt"), 1000u);
    }
}

TEST_F(ZipUtilTest, EstimatesTheRecordedSizeOfFileEntries) {
    const fs::path dados = NORTAVO_TEST_DATA;
    escreverZip(raiz / "pastas.zip", {{"a/"}, {"a/b/"}, {"c/"}});
    escreverZip(raiz / "misto.zip", {{"a/"}, {"a/um.txt", "123"}, {"dois.txt", "45678"}, {"vazio.txt", ""}});
    // Folders add nothing, so an archive made only of them gives zero. The mixed one gives 3 + 5 +
    // 0 = 8.
    EXPECT_EQ(ZipUtil::estimateUncompressed(raiz / "pastas.zip"), 0);
    EXPECT_EQ(ZipUtil::estimateUncompressed(raiz / "misto.zip"), 8);
    EXPECT_EQ(ZipUtil::estimateUncompressed(dados / "tamanho-maior.zip"), 6 + 1500);  // recorded, not real
    // A missing archive throws, so it can't be mistaken for one whose size is zero.
    EXPECT_THROW(ZipUtil::estimateUncompressed(raiz / "nao-existe.zip"), nortavo::IoError);
}
