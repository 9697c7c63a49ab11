/*
 * Pins down how ErpProp reads, escapes, merges and writes nortavo.properties, working on real
 * files in temporary folders. A typical case writes raw bytes, builds an ErpProp over the folder
 * with a fixed clock, calls set or saveOrdered, then compares the table in memory and the bytes on
 * disk. The fixed clock turns the date header into a constant, so whole files can be compared.
 * Other tests change the file behind a live object, read it from a second thread during saves,
 * hand it to a Java program and lock its folder, to check merging, replacement, format agreement
 * and failures.
 */
#include <atomic>
#include <optional>
#include <thread>
#include <type_traits>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/Plataforma.h"

#include "CapturaLog.h"
#include "Direitos.h"
#include "ImpressaoQt.h"
#include "PastaImutavel.h"
#include "util/ErpProp.h"

namespace fs = std::filesystem;
using nortavo::IoError;
using Tabela = ErpProp::Tabela;

// set logs an I/O failure and carries on, yet lets a format failure through to its caller. With a
// common base, a handler for IoError would match both and a damaged file could be taken for a disk
// error.
static_assert(!std::is_base_of_v<IoError, ErpProp::FormatoInvalido>, "a format failure must not be absorbed as I/O");

namespace {

const char* LOGGER = "nortavo.instalador.util.ErpProp";

// In the named zone; a system without it (Wine's zone list is short) gets a
// fixed zone of the same offset, which the date line writes alike.
QDateTime quando(int ano, int mes, int dia, const char* zona, int segundosUtcSemAZona = 0) {
    const QTimeZone z(zona);
    // The fallback applies only with a nonzero offset: Kathmandu passes 5 * 3600 + 45 * 60 = 20700
    // seconds, which is +05:45. With the default of 0 the named zone is used even if the system
    // lacks it.
    return QDateTime(QDate(ano, mes, dia), QTime(20, 44, 53),
                     z.isValid() || segundosUtcSemAZona == 0 ? z : QTimeZone(segundosUtcSemAZona));
}
// The instant is captured by value, so the clock can outlive the argument. The default is the
// instant that CABECALHO spells out; change one and the other has to follow.
ErpProp::Relogio fixo(QDateTime dt = quando(2026, 12, 16, "Europe/Berlin")) {
    return [dt] { return dt; };
}
// Header of a file that a save has written, ended by a bare LF. The file made at creation looks
// different: a title line, a longer date and CR LF.
const std::string CABECALHO = "#16/12/2026 20:44:53\n";

// The ASSERT macros leave this helper only, so after a failed write the calling test is marked as
// failed but still runs on. Without QIODevice::Text the CR and LF bytes of the cases reach the
// disk unchanged on Windows too.
void gravarArquivo(const fs::path& p, const QByteArray& bytes) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}
// As std::string so that a failed comparison prints the text.
std::string lerArquivo(const fs::path& p) {
    QFile f(p);
    // A failed open of whatever cause gives the marker text, so tests can compare before and after
    // without asking first whether the file exists.
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<ausente>";
}

// A read by another program while the file is being replaced; nothing when the
// system refused the open for sharing. On Windows the move holds the moved file
// open with delete access until it returns, and an open that does not share
// deletion is refused meanwhile (ERROR_SHARING_VIOLATION): the reader got no
// content at all, neither old nor new, and may try again. A missing file still
// reads as "<ausente>".
std::optional<std::string> lerSeLiberado(const fs::path& p) {
#ifdef _WIN32
    const HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    // Errors other than a sharing violation come back as text instead of nullopt, so the reader
    // test counts them as an incomplete file and fails.
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? std::nullopt : std::optional<std::string>("<ausente>");
    std::string s;
    char bloco[16 * 1024];
    // ReadFile reports the end of the file as a success with zero bytes, so the loop tests both
    // results. The 64 KiB values of the reader test arrive in several blocks.
    DWORD lidos = 0;
    while (ReadFile(h, bloco, sizeof bloco, &lidos, nullptr) && lidos > 0) s.append(bloco, lidos);
    CloseHandle(h);
    return s;
#else
    return lerArquivo(p);
#endif
}

