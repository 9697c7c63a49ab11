/*
 * Tests the HTTP client that lists remote folders and downloads files, against servers started
 * inside the test process. ServidorTeste gives ordinary HTTP answers and records the requests;
 * ServidorBruto works on the raw connection, for exact header bytes, dropped bodies and late
 * answers. Most tests shorten the client's waits through rapidos, turn its exceptions into
 * messages with falhaDe and read its console lines through Saidas. Downloads land in a temporary
 * folder that each test gets anew. Handlers run on server threads, so what they share with the
 * test is either atomic or changed only between requests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <QTemporaryDir>

#include "ServidorTeste.h"
#include "SonoObservado.h"
#include "base/Falha.h"
#include "base/Interrupcao.h"
#include "remote/ClienteApi.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Listing and download must both give this fixed text for a 401, without the server's own body.
const std::string TEXTO_401 = "Instalador desatualizado ou sem autorização — contate o suporte (HTTP 401)";

// Limits that aren't set here keep the client's defaults.
ClienteApi::Limites rapidos(milliseconds backoff = milliseconds(40), milliseconds resposta = seconds(30)) {
    ClienteApi::Limites l;
    l.backoff = backoff;
    l.resposta = resposta;
    return l;
}

// A missing file also reads as "", so a test that must tell it from an empty one checks fs::exists
// as well.
std::string ler(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Unlike the client, this creates no parent folders; an existing file is truncated.
void gravar(const fs::path& p, const std::string& conteudo) {
    std::ofstream(p, std::ios::binary) << conteudo;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int contar(const std::string& texto, const std::string& trecho) {
    int n = 0;
    for (auto i = texto.find(trecho); i != std::string::npos; i = texto.find(trecho, i + 1)) ++n;
    return n;
}

// Runs f and returns the message of the nortavo::IoError it throws ("" when none).
template <typename F>
std::string falhaDe(F&& f) {
    // Only IoError is caught. Another exception type goes on to the test and fails it, so a test
    // that compares the message also checks the type.
    try {
        f();
    } catch (const nortavo::IoError& e) {
        return e.what();
    }
    return {};
}

// The file clock has its own epoch, so the time is converted to the system clock before it is
// compared with Unix milliseconds; finer digits are cut off.
int64_t msDoArquivo(const fs::path& p) {
    const auto t = file_clock::to_sys(fs::last_write_time(p));
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

// Captures standard output and error for its lifetime, also when an assertion
// leaves the test early.
class Saidas {
public:
    // GoogleTest allows one capture per stream at a time, so two of these objects must not be
    // alive together unless the first has already been read.
    Saidas() {
        CaptureStdout();
        CaptureStderr();
    }
    ~Saidas() { terminar(); }
    // Reading either stream ends the capture of both, so read only after the client's work is
    // done. The reference lives as long as this object.
    const std::string& out() { return terminar(), out_; }
    const std::string& err() { return terminar(), err_; }

private:
    void terminar() {
        // The capture can be fetched only once; out(), err() and the destructor all come through
        // here, in whatever order.
        if (feito_) return;
        feito_ = true;
        out_ = GetCapturedStdout();
        err_ = GetCapturedStderr();
    }
    bool feito_ = false;
    std::string out_, err_;
};

class ClienteApiTest : public testing::Test {
protected:
    // GoogleTest builds a fixture for each test, so the folder starts empty and is removed when
    // the test ends.
    QTemporaryDir tmp;
    fs::path pasta() const { return fs::path(tmp.path().toStdString()); }
};

}  // namespace

TEST_F(ClienteApiTest, RequestUrlsAndHeaders) {
    ServidorTeste srv;
    srv.get(".*", [](const httplib::Request& req, httplib::Response& res) {
        // A listing needs a JSON array to succeed, while a download takes whatever bytes it gets.
        if (req.path.ends_with("/folder"))
            res.set_content("[]", "application/json");
        else
            res.set_content("x", "application/octet-stream");
    });
    struct Caso {
        std::string sufixoBase;
        std::optional<QString> token;
        bool listagem;
        QString caminho;
        std::string alvo;
    };
    // Slashes at the end of the base must not double up in the URL. Query values are form-encoded
    // from UTF-8: a space becomes "+", "/" becomes %2F, "~" becomes %7E and "ç" becomes %C3%A7,
    // while "*", "-", "_" and "." stay. A download path ending in "banco-base.zip" goes to a route
    // of its own whatever its folder; the match is case-sensitive, so ".ZIP" takes the ordinary
    // route.
    const std::vector<Caso> casos = {
        {"", QString("abc"), true, "sistema/lib", "/api/v1/installer/folder?directory=sistema%2Flib"},
        {"/", QString("abc"), true, "sistema/lib", "/api/v1/installer/folder?directory=sistema%2Flib"},
        {"///", std::nullopt, true, "sistema", "/api/v1/installer/folder?directory=sistema"},
        {"//", QString("abc"), false, QString::fromUtf8("sistema/lib/Nova Pasta/ação.jar"),
         "/api/v1/installer/download?filePath=sistema%2Flib%2FNova+Pasta%2Fa%C3%A7%C3%A3o.jar"},
        {"", QString(), false, "a*b-c_d.e~f+g", "/api/v1/installer/download?filePath=a*b-c_d.e%7Ef%2Bg"},
        {"", QString("abc"), false, "sistema/banco-base.zip", "/api/v1/installer/banco-base"},
        {"/", QString("abc"), false, "qualquer/coisa-banco-base.zip", "/api/v1/installer/banco-base"},
        {"", QString("abc"), false, "sistema/banco-base.ZIP",
         "/api/v1/installer/download?filePath=sistema%2Fbanco-base.ZIP"},
    };
    std::string saida;
    for (const auto& c : casos) {
        ClienteApi api(QString::fromStdString(srv.base() + "/api/v1" + c.sufixoBase), c.token, rapidos());
        {
            // The inner block ends the capture before the checks below; GoogleTest prints failures
            // to standard output, where they would be swallowed.
            Saidas saidas;
            if (c.listagem)
                api.listFolderWithSize(c.caminho);
            else
                api.downloadFile(c.caminho, pasta() / "f.bin", {});
            saida += saidas.out();
        }
        const Registro r = srv.registros().back();
        SCOPED_TRACE(c.alvo);
        EXPECT_EQ(r.target, c.alvo);
        EXPECT_EQ(r.headers.count("Accept"), 1u);
        EXPECT_EQ(r.headers.find("Accept")->second, c.listagem ? "application/json" : "application/octet-stream");
        // httplib drops empty header values; the raw-socket test below sees the empty token.
        const std::string token = c.token.value_or("").toStdString();
        // An absent token and an empty one are treated alike here, as both become "".
        ASSERT_EQ(r.headers.count("X-Installer-Token"), token.empty() ? 0u : 1u);
        if (!token.empty()) EXPECT_EQ(r.headers.find("X-Installer-Token")->second, token);
    }
    EXPECT_THAT(saida, HasSubstr("[ClienteApi] Baixando URL: " + srv.base() +
                                 "/api/v1/installer/banco-base (attempt 1/3)\n"));
}

TEST_F(ClienteApiTest, HeadersTravelInOrderAndEmptyTokenIsSent) {
    // The raw server sees the request's bytes as they were sent, before a parser can drop empty
    // headers or lose their order.
    ServidorBruto srv([](ServidorBruto::Conexao fd, const std::string&, int) {
        ServidorBruto::enviar(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]");
    });
    ClienteApi(QString::fromStdString(srv.base() + "/api/v1"), std::nullopt, rapidos()).listFolderWithSize("x");
    const std::string pedido = srv.ultimoPedido();
    const auto accept = pedido.find("\r\nAccept: application/json\r\n");
    // The line break on each side pins a whole header line, so a token with a value would not
    // match.
    const auto token = pedido.find("\r\nX-Installer-Token:\r\n");
    ASSERT_NE(accept, std::string::npos) << pedido;
    ASSERT_NE(token, std::string::npos) << pedido;
    EXPECT_LT(accept, token);
    // The colon keeps Accept-Encoding out of the count. One hit means that the HTTP library added
    // no default Accept next to the client's.
    EXPECT_EQ(contar(pedido, "Accept:"), 1);
    EXPECT_THAT(pedido, HasSubstr("GET /api/v1/installer/folder?directory=x HTTP/1.1\r\n"));
}

TEST_F(ClienteApiTest, ListingParse) {
    struct Caso {
        std::string corpo;
        std::vector<RemoteClient::RemoteFile> esperado;
    };
    // A size given as text counts only if the whole of it is an integer with an optional sign, so
    // "+12" is 12 while "1.5", " 12" and "12x" are 0. A fractional number is cut towards zero:
    // -2.9 gives -2. 9007199254740993 is 2^53 + 1, which a double can't hold, so integers must not
    // pass through one. A missing or null name becomes "", and the number 42 becomes "42".
    const std::vector<Caso> casos = {
        {"[]", {}},
        {R"([{"name":"a.jar","size":10},{"name":"b.jar","size":20}])", {{"a.jar", 10}, {"b.jar", 20}}},
        {R"([{"name":"so-nome"}])", {{"so-nome", 0}}},
        {R"([{"name":"t","size":"12"}])", {{"t", 12}}},
        {R"([{"name":"t","size":"+12"},{"name":"u","size":"-3"}])", {{"t", 12}, {"u", -3}}},
        {R"([{"name":"t","size":"1.5"},{"name":"u","size":" 12"},{"name":"v","size":"12x"}])",
         {{"t", 0}, {"u", 0}, {"v", 0}}},
        {R"([{"name":"t","size":1.5},{"name":"u","size":-2.9},{"name":"v","size":-7}])", {{"t", 1}, {"u", -2}, {"v", -7}}},
        {R"([{"name":"t","size":null},{"name":"u","size":true},{"name":"v","size":9007199254740993}])",
         {{"t", 0}, {"u", 0}, {"v", 9007199254740993}}},
        {R"([{"size":5},{"name":null,"size":6},{"name":42,"size":7},{"name":""}])",
         {{"", 5}, {"", 6}, {"42", 7}, {"", 0}}},
    };
    std::string corpoAtual;
    ServidorTeste srv;
    // The body is captured by reference, so one server answers every case; it changes only while
    // no request is under way.
    srv.get(".*", [&](const httplib::Request&, httplib::Response& res) { res.set_content(corpoAtual, "application/json"); });
    ClienteApi api(QString::fromStdString(srv.base() + "/api/v1"), QString("t"), rapidos());
    for (const auto& c : casos) {
        corpoAtual = c.corpo;
        EXPECT_EQ(api.listFolderWithSize("sistema"), c.esperado) << c.corpo;
    }
}

TEST_F(ClienteApiTest, ListingFailures) {
    struct Caso {
        int status;
        std::string corpo;
        std::string contentType;
        std::string mensagem;  // exact, or a part of it when parcial
        bool parcial;
    };
    // A redirect counts as a failure and isn't followed. In the 403 row the byte E3 must be
    // decoded by the charset in the content type to become "ã". The 200 rows are bodies that
    // aren't JSON, aren't an array, or hold an element that isn't an object.
    const std::vector<Caso> casos = {
        {401, "nao use", "text/plain", TEXTO_401, false},
        {500, "falhou", "text/plain", "Erro HTTP ao listar pasta remota: 500 - falhou", false},
        {404, "sumiu", "text/plain", "Erro HTTP ao listar pasta remota: 404 - sumiu", false},
        {302, "", "text/plain", "Erro HTTP ao listar pasta remota: 302 - ", false},
        {403, "n\xe3o", "text/plain; charset=ISO-8859-1", "Erro HTTP ao listar pasta remota: 403 - não", false},
        {200, "isto nao e json", "application/json", "JSON", true},
        {200, "null", "application/json", "listagem", true},
        {200, R"({"name":"a"})", "application/json", "array", true},
        {200, "[1]", "application/json", "objeto", true},
        {200, R"([{"name":"a"},null])", "application/json", "objeto", true},
    };
    const Caso* atual = nullptr;
    ServidorTeste srv;
    srv.get(".*", [&](const httplib::Request&, httplib::Response& res) {
        res.status = atual->status;
        res.set_content(atual->corpo, atual->contentType.c_str());
    });
    ClienteApi api(QString::fromStdString(srv.base() + "/api/v1"), QString("t"), rapidos());
    for (const auto& c : casos) {
        // Must be set before the call below, as the handler dereferences it for each request.
        atual = &c;
        const auto antes = srv.registros().size();
        const std::string msg = falhaDe([&] { api.listFolderWithSize("sistema"); });
        SCOPED_TRACE(c.corpo);
        if (c.parcial)
            EXPECT_THAT(msg, HasSubstr(c.mensagem));
        else
            EXPECT_EQ(msg, c.mensagem);
        EXPECT_EQ(srv.registros().size(), antes + 1) << "a listing is never retried";
    }
}

TEST_F(ClienteApiTest, DownloadStatusSequences) {
    struct Caso {
        std::string nome;
        std::vector<int> statuses;
        std::string falha;  // empty: success
        int linhas5xx;
        int linhasRetentativa;
    };
    // Only 200 is a success; 204 and 206 are failed attempts like the rest. A 5xx logs its own
    // line on every attempt, the last included. Other failures log a retry line only when an
    // attempt is left, so 401 three times gives two. In "403, 503 then 404" the 403 logs the retry
    // line, the 503 the 5xx line, and the 404 is raised without either.
    const std::vector<Caso> casos = {
        {"401x3", {401, 401, 401}, TEXTO_401, 0, 2},
        {"503x3", {503, 503, 503}, "Erro HTTP ao baixar arquivo: 503 - corpo 503", 3, 0},
        {"500 then 200", {500, 200}, "", 1, 0},
        {"204, 206 then 301", {204, 206, 301}, "Erro HTTP ao baixar arquivo: 301 - corpo 301", 0, 2},
        {"403, 503 then 404", {403, 503, 404}, "Erro HTTP ao baixar arquivo: 404 - corpo 404", 1, 1},
    };
    const milliseconds unidade(60);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorTeste srv;
        // Counted on the server's thread and shared by all attempts of the case, so it picks the
        // status for each.
        std::atomic<int> i{0};
        srv.get(".*", [&](const httplib::Request& req, httplib::Response& res) {
            // A client that followed the redirect would show up as one request too many in the
            // count below.
            if (req.path.ends_with("/outro")) return;  // a redirect target that must never be asked for
            const int s = c.statuses.at(std::size_t(i++));
            res.status = s;
            if (s == 301) res.set_header("Location", "/outro");
            res.set_content(s == 200 ? "conteudo novo" : "corpo " + std::to_string(s), "text/plain");
        });
        const fs::path destino = pasta() / (c.nome + ".bin");
        // Old content shows whether a failed download leaves the earlier file alone.
        gravar(destino, "antigo");
        ClienteApi api(QString::fromStdString(srv.base() + "/api/v1"), QString("t"), rapidos(unidade));
        Saidas saidas;
        const std::string msg = falhaDe([&] { api.downloadFile("sistema/x.bin", destino, {}); });
        const std::string out = saidas.out();
        const std::string err = saidas.err();
        EXPECT_EQ(msg, c.falha);
        const auto regs = srv.registros();
        ASSERT_EQ(regs.size(), c.statuses.size());
        // The wait grows with the attempt: at least 60 ms before the second and 120 ms before the
        // third. Only lower bounds are checked, so a slow machine can't fail the test.
        for (std::size_t k = 1; k < regs.size(); ++k)
            EXPECT_GE(regs[k].quando - regs[k - 1].quando, unidade * int(k)) << "back-off before attempt " << k + 1;
        EXPECT_EQ(contar(out, "[ClienteApi] Baixando URL: "), int(c.statuses.size()));
        EXPECT_THAT(out, HasSubstr("(attempt " + std::to_string(c.statuses.size()) + "/3)\n"));
        EXPECT_EQ(contar(err, "[ClienteApi] Erro 5xx ao baixar sistema/x.bin: "), c.linhas5xx) << err;
        EXPECT_EQ(contar(err, "[ClienteApi] Falha ao baixar (tentativa "), c.linhasRetentativa) << err;
        EXPECT_EQ(ler(destino), c.falha.empty() ? "conteudo novo" : "antigo");
    }
}

TEST_F(ClienteApiTest, ExactDiagnosticLinesWithTheRealBackoff) {
    ServidorTeste srv;
    std::atomic<int> i{0};
    srv.get(".*", [&](const httplib::Request&, httplib::Response& res) {
        const int n = i++;
        res.status = n == 0 ? 503 : n == 1 ? 404 : 200;
        res.set_content(n == 0 ? "ocupado" : n == 1 ? "nada" : "ok", "text/plain");
    });
    // No limits are passed, so the client's own back-off applies, at least 1 s and then 2 s, and
    // the test takes over three seconds.
    ClienteApi api(QString::fromStdString(srv.base() + "/api/v1/"), QString("t"));
    Saidas saidas;
    api.downloadFile("sistema/lib/a b.jar", pasta() / "a.jar", {});
    const std::string err = saidas.err();
    // The 5xx line carries no attempt number, while the retry line names the attempt that failed,
    // here the second.
    EXPECT_EQ(err,
              "[ClienteApi] Erro 5xx ao baixar sistema/lib/a b.jar: 503 - ocupado\n"
              "[ClienteApi] Falha ao baixar (tentativa 2): Erro HTTP ao baixar arquivo: 404 - nada - tentando novamente\n");
    const auto regs = srv.registros();
    ASSERT_EQ(regs.size(), 3u);
    EXPECT_GE(regs[1].quando - regs[0].quando, seconds(1));
    EXPECT_GE(regs[2].quando - regs[1].quando, seconds(2));
    EXPECT_EQ(ler(pasta() / "a.jar"), "ok");
}

TEST_F(ClienteApiTest, BodyIsStreamedInChunks) {
    // 17 bytes past 3 MiB, so the size isn't a multiple of 64 KiB and the last chunk must be a
    // short one.
    std::string grande(3 * 1024 * 1024 + 17, '\0');
    // k * 31 alone repeats every 256 bytes, which would make all 64 KiB blocks alike. The k / 7
    // term sets them apart, so a swapped or repeated block shows in the comparison.
    for (std::size_t k = 0; k < grande.size(); ++k) grande[k] = char(k * 31 + k / 7);
    ServidorTeste srv;
    srv.get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.target.find("vazio") != std::string::npos ? std::string() : grande,
                        "application/octet-stream");
    });
    ClienteApi api(QString::fromStdString(srv.base() + "/api/v1"), QString("t"), rapidos());

    std::vector<int64_t> pedacos;
    const fs::path destino = pasta() / "novo" / "sub" / "grande.bin";  // missing parents are created
    api.downloadFile("grande", destino, [&](int64_t n) { pedacos.push_back(n); });
    EXPECT_EQ(ler(destino), grande);
    int64_t soma = 0;
    for (auto n : pedacos) {
        // A chunk is never empty and never above 64 KiB, so this body takes at least 49 calls: 48
        // full ones and the 17 bytes left over.
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 64 * 1024);
        soma += n;
    }
    EXPECT_EQ(soma, int64_t(grande.size()));

    // An empty 200 answer truncates an earlier file and reports no chunk.
    pedacos.clear();
    // The destination still holds the 3 MiB from the first download, so the size of 0 below proves
    // the truncation.
    api.downloadFile("vazio", destino, [&](int64_t n) { pedacos.push_back(n); });
    EXPECT_TRUE(fs::exists(destino));
    EXPECT_EQ(fs::file_size(destino), 0u);
    EXPECT_TRUE(pedacos.empty());
}

TEST_F(ClienteApiTest, ModificationTimeFromHeaders) {
    constexpr int64_t EPOCH = 1700000000000;  // 2023-11-14T22:13:20Z
    constexpr int64_t MAIO = 1714979289000;   // 2024-05-06T07:08:09Z
    struct Caso {
        httplib::Headers headers;
        std::optional<int64_t> esperado;
    };
    // A header that can't be used falls through to the next one: "ontem" gives way to
    // X-Last-Modified, and "0" and "lixo" give way to the epoch header. A usable Last-Modified
    // wins over the epoch header. 04:08:09-03:00 is the same instant as 07:08:09Z. Zero and
    // "1.5e12" don't count as epochs, and with nothing usable the file keeps the time it was
    // written.
    const std::vector<Caso> casos = {
        {{{"X-Last-Modified-Epoch", "1700000000000"}}, EPOCH},
        {{{"Last-Modified", "1700000000000"}}, EPOCH},
        {{{"Last-Modified", "Mon, 6 May 2024 07:08:09 GMT"}}, MAIO},
        {{{"Last-Modified", "ontem"}, {"X-Last-Modified", "2024-05-06T07:08:09Z"}}, MAIO},
        {{{"Last-Modified", "2024-05-06T04:08:09-03:00"}, {"X-Last-Modified-Epoch", "1700000000000"}}, MAIO},
        {{{"Last-Modified", "0"}, {"X-Last-Modified", "lixo"}, {"X-Last-Modified-Epoch", "1700000000000"}}, EPOCH},
        {{{"X-Last-Modified-Epoch", "0"}}, std::nullopt},
        {{{"X-Last-Modified-Epoch", "1.5e12"}}, std::nullopt},
        {{}, std::nullopt},
    };
    const Caso* atual = nullptr;
    ServidorTeste srv;
    srv.get(".*", [&](const httplib::Request&, httplib::Response& res) {
        for (const auto& [k, v] : atual->headers) res.set_header(k.c_str(), v);
        res.set_content("dados", "application/octet-stream");
    });
    ClienteApi api(QString::fromStdString(srv.base() + "/api/v1"), QString("t"), rapidos());
    // Five seconds of slack, so that a coarse file timestamp can't fall before the start.
    const int64_t inicio = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() - 5000;
    int k = 0;
    for (const auto& c : casos) {
        atual = &c;
        // A new name for each case, so a time set by an earlier case can't pass for this one's.
        const fs::path destino = pasta() / ("m" + std::to_string(k++));
        api.downloadFile("x", destino, {});
        if (c.esperado)
            EXPECT_EQ(msDoArquivo(destino), *c.esperado) << k;
        else
            EXPECT_GE(msDoArquivo(destino), inicio) << k;
    }
}

TEST(ParseLastModified, Forms) {
    // Bare numbers are epoch milliseconds, trimmed, with an optional plus sign, and must be above
    // zero. ISO times need the "T" and a zone; seconds may be missing and digits past the
    // millisecond are cut, so .123456789 gives 123. +01:30 takes off 5400000 ms. 30 February is
    // refused, not rolled over into March. The mail-style form ignores case and may lack the
    // weekday or the seconds, but a weekday that is given must fit the date, and the zone is GMT
    // or a numeric offset, not "UTC".
    const std::vector<std::pair<std::optional<QString>, std::optional<int64_t>>> casos = {
        {std::nullopt, std::nullopt},
        {QString("   "), std::nullopt},
        {QString(" 12 "), 12},
        {QString("+12"), 12},
        {QString("0"), std::nullopt},
        {QString("-5"), std::nullopt},
        {QString("2024-05-06T07:08:09Z"), 1714979289000},
        {QString("2024-05-06t07:08:09.25z"), 1714979289250},
        {QString("2024-05-06T07:08:09.123456789Z"), 1714979289123},
        {QString("2024-05-06T07:08:09+01:30"), 1714979289000 - 5400000},
        {QString("2024-05-06T07:08Z"), 1714979280000},
        {QString("2024-02-30T00:00:00Z"), std::nullopt},
        {QString("2024-05-06 07:08:09Z"), std::nullopt},
        {QString("2024-05-06T07:08:09"), std::nullopt},
        {QString("Mon, 6 May 2024 07:08:09 GMT"), 1714979289000},
        {QString("mon, 06 may 2024 07:08:09 gmt"), 1714979289000},
        {QString("6 May 2024 07:08 GMT"), 1714979280000},
        {QString("Mon, 6 May 2024 10:08:09 +0300"), 1714979289000},
        {QString("Tue, 6 May 2024 07:08:09 GMT"), std::nullopt},  // wrong day of the week
        {QString("Mon, 6 May 2024 07:08:09 UTC"), std::nullopt},
        {QString("amanha"), std::nullopt},
    };
    for (const auto& [texto, esperado] : casos) {
        const auto r = ClienteApi::parseLastModifiedString(texto);
        // The count is compared as it stands, so the parser's time point must tick in
        // milliseconds.
        const std::optional<int64_t> ms = r ? std::optional<int64_t>(r->time_since_epoch().count()) : std::nullopt;
        EXPECT_EQ(ms, esperado) << texto.value_or("<absent>").toStdString();
    }
}

TEST_F(ClienteApiTest, TransportFailures) {
    // Headers come at once but the body takes twice the answer limit: the
    // limit covers the status and headers only. The limit is wide enough for a
    // busy machine's server thread to answer in; the server answers one
    // connection at a time, so one late answer would fail every attempt. The
    // pause is the late body itself, which no event could stand for.
    constexpr milliseconds limite(1500);
    ServidorBruto lento([&](ServidorBruto::Conexao fd, const std::string&, int) {
        // Six bytes are announced and three sent, so the client has to keep reading through the
        // pause.
        ServidorBruto::enviar(fd, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nabc");
        std::this_thread::sleep_for(2 * limite);
        ServidorBruto::enviar(fd, "def");
    });
    ClienteApi(QString::fromStdString(lento.base()), QString("t"), rapidos(milliseconds(40), limite))
        .downloadFile("x", pasta() / "lento", {});
    EXPECT_EQ(ler(pasta() / "lento"), "abcdef");

    // A server that never answers: the listing fails once, the download three times.
    std::atomic<ServidorBruto*> mudoPtr{nullptr};
    // The handler needs the server that is being built with it, so it goes through a pointer
    // filled in right after construction, before the first request. It is atomic because the
    // server's thread reads it.
    ServidorBruto mudo([&](ServidorBruto::Conexao, const std::string&, int) { mudoPtr.load()->segurar(); });
    mudoPtr = &mudo;
    ClienteApi api(QString::fromStdString(mudo.base()), QString("t"), rapidos(milliseconds(20), milliseconds(300)));
    EXPECT_THAT(falhaDe([&] { api.listFolderWithSize("x"); }), HasSubstr("Tempo esgotado"));
    // One request only: a listing that times out isn't repeated.
    EXPECT_EQ(mudo.pedidos(), 1);

    // Dropped mid-body on the first attempt, whole on the second: the file is rewritten from its start.
    ServidorBruto quebra([](ServidorBruto::Conexao fd, const std::string&, int i) {
        if (i == 0) {
            // 100000 bytes are announced and seven sent. The missing rest is what tells the client
            // that the body was cut short, as the status was a plain 200.
            ServidorBruto::enviar(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nparcial");
        } else {
            ServidorBruto::enviar(fd, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\ncompleto");
        }
    });
    {
        Saidas saidas;
        ClienteApi(QString::fromStdString(quebra.base()), QString("t"), rapidos()).downloadFile("x", pasta() / "q", {});
        EXPECT_THAT(saidas.err(), HasSubstr("[ClienteApi] Falha ao baixar (tentativa 1): "));
    }
    EXPECT_EQ(ler(pasta() / "q"), "completo");

    // Nobody listening: every attempt fails, the last failure is raised.
    int portaFechada;
    {
        // The server gives its port back when the block ends, which leaves a port number where
        // nobody listens.
        ServidorTeste temporario;
        portaFechada = temporario.porta();
    }
    ClienteApi fechado(QString("http://127.0.0.1:%1").arg(portaFechada), QString("t"), rapidos(milliseconds(10)));
    Saidas saidas;
    EXPECT_FALSE(falhaDe([&] { fechado.downloadFile("x", pasta() / "nunca", {}); }).empty());
    EXPECT_FALSE(falhaDe([&] { fechado.listFolderWithSize("x"); }).empty());
    // Three attempts give three URL lines but two retry lines, as the third failure is raised. The
    // listing adds to neither count.
    EXPECT_EQ(contar(saidas.err(), "[ClienteApi] Falha ao baixar (tentativa "), 2);
    EXPECT_EQ(contar(saidas.out(), "[ClienteApi] Baixando URL: "), 3);
    // The destination isn't created for an attempt that never got an answer.
    EXPECT_FALSE(fs::exists(pasta() / "nunca"));
}

// A transfer dropped mid-body is tried again from the file's start, but the
// chunk callback counts each byte of the file once: an attempt reports only what
// goes past the furthest point an earlier attempt reported.
TEST_F(ClienteApiTest, RetriedDownloadsReportEachByteOnce) {
    // Twice 2724, so the first case drops exactly halfway.
    std::string conteudo(5448, '\0');
    for (std::size_t k = 0; k < conteudo.size(); ++k) conteudo[k] = char('a' + k % 23);
    struct Caso {
        std::string nome;
        std::vector<int> tentativas;       // bytes sent before the drop; -1 all of them; -503 a 503 answer
        std::vector<int64_t> porTentativa;  // what each attempt reports in all
        bool sucesso;
    };
    const int tudo = -1, status503 = -503;
    // Each attempt reports max(0, bytes received - furthest point so far). With 3000, 1000 and
    // then all 5448 bytes, the reports are 3000, 0 and 5448 - 3000 = 2448. A 503 has no file bytes
    // and leaves the furthest point at 2000, so a third attempt of 3000 reports 1000.
    const std::vector<Caso> casos = {
        {"half, then whole", {2724, tudo}, {2724, 2724}, true},
        {"shorter second attempt", {3000, 1000, tudo}, {3000, 0, 2448}, true},
        {"each attempt further", {1000, 4000, tudo}, {1000, 3000, 1448}, true},
        {"dropped, 503, dropped", {2000, status503, 3000}, {2000, 0, 1000}, false},
        {"dropped thrice", {2000, 5000, 100}, {2000, 3000, 0}, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorBruto srv([&](int fd, const std::string&, int i) {
            const int n = c.tentativas.at(std::size_t(i));
            if (n == status503) {
                ServidorBruto::enviar(fd, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 7\r\n\r\nocupado");
                return;
            }
            // The full length is announced even when fewer bytes follow, so the client can tell a
            // drop from a shorter file.
            ServidorBruto::enviar(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(conteudo.size()) +
                                          "\r\nConnection: close\r\n\r\n" +
                                          conteudo.substr(0, n == tudo ? conteudo.size() : std::size_t(n)));
        });
        // Each call is put down to the attempt the server is answering.
        std::vector<int64_t> relatado(c.tentativas.size(), 0);
        // Calls are counted apart from their bytes, since an attempt that only repeats known bytes
        // reports a sum of 0 but must still call.
        std::vector<int> chamadas(c.tentativas.size(), 0);
        const fs::path destino = pasta() / "retentado.bin";
        ClienteApi api(QString::fromStdString(srv.base()), QString("t"), rapidos(milliseconds(5)));
        Saidas saidas;
        const std::string msg = falhaDe([&] {
            api.downloadFile("sistema/lib/a.jar", destino, [&](int64_t n) {
                // Attempts run one after another, so the number of requests received so far, less
                // one, is the index of the current attempt.
                const std::size_t tentativa = std::size_t(srv.pedidos() - 1);
                // Zero is allowed here, for a chunk that lies wholly below the furthest point.
                EXPECT_GE(n, 0);
                relatado.at(tentativa) += n;
                ++chamadas.at(tentativa);
            });
        });
        saidas.err();  // ends the capture, so failures below are shown
        EXPECT_EQ(msg.empty(), c.sucesso) << msg;
        EXPECT_EQ(srv.pedidos(), int(c.tentativas.size()));
        EXPECT_EQ(relatado, c.porTentativa);
        // Every attempt that received bytes still made its calls, so the label refreshes.
        for (std::size_t t = 0; t < c.tentativas.size(); ++t) {
            if (c.tentativas[t] != status503) {
                EXPECT_GE(chamadas[t], 1) << "attempt " << t + 1;
            }
        }
        if (c.sucesso) {
            // Proves that the retry overwrote the partial file; appending would leave the first
            // bytes twice.
            EXPECT_EQ(ler(destino), conteudo);
        }
    }
}

TEST_F(ClienteApiTest, StopRequests) {
    struct Resultado {
        std::string mensagem;
        bool aindaPedida = false;
    };
    // Runs the download on a thread with its own stop token and stops it once
    // `chegou` holds: the state the stop is meant to find the client in.
    const auto pararDurante = [&](ClienteApi& api, const std::function<bool()>& chegou) {
        Resultado r;
        std::jthread t([&](std::stop_token st) {
            // Ties the token to this thread, which is where interrupcao::pedida() looks for it, so
            // the scope must open before the download starts.
            nortavo::interrupcao::Escopo escopo(st);
            r.mensagem = falhaDe([&] { api.downloadFile("x", pasta() / "parado", {}); });
            // Read on this thread while the scope is still open: the client must leave the stop
            // request visible to its caller, not use it up.
            r.aindaPedida = nortavo::interrupcao::pedida();
        });
        // A failed wait is noted without leaving, so the thread is still stopped and joined.
        EXPECT_TRUE(esperarAte(chegou));
        t.request_stop();
        // The thread writes to r, so it must have ended before r is returned.
        t.join();
        return r;
    };

    std::atomic<ServidorBruto*> mudoPtr{nullptr};
    ServidorBruto mudo([&](ServidorBruto::Conexao, const std::string&, int) { mudoPtr.load()->segurar(); });
    mudoPtr = &mudo;
    // Both waits last a minute, so a prompt return with the stop's message can only come from the
    // stop.
    ClienteApi api(QString::fromStdString(mudo.base()), QString("t"), rapidos(seconds(60), seconds(60)));
    // Waiting for the answer: the server holds the request it got.
    const Resultado esperando = [&] {
        // Kept inside this lambda so that the capture has ended before the second one below
        // begins.
        Saidas saidas;
        return pararDurante(api, [&] { return mudo.pedidos() >= 1; });
    }();
    EXPECT_EQ(esperando.mensagem, "Operação interrompida");
    EXPECT_TRUE(esperando.aindaPedida);

    ServidorTeste srv;
    srv.get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("ocupado", "text/plain");
    });
    ClienteApi api5xx(QString::fromStdString(srv.base()), QString("t"), rapidos(seconds(60)));
    Saidas saidas;
    // In the back-off after the 503: its sleep is under way.
    SonoObservado sono;
    // Stops only once a sleep has been counted; an earlier stop could catch the client still in
    // the request.
    const Resultado backoff = pararDurante(api5xx, [&] { return sono.sonos() >= 1; });
    const std::string err = saidas.err();
    EXPECT_EQ(sono.sonos(), 1) << "the back-off after the stop does not sleep";
    EXPECT_EQ(backoff.mensagem, "Download interrompido durante backoff");
    EXPECT_TRUE(backoff.aindaPedida);
    EXPECT_EQ(srv.registros().size(), 1u);
    // The interrupted back-off is itself logged as the failure of attempt 1, with the usual retry
    // wording. The next back-off then ends without sleeping and no second request goes out.
    EXPECT_EQ(err,
              "[ClienteApi] Erro 5xx ao baixar x: 503 - ocupado\n"
              "[ClienteApi] Falha ao baixar (tentativa 1): Download interrompido durante backoff - tentando novamente\n");
}

TEST_F(ClienteApiTest, BadDestinationsAndUnformableRequests) {
    ServidorTeste srv;
    srv.get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("[]", "application/json"); });
    ClienteApi api(QString::fromStdString(srv.base()), QString("t"), rapidos(milliseconds(10)));

    gravar(pasta() / "arquivo", "x");
    // A plain file stands where a folder is needed, so the parent folders can't be created.
    const fs::path sobArquivo = pasta() / "arquivo" / "sub" / "f.bin";
    EXPECT_EQ(falhaDe([&] { api.downloadFile("x", sobArquivo, {}); }),
              "Não foi possível criar diretório: " + (pasta() / "arquivo" / "sub").string());
    // The folders are made before the network is used, and this failure isn't retried.
    EXPECT_TRUE(srv.registros().empty());

    // A folder in the destination's place: every attempt fails to open it.
    fs::create_directories(pasta() / "pasta-no-lugar");
    {
        Saidas saidas;
        EXPECT_THAT(falhaDe([&] { api.downloadFile("x", pasta() / "pasta-no-lugar", {}); }),
                    HasSubstr("Não foi possível gravar"));
        EXPECT_EQ(contar(saidas.err(), "tentando novamente"), 2);
    }
    // The file is opened once per attempt and only after the server was asked, hence three
    // requests although none could be stored.
    EXPECT_EQ(srv.registros().size(), 3u);

    const auto antes = srv.registros().size();
    // A base with no scheme, one with a scheme that isn't HTTP, one with a space in it, and a
    // token whose line break can't stand in a single header value.
    for (const auto& [base, token] : std::vector<std::pair<QString, QString>>{
             {"nao e uma url", "t"}, {"ftp://127.0.0.1/x", "t"}, {"http://127.0.0.1:1/com espaco", "t"}, {QString::fromStdString(srv.base()), "a\r\nX-Outro: 1"}}) {
        ClienteApi ruim(base, token);
        try {
            ruim.downloadFile("x", pasta() / "ruim", {});
            ADD_FAILURE() << "download should fail";
        } catch (const nortavo::IoError& e) {
            EXPECT_STREQ(e.what(), "Erro ao construir URL de download");
            // The download wraps the underlying failure, so the cause must still be reachable
            // behind the general message.
            EXPECT_TRUE(e.causa());
        }
        // The listing reports the same bad input differently: a Falha that is not an IoError. The
        // IoError clause comes first so that such an exception is told apart.
        try {
            ruim.listFolderWithSize("x");
            ADD_FAILURE() << "listing should fail";
        } catch (const nortavo::IoError&) {
            ADD_FAILURE() << "not an I/O failure";
        } catch (const nortavo::Falha& e) {
            EXPECT_STRNE(e.what(), "");
        }
    }
    // All four must be refused before anything is sent, even the last, whose base is a server that
    // would answer.
    EXPECT_EQ(srv.registros().size(), antes);
}

TEST(RemoteFileValue, EqualityHashAndText) {
    const RemoteClient::RemoteFile a{"a.jar", 10}, b{"a.jar", 10}, c{"a.jar", 11}, d{"b.jar", 10};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    // Equal values must hash alike, or unordered containers would keep duplicates.
    EXPECT_EQ(std::hash<RemoteClient::RemoteFile>{}(a), std::hash<RemoteClient::RemoteFile>{}(b));
    // Hashes in general may collide; this asks only that the size takes part, as the two names are
    // the same.
    EXPECT_NE(std::hash<RemoteClient::RemoteFile>{}(a), std::hash<RemoteClient::RemoteFile>{}(c));
    EXPECT_THAT(a.toString().toStdString(), testing::AllOf(HasSubstr("a.jar"), HasSubstr("10")));
}