std::string mostrar(const Tabela& t) {
    // Sorting gives the failure text a fixed order from run to run, and the brackets make blanks
    // at either end of a key or value visible.
    QStringList chaves = t.keys();
    chaves.sort();
    std::string s;
    for (const auto& k : chaves) s += "[" + k.toStdString() + "]=[" + t.value(k).toStdString() + "] ";
    return s;
}

// googletest builds a new fixture object for each test, so no file carries over from one to the
// next. The properties file does not exist at first: a test either writes it or lets the ErpProp
// constructor create it.
class ErpPropArquivo : public ::testing::Test {
protected:
    fs::path dir() const { return fs::path(tmp_.path().toStdString()); }
    fs::path arquivo() const { return dir() / "nortavo.properties"; }
    QTemporaryDir tmp_;
};

}  // namespace

// ErpProp loads the file in its constructor, so building one is the whole action under test.
// Loading an existing file, even an empty one, must leave its bytes alone; the creation layout is
// for a missing file.
TEST_F(ErpPropArquivo, ReadingRules) {
    struct Caso {
        const char* nome;
        QByteArray bytes;
        Tabela esperado;
    };
    // Blanks around the first separator are skipped, form feed included, while those after the
    // value stay. One separator is consumed, so "a==b" gives the value "=b". Backslashes at a line
    // end count in pairs: an odd number joins the next line without its leading blanks, an even
    // number is escaped backslashes and the line ends there. An unknown escape such as \q just
    // loses its backslash. Raw bytes are ISO-8859-1, so 0xE3 becomes U+00E3.
    const std::vector<Caso> casos = {
        {"equals", "a=b\n", {{"a", "b"}}},
        {"colon", "a:b", {{"a", "b"}}},
        {"white space only", "a b", {{"a", "b"}}},
        {"spaced equals, trailing blanks kept", "a \t = \f b  ", {{"a", "b  "}}},
        {"three line ends", "  a=b\r\nc=d\re=f\n", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
        {"comments and blank lines", "# c=1\n! d=2\n\n   \n  #x\na=1", {{"a", "1"}}},
        {"continuation", "a=line1\\\n    line2\n", {{"a", "line1line2"}}},
        {"continuation over CR LF", "a=x\\\r\n  y\r\nb=2", {{"a", "xy"}, {"b", "2"}}},
        {"continuation over CR", "a=x\\\ry", {{"a", "xy"}}},
        {"even backslashes do not continue", "a=b\\\\\nc=d", {{"a", "b\\"}, {"c", "d"}}},
        {"comment never continues", "#c\\\na=1", {{"a", "1"}}},
        {"continuation into an empty line", "a=x\\\n\nb=1", {{"a", "x"}, {"b", "1"}}},
        {"backslash at end of file", "a=b\\", {{"a", "b"}}},
        {"key alone", "key", {{"key", ""}}},
        {"key and blanks", "key   \n", {{"key", ""}}},
        {"separator in value", "a=b=c", {{"a", "b=c"}}},
        {"only one separator skipped", "a==b\nc:=d\ne =:f", {{"a", "=b"}, {"c", "=d"}, {"e", ":f"}}},
        {"escaped separators in key", "a\\=b\\:c\\ d=v", {{"a=b:c d", "v"}}},
        {"escapes", "k=\\t\\n\\f\\r\\u00e3\\u00E3\\q\\\\", {{"k", QString::fromUtf8("\t\n\f\rããq\\")}}},
        {"unicode escapes in key, surrogates", "\\u0041\\u0062=\\uD83D\\uDE00", {{"Ab", QString::fromUtf8("😀")}}},
        {"ISO-8859-1 bytes", "k=\xE3\xFF", {{"k", QString(QChar(0xE3)) + QChar(0xFF)}}},
        {"last duplicate wins", "a=1\na=2", {{"a", "2"}}},
        {"escaped leading spaces", "\\ a=\\ b", {{" a", " b"}}},
        {"empty key", "=v", {{"", "v"}}},
        {"empty file", "", {}},
    };
    for (const auto& c : casos) {
        gravarArquivo(arquivo(), c.bytes);
        ErpProp p(dir(), fixo());
        EXPECT_EQ(p.props(), c.esperado) << c.nome << ": " << mostrar(p.props());
        EXPECT_EQ(lerArquivo(arquivo()), c.bytes.toStdString()) << c.nome << ": reading must not rewrite";
    }
}

TEST_F(ErpPropArquivo, MalformedUnicodeEscapeIsRaisedBeforeAnyWrite) {
    // Four ways of lacking four hex digits: cut short by the end of the file, a wrong digit in a
    // value, wrong digits in a key, and no digits after a good first line. The last shows that one
    // bad line rejects the whole file.
    const std::vector<QByteArray> ruins = {"k=\\u12", "k=\\u12G4\n", "\\uZZZZ=v", "a=1\nk=x\\u"};
    for (const auto& bytes : ruins) {
        gravarArquivo(arquivo(), bytes);
        EXPECT_THROW(ErpProp(dir(), fixo()), ErpProp::FormatoInvalido) << bytes.toStdString();
        EXPECT_EQ(lerArquivo(arquivo()), bytes.toStdString());
    }

    // Damaged after construction: both saves refuse and leave the file alone.
    fs::remove(arquivo());
    // The file is gone, so this constructor creates a valid one and p starts with a good table.
    ErpProp p(dir(), fixo());
    gravarArquivo(arquivo(), "host.name=x\nk=\\u00G0\n");
    // A save reads the file again to merge it, which is where the bad escape comes to light. It
    // has to happen before the file is replaced, or the damaged text would be lost.
    EXPECT_THROW(p.set("host.port", "1"), ErpProp::FormatoInvalido);
    EXPECT_THROW(p.saveOrdered(ErpProp::ORDEM_PADRAO), ErpProp::FormatoInvalido);
    EXPECT_EQ(lerArquivo(arquivo()), "host.name=x\nk=\\u00G0\n");
    EXPECT_FALSE(fs::exists(arquivo().string() + ".tmp"));
}

TEST(ErpPropEscape, EachUnit) {
    struct Caso {
        QString texto;
        QByteArray comoChave, comoValor;
    };
    const std::vector<Caso> casos = {
        {"\t", "\\t", "\\t"},
        {"\n", "\\n", "\\n"},
        {"\f", "\\f", "\\f"},
        {"\r", "\\r", "\\r"},
        {" ", "\\ ", "\\ "},
        {"a b c", "a\\ b\\ c", "a b c"},
        {"  a ", "\\ \\ a\\ ", "\\  a "},
        {"!#:=", "\\!\\#\\:\\=", "\\!\\#\\:\\="},
        {"ab==", "ab\\=\\=", "ab\\=\\="},
        {"C:\\Nortavo", "C\\:\\\\Nortavo", "C\\:\\\\Nortavo"},
        {QString(QChar(0x01)), "\\u0001", "\\u0001"},
        {QString(QChar(0x1F)), "\\u001F", "\\u001F"},
        {QString(QChar(0x7F)), "\\u007F", "\\u007F"},
        {QString::fromUtf8("ã"), "\\u00E3", "\\u00E3"},
        {QString(QChar(0xFF)) + QChar(0x20AC) + QChar(0xFFFF), "\\u00FF\\u20AC\\uFFFF", "\\u00FF\\u20AC\\uFFFF"},
        {QString::fromUtf8("😀"), "\\uD83D\\uDE00", "\\uD83D\\uDE00"},
        {"az~\"$%&'()*+,-./;<>?@[]^_`{|}", "az~\"$%&'()*+,-./;<>?@[]^_`{|}", "az~\"$%&'()*+,-./;<>?@[]^_`{|}"},
        {QString(), "", ""},
    };
    for (const auto& c : casos) {
        // A null QByteArray compares equal to an empty one, so the case with no text holds even if
        // nothing is appended.
        QByteArray chave, valor;
        ErpProp::writeEscaped(chave, c.texto, true);
        ErpProp::writeEscaped(valor, c.texto, false);
        EXPECT_EQ(chave, c.comoChave) << c.texto.toStdString();
        EXPECT_EQ(valor, c.comoValor) << c.texto.toStdString();
    }
}

// Covers the file that the constructor writes when none exists: title, date and
// nortavo.updated=false, with CR LF throughout. Days and hours are padded to two digits, as in
// "Mar 05 04:07:09".
TEST(ErpPropCriacao, PlatformDateLineByteForByte) {
    struct Caso {
        QDateTime quando;
        QByteArray data;
    };
    // Windows names its zones in long words ("W. Europe Standard Time"), which
    // are written as the offset.
    const bool windows = nortavo::plataforma::isWindows();
    // Berlin appears in winter and in summer because the zone text must follow the date itself,
    // not the zone's standard offset: +01:00 in December, +02:00 in July.
    const std::vector<Caso> casos = {
        {quando(2026, 12, 16, "Europe/Berlin"), windows ? "Wed Dec 16 20:44:53 GMT+01:00 2026" : "Wed Dec 16 20:44:53 CET 2026"},
        {quando(2026, 7, 5, "Europe/Berlin"), windows ? "Sun Jul 05 20:44:53 GMT+02:00 2026" : "Sun Jul 05 20:44:53 CEST 2026"},
        {QDateTime(QDate(2024, 3, 5), QTime(4, 7, 9), QTimeZone::utc()), "Tue Mar 05 04:07:09 UTC 2024"},
        // Numeric tzdata abbreviations are written the way the platform writes a zone without a name.
        {quando(2026, 12, 16, "America/Sao_Paulo"), "Wed Dec 16 20:44:53 GMT-03:00 2026"},
        {quando(2026, 1, 1, "Asia/Kathmandu", 5 * 3600 + 45 * 60), "Thu Jan 01 20:44:53 GMT+05:45 2026"},
    };
    for (const auto& c : casos) {
        QTemporaryDir tmp;
        const fs::path dir = tmp.path().toStdString();
        ErpProp p(dir / "sub" / ".." / "Nortavo", fixo(c.quando));  // missing folders are created
        // Path equality compares the elements without asking the disk, so this holds only if
        // "sub/.." has been resolved in the stored path.
        EXPECT_EQ(p.file(), dir / "Nortavo" / "nortavo.properties");
        EXPECT_EQ(lerArquivo(p.file()), "#Nortavo Instalador\r\n#" + c.data.toStdString() + "\r\nnortavo.updated=false\r\n");
        EXPECT_EQ(p.props(), (Tabela{{"nortavo.updated", "false"}}));
    }
}

TEST_F(ErpPropArquivo, FirstSetTurnsCreationIntoOrderedLayout) {
    // A leftover temporary file under the name a save uses must neither block the save nor survive
    // it.
    gravarArquivo(fs::path(arquivo()).concat(".tmp"), "resto de uma tentativa anterior");
    ErpProp p(dir(), fixo());
    // set saves at once. The title line and CR LF of the created file disappear, and host.name
    // goes ahead of nortavo.updated because the default order ranks it first.
    p.set("host.name", "127.0.0.1");
    EXPECT_EQ(lerArquivo(arquivo()), CABECALHO + "host.name=127.0.0.1\nnortavo.updated=false\n");
    EXPECT_FALSE(fs::exists(fs::path(arquivo()).concat(".tmp")));
}

TEST_F(ErpPropArquivo, SortOrderAndEmptyLine) {
    struct Caso {
        const char* nome;
        QByteArray antes;
        QStringList ordem;
        QByteArray depois;  // without the header
    };
    const QStringList padrao = ErpProp::ORDEM_PADRAO;
    // Keys from the order list come first, in list order; the rest follow sorted without regard to
    // case, with the upper-case form ahead on a tie, hence Alpha, alpha, Beta, Host, host. The
    // empty line appears only when both blocks have keys. In the list b, a, b the key b keeps its
    // first position and stays ahead of a.
    const std::vector<Caso> casos = {
        {"only ordered keys", "host.port=1\nhost.name=h\n", padrao, "host.name=h\nhost.port=1\n"},
        {"only other keys", "zeta=1\nalpha=2\nAlpha=3\nhost=4\nHost=5\nBeta=6\nhostX=7\n", padrao,
         "Alpha=3\nalpha=2\nBeta=6\nHost=5\nhost=4\nhostX=7\nzeta=1\n"},
        {"both blocks", "zeta=1\nnortavo.empresa=E\nAlpha=3\nhost.name=h\n", padrao,
         "host.name=h\nnortavo.empresa=E\n\nAlpha=3\nzeta=1\n"},
        {"empty table", "", padrao, ""},
        {"first position of a repeated key counts", "a=1\nb=2\nc=3\n", {"b", "a", "b"}, "b=2\na=1\n\nc=3\n"},
        {"empty order list", "b=2\nA=1\n", {}, "A=1\nb=2\n"},
    };
    for (const auto& c : casos) {
        gravarArquivo(arquivo(), c.antes);
        ErpProp p(dir(), fixo());
        p.saveOrdered(c.ordem);
        EXPECT_EQ(lerArquivo(arquivo()), CABECALHO + c.depois.toStdString()) << c.nome;
        // The order never depends on how the table holds its keys.
        QStringList chaves = p.props().keys();
        for (const auto& a : chaves)
            for (const auto& b : chaves)
                if (a != b) {
                    // Of two different keys exactly one must go first. If the comparison ignored
                    // case and stopped there, Host and host would tie and the file could change
                    // with the table's internal order.
                    EXPECT_NE(ErpProp::vemAntes(c.ordem, a, b), ErpProp::vemAntes(c.ordem, b, a));
                }
    }
}

TEST_F(ErpPropArquivo, MergeKeepsKeysOnlyTheFileHasAndMemoryWins) {
    ErpProp p(dir(), fixo());
    p.set("host.name", "memoria");
    gravarArquivo(arquivo(), "host.name=arquivo\nnortavo.empresa=ACME\nzzz=1\n");  // the ERP rewrote it
    // This save meets a changed file. host.name is in both places and the value in memory wins;
    // nortavo.empresa and zzz are taken over from the file; nortavo.updated returns from memory
    // although the file lost it.
    p.set("host.port", "3306");
    EXPECT_EQ(lerArquivo(arquivo()), CABECALHO +
                                         "host.name=memoria\nhost.port=3306\nnortavo.updated=false\n"
                                         "nortavo.empresa=ACME\n\nzzz=1\n");

    // Merged keys stay in memory even when the file loses them.
    gravarArquivo(arquivo(), "outra=2\n");
    // With one ordered key, the other five, the newly merged outra among them, fall into the
    // sorted block after the empty line.
    p.saveOrdered({"host.name"});
    EXPECT_EQ(lerArquivo(arquivo()), CABECALHO +
                                         "host.name=memoria\n\nhost.port=3306\nnortavo.empresa=ACME\n"
                                         "nortavo.updated=false\noutra=2\nzzz=1\n");
}

namespace {
QString todasAsUnidades() {
    QString s;
    // Runs through control codes, ASCII, Latin-1 and a little beyond. NUL is left out of the loop
    // and appended afterwards as a QChar, so it sits in the middle of the text and a writer that
    // stops there would lose the rest.
    for (char16_t u = 1; u < 0x180; ++u) s.append(QChar(u));
    return s + QChar(0) + QString::fromUtf8("€😀") + QChar(0xFFFF);
}
const std::vector<std::pair<QString, QString>> DIFICEIS = {
    {" lead", "  lead"},
    {"trail ", "trail  "},
    {"a b", "=x=:#!"},
    {"x=y:z#!", "\\"},
    {"#hash", "\\u0041"},
    {"!bang", "\r\n"},
    {"back\\slash", "\t\f"},
    {"nl\nkey", "linha1\nlinha2\\"},
    {QString::fromUtf8("ã€😀"), todasAsUnidades()},
    {"", "vazia"},
    {"vazio", ""},
    {"Host", "1"},
    {"host", "2"},
};
}  // namespace

TEST_F(ErpPropArquivo, OrderedFileReadsBackIntoTheSameTable) {
    ErpProp p(dir(), fixo());
    for (const auto& [k, v] : DIFICEIS) p.set(k, v);
    p.saveOrdered({"host", "vazio"});
    const std::string bytes = lerArquivo(arquivo());
    // Two bounds are needed because the sign of char depends on the platform: where it is signed,
    // bytes from 0x80 up are negative and fail the first test, elsewhere they fail the second.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char b) { return b > 0 && b < 0x7F; }));
    // One value contains CR LF, so a raw CR would show that it had been written without escaping.
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    // The second object knows nothing but the file, so equal tables mean that neither writing nor
    // reading lost a unit.
    EXPECT_EQ(ErpProp(dir(), fixo()).props(), p.props()) << mostrar(p.props());
}

// java.util.Properties as an independent reader and writer of the same format.
TEST_F(ErpPropArquivo, AgreesWithAnIndependentReader) {
    const QString java = QStandardPaths::findExecutable("java");
    if (java.isEmpty()) GTEST_SKIP() << "java not installed; no independent reader";
    ErpProp p(dir(), fixo());
    for (const auto& [k, v] : DIFICEIS) p.set(k, v);

    const fs::path outro = dir() / "outro";
    fs::create_directories(outro);
    QProcess proc;
    // The java launcher accepts a source file directly, so no compile step comes first. The two
    // arguments are the file to read and the place where the program stores its own version.
    proc.start(java, {NORTAVO_TEST_DATA "/LeitorProperties.java", QString::fromStdString(arquivo().string()),
                      QString::fromStdString((outro / "nortavo.properties").string())});
    ASSERT_TRUE(proc.waitForFinished(60000));
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();

    const auto hex = [](const QString& s) {
        // The leading x keeps an empty string from becoming an empty field: "" gives "x" and a
        // lone ã gives "x00E3". Hex digits also carry line ends and blanks, which would break up
        // the program's line output.
        QString h = "x";
        for (QChar c : s) h += QString("%1").arg(c.unicode(), 4, 16, QChar('0')).toUpper();
        return h;
    };
    Tabela lidaPeloJava;
    for (const QByteArray& linha : proc.readAllStandardOutput().split('\n')) {
        const auto partes = linha.trimmed().split(' ');
        // Lines without exactly two fields are passed over, such as the empty one after the final
        // line end.
        if (partes.size() == 2) lidaPeloJava.insert(partes[0], partes[1]);
    }
    Tabela nossa;
    const Tabela t = p.props();
    for (auto it = t.cbegin(); it != t.cend(); ++it) nossa.insert(hex(it.key()), hex(it.value()));
    EXPECT_EQ(lidaPeloJava, nossa);
    EXPECT_EQ(ErpProp(outro, fixo()).props(), t);  // and we read what it stores
}

// A reader of the file never sees a half-written one, however the saves and
// the reads interleave.
TEST_F(ErpPropArquivo, ReaderSeesWholeFilesOnly) {
    ErpProp p(dir(), fixo());
    // Done before the thread starts, so the reader cannot meet the created file with its false
    // value. host.name sorts ahead of this key, so each later save still ends in this line, which
    // serves as the mark of a complete file.
    p.set("nortavo.updated", "true");
    std::atomic<bool> fim = false;
    std::atomic<int> leituras = 0, incompletas = 0, recusadas = 0;
    std::thread leitor([&] {
        while (!fim) {
            const std::optional<std::string> s = lerSeLiberado(arquivo());
            if (!s) {
                ++recusadas;
                continue;
            }
            ++leituras;
            // A file cut off at either end fails one of the two tests, and so does the marker for
            // a missing file.
            if (s->rfind("#16/12/2026", 0) != 0 || !s->ends_with("nortavo.updated=true\n")) ++incompletas;
        }
    });
    // Large values stretch each write, so a save that wrote straight into the file would likely be
    // caught halfway.
    const QString grande(64 * 1024, 'v');
    for (int i = 0; i < 50; ++i) p.set("host.name", grande + QString::number(i));
    fim = true;
    leitor.join();
    // Without this check the test would also pass if the reader had been refused throughout.
    EXPECT_GT(leituras, 0);
    EXPECT_EQ(incompletas, 0) << "of " << leituras << " reads (" << recusadas << " refused while in use)";
}

TEST(ErpPropFalhas, FolderThatCannotBeWrittenOrFileThatCannotBeRead) {
    struct Caso {
        const char* nome;
        const char* subpasta;
        bool arquivoAntes;  // a valid file is there before the folder is locked
        bool arquivoEhPasta;
        // The constructor logs its failure instead of throwing, and this is the table it leaves
        // behind. With a locked folder and no file the default entry stays in memory though it
        // could not be written.
        Tabela aposConstrucao;
    };
    const std::vector<Caso> casos = {
        {"file is a folder", "", false, true, {}},
        {"locked folder, no file", "", false, false, {{"nortavo.updated", "false"}}},
        {"locked folder, file present", "", true, false, {{"host.name", "h"}}},
        {"folder cannot be created", "sub", false, false, {}},
    };
    for (const auto& c : casos) {
        QTemporaryDir tmp;
        const fs::path base = fs::path(tmp.path().toStdString()) / "erp";
        fs::create_directories(base);
        const fs::path arq = base / "nortavo.properties";
        if (c.arquivoAntes) gravarArquivo(arq, "host.name=h\n");
        if (c.arquivoEhPasta) {
            fs::create_directories(arq);
            gravarArquivo(arq / "x", "x");
        }
        // A missing file gives the marker text here, so the comparison at the end also proves that
        // none was created.
        const std::string antes = lerArquivo(arq);
        // Declared after tmp and therefore destroyed before QTemporaryDir removes the folder. It
        // stays empty when a folder takes the file's place, since that fails without a lock.
        std::optional<PastaImutavel> trava;
        if (!c.arquivoEhPasta && !trava.emplace(base).ativa()) PULAR_SEM_DIREITO(trava->falta());

        const fs::path dir = base / c.subpasta;
        const fs::path file = dir / "nortavo.properties";
        CapturaLog log(LOGGER);
        ErpProp p(dir, fixo());
        // A locked folder does not hinder reading, so the case with a file present loads without
        // an error line.
        EXPECT_EQ(log.comeco("error Falha ao iniciar propriedades em " + nortavo::plataforma::textoCaminho(file).toStdString() + ": ").size(),
                  c.arquivoAntes ? 0u : 1u)
            << c.nome << "\n" << log.texto();
        EXPECT_EQ(p.props(), c.aposConstrucao) << c.nome;

        p.set("a", "1");
        p.set("b", "2");
        // Two calls of set give two error lines, and the values remain in memory. saveOrdered
        // meets the same failure but throws it, so its caller has to handle it.
        EXPECT_EQ(log.comeco("error Erro ao salvar propriedades em " + nortavo::plataforma::textoCaminho(file).toStdString() + ": ").size(), 2u)
            << c.nome << "\n" << log.texto();
        EXPECT_EQ(p.get("b"), QString("2"));
        EXPECT_THROW(p.saveOrdered(ErpProp::ORDEM_PADRAO), IoError) << c.nome;
        EXPECT_EQ(lerArquivo(arq), antes) << c.nome;
        EXPECT_FALSE(fs::exists(fs::path(file).concat(".tmp"))) << c.nome;
    }
}
