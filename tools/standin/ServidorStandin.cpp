/*
 * Answers HTTP GET requests from files below one root folder, with faults switched on by options.
 * The constructor resolves the root, picks the runtime archive and registers the routes; abrir
 * then binds the port and servir blocks while requests are handled. Release routes pass through
 * autorizado before listarPasta or servirArquivo, and both of these turn the requested path into a
 * real one through resolverCaminho. The library runs handlers on several threads, so the two fault
 * counters, which all downloads share, are atomic.
 */
#include "ServidorStandin.h"

#include "CaminhoSeguro.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace nortavo::standin {
namespace fs = std::filesystem;

namespace {

// Largest piece servirArquivo reads and sends in one step; each transfer holds one buffer of this
// size.
constexpr std::size_t BLOCO = 64 * 1024;
constexpr const char* CAMINHO_METADATA = "/metadata/v1/zulu/packages/";
constexpr const char* PASTA_JDK = "zulu/bin";

// Returns the text as a quoted JSON string. The loop uses unsigned char because a signed byte from
// 0x80 up would be negative, pass the c < 0x20 test and be escaped wrongly; such bytes go out
// unchanged.
std::string jsonTexto(const std::string& s) {
    std::string r = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': r += "\\\""; break;
        case '\\': r += "\\\\"; break;
        case '\n': r += "\\n"; break;
        case '\r': r += "\\r"; break;
        case '\t': r += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                r += buf;
            } else {
                r += static_cast<char>(c);
            }
        }
    }
    return r + "\"";
}

std::string dataHttp(fs::file_time_type quando) {
    // The file clock has its own epoch, so the time moves to the system clock first. The cast then
    // brings it to the duration to_time_t accepts, and fractions of a second are lost.
    auto sys = std::chrono::file_clock::to_sys(quando);
    std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
    std::tm tm{};
#ifdef _WIN32
    // The two variants take their arguments in opposite order. Both fill the caller's tm, so
    // parallel requests don't share the static buffer of plain gmtime.
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

// Takes one unit of a fault counter; false when none is left.
bool consumir(std::atomic<int>& restantes) {
    int atual = restantes.load();
    while (atual > 0) {
        // A failed exchange reloads atual, so the loop tests the fresh value before trying again.
        // With one unit left and two threads, one takes it and the other sees 0 and gets false;
        // the counter can't drop below zero.
        if (restantes.compare_exchange_weak(atual, atual - 1)) return true;
    }
    return false;
}

// Returns void so that handlers can answer and leave in one statement, as in return texto(...).
void texto(httplib::Response& res, int status, const std::string& corpo) {
    res.status = status;
    res.set_content(corpo, "text/plain; charset=utf-8");
}

// The first .zip of zulu/bin, by name: the runtime archive the metadata names.
std::string acharArquivoJdk(const fs::path& raiz) {
    std::vector<std::string> nomes;
    std::error_code erro;
    // With the error code, a missing folder gives an empty range instead of an exception, and the
    // function returns an empty string.
    for (const auto& e : fs::directory_iterator(raiz / PASTA_JDK, erro)) {
        auto nome = e.path().filename().string();
        // The length test drops a file named just ".zip".
        if (e.is_regular_file() && nome.size() > 4 && nome.ends_with(".zip")) nomes.push_back(nome);
    }
    if (nomes.empty()) return {};
    // Directory order is unspecified; sorting makes the choice repeatable. The order is by
    // character, so "10.zip" comes before "9.zip".
    std::sort(nomes.begin(), nomes.end());
    return std::string(PASTA_JDK) + "/" + nomes.front();
}

}  // namespace

// The initializers depend on the member order in the class: raiz_ reads opcoes_, and arquivoJdk_
// reads both. canonical throws if the root doesn't exist.
ServidorStandin::ServidorStandin(Opcoes opcoes)
    : opcoes_(std::move(opcoes)),
      raiz_(fs::canonical(opcoes_.raiz)),
      arquivoJdk_(opcoes_.arquivoJdk.empty() ? acharArquivoJdk(raiz_) : opcoes_.arquivoJdk),
      falhasRestantes_(opcoes_.falhas5xx),
      quedasRestantes_(opcoes_.quedas) {
    // A slow reader (a paused download) must not be cut off by the server.
    http_.set_write_timeout(300, 0);
    // No SO_REUSEPORT (the library's default): a port in use must fail, not be shared.
    http_.set_socket_options([](socket_t sock) {
        int sim = 1;
#ifdef _WIN32
        // On Windows SO_REUSEADDR would let another socket bind the same port, so exclusive use is
        // requested instead.
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&sim), sizeof sim);
#else
        // Here the option lets a restarted server bind while old connections are still in
        // TIME_WAIT.
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
#endif
    });
    // The log goes to stderr, which leaves stdout to the port line that scripts read.
    http_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::fprintf(stderr, "[standin] %s %s -> %d\n", req.method.c_str(), req.target.c_str(), res.status);
        std::fflush(stderr);
    });
    registrarRotas();
}

int ServidorStandin::abrir() {
    // Both ways of binding end in the same result, a port or -1. It is kept in porta_ because
    // pacoteJson builds the download address from it.
    porta_ = opcoes_.porta == 0 ? http_.bind_to_any_port("127.0.0.1")
                                : (http_.bind_to_port("127.0.0.1", opcoes_.porta) ? opcoes_.porta : -1);
    return porta_;
}

// Blocks the calling thread, and needs a successful abrir first because it listens on the socket
// bound there.
bool ServidorStandin::servir() { return http_.listen_after_bind(); }

// The library tries routes in the order they were registered and takes the first match, so the
// /api/v1/.* route must stay after the specific ones or it would answer 404 for them.
void ServidorStandin::registrarRotas() {
    using httplib::Request;
    using httplib::Response;
    http_.Get("/api/v1/installer/folder", [this](const Request& req, Response& res) {
        // When autorizado returns false it has already written the 401, so the handler has nothing
        // left to do.
        if (autorizado(req, res)) listarPasta(req, res);
    });
    http_.Get("/api/v1/installer/download", [this](const Request& req, Response& res) {
        if (!autorizado(req, res)) return;
        if (!req.has_param("filePath")) return texto(res, 400, "Parametro filePath ausente");
        servirArquivo(req.get_param_value("filePath"), res, false);
    });
    http_.Get("/api/v1/installer/banco-base", [this](const Request& req, Response& res) {
        if (autorizado(req, res)) servirArquivo("sistema/banco-base.zip", res, false);
    });
    // Any other path of the release service still needs the token first.
    http_.Get(R"(/api/v1/.*)", [this](const Request& req, Response& res) {
        if (autorizado(req, res)) texto(res, 404, "Recurso desconhecido: " + req.path);
    });
    http_.Get(CAMINHO_METADATA, [this](const Request& req, Response& res) { responderMetadata(req, res); });
    // The runtime archive is served without a token. This is the one route that can leave out the
    // length, through jdkSemTamanho.
    http_.Get(R"(/zulu/bin/(.+))", [this](const Request& req, Response& res) {
        servirArquivo(std::string(PASTA_JDK) + "/" + req.matches[1].str(), res, opcoes_.jdkSemTamanho);
    });
    http_.Get(R"(/arquivos/(.+))", [this](const Request& req, Response& res) {
        servirArquivo("arquivos/" + req.matches[1].str(), res, false);
    });
}

// Returns whether the request may go on, and writes the 401 itself if not. sempre401 wins over a
// correct token.
bool ServidorStandin::autorizado(const httplib::Request& req, httplib::Response& res) const {
    bool aceito = !opcoes_.sempre401;
    if (aceito && opcoes_.token) {
        const std::string dado = req.get_header_value("X-Installer-Token");
        const std::string& esperado = *opcoes_.token;
        // Compared in full whatever the first difference, as a real check would be.
        unsigned diferenca = dado.size() != esperado.size() ? 1u : 0u;
        // The loop stops at the shorter length to keep both indexes in range; a length difference
        // is already recorded. Differing bits pile up: "abc" against "abd" leaves 0x63 ^ 0x64 = 7,
        // so the token is refused.
        for (std::size_t i = 0; i < dado.size() && i < esperado.size(); ++i) {
            diferenca |= static_cast<unsigned char>(dado[i]) ^ static_cast<unsigned char>(esperado[i]);
        }
        // A missing header reads as an empty string, so its presence is tested separately.
        aceito = diferenca == 0 && req.has_header("X-Installer-Token");
    }
    if (!aceito) texto(res, 401, "Token do instalador recusado");
    return aceito;
}

void ServidorStandin::listarPasta(const httplib::Request& req, httplib::Response& res) const {
    if (!req.has_param("directory")) return texto(res, 400, "Parametro directory ausente");
    const std::string pedido = req.get_param_value("directory");
    auto pasta = resolverCaminho(raiz_, pedido);
    if (!pasta) return texto(res, 400, "Caminho invalido: " + pedido);
    std::error_code erro;
    if (!fs::is_directory(*pasta, erro)) return texto(res, 404, "Pasta nao encontrada: " + pedido);

    // Plain files only, by name, so every listing of the same folder is the same.
    std::vector<std::pair<std::string, std::uintmax_t>> entradas;
    for (const auto& e : fs::directory_iterator(*pasta, erro)) {
        // symlink_status doesn't follow links, so a link to a file is left out too.
        if (e.symlink_status().type() != fs::file_type::regular) continue;
        entradas.emplace_back(e.path().filename().string(), e.file_size());
    }
    // If the folder can't be opened the loop runs zero times; without this check that would look
    // like an empty folder.
    if (erro) return texto(res, 500, "Falha ao listar: " + erro.message());
    std::sort(entradas.begin(), entradas.end());

    std::string corpo = "[";
    for (const auto& [nome, tamanho] : entradas) {
        // A length above 1 means an entry already follows the opening bracket. An empty folder
        // gives [].
        if (corpo.size() > 1) corpo += ",";
        corpo += "{\"name\":" + jsonTexto(nome) + ",\"size\":" + std::to_string(tamanho) + "}";
    }
    corpo += "]";
    res.set_content(corpo, "application/json");
}

// The order of steps decides which fault a request meets: path errors first, then the delay, the
// 5xx answer and last the dropped transfer. A request answered with 5xx uses up no drop.
void ServidorStandin::servirArquivo(const std::string& relativo, httplib::Response& res, bool semTamanho) {
    auto caminho = resolverCaminho(raiz_, relativo);
    if (!caminho) return texto(res, 400, "Caminho invalido: " + relativo);
    std::error_code erro;
    if (!fs::is_regular_file(*caminho, erro)) return texto(res, 404, "Arquivo nao encontrado: " + relativo);

    // The filter is matched against the relative path as requested; an empty filter is found in
    // any path, so the faults then apply to every file.
    const bool alvo = relativo.find(opcoes_.filtroFalhas) != std::string::npos;
    if (alvo && opcoes_.atrasoMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(opcoes_.atrasoMs));
    // Testing alvo first keeps other files from using up the counter. With falhas5xx at 2, the
    // first two matching requests fail and the third is served.
    if (alvo && consumir(falhasRestantes_)) {
        return texto(res, opcoes_.status5xx, "Falha simulada do servidor para " + relativo);
    }

    const auto tamanho = static_cast<std::int64_t>(fs::file_size(*caminho, erro));
    auto arquivo = std::make_shared<std::ifstream>(*caminho, std::ios::binary);
    // Covers both the size query and the opening, so tamanho isn't used after an error. A failed
    // date query below merely omits the header.
    if (erro || !*arquivo) return texto(res, 500, "Falha ao abrir: " + relativo);
    const auto modificado = fs::last_write_time(*caminho, erro);
    if (!erro) res.set_header("Last-Modified", dataHttp(modificado));

    // A dropped transfer stops sending at `limite` and lets the connection go.
    const bool cortar = alvo && consumir(quedasRestantes_);
    // For a 1000-byte file the default cut is at 500, and a quedaAposBytes of 5000 is lowered to
    // 1000.
    const std::int64_t limite =
        cortar ? std::min(opcoes_.quedaAposBytes.value_or(tamanho / 2), tamanho) : tamanho;
    auto buffer = std::make_shared<std::vector<char>>(BLOCO);

    // The library calls this after servirArquivo has returned, so the file and buffer are held by
    // shared pointers copied into the lambda.
    auto enviar = [arquivo, buffer, limite, cortar](std::size_t offset, httplib::DataSink& sink) {
        const auto pos = static_cast<std::int64_t>(offset);
        // Returning false makes the library abandon the transfer, which is how the drop reaches
        // the client.
        if (cortar && pos >= limite) return false;
        // A resumed download starts at a non-zero offset; consecutive blocks are already in
        // position and skip the seek.
        if (arquivo->tellg() != pos) arquivo->seekg(pos);
        const auto quer = std::min<std::int64_t>(BLOCO, limite - pos);
        // Ends a complete transfer, which the chunked form needs since no length was announced. A
        // 100000-byte file goes out as 65536 and 34464 bytes, then arrives here.
        if (quer <= 0) {
            sink.done();
            return true;
        }
        arquivo->read(buffer->data(), quer);
        const auto lidos = arquivo->gcount();
        // Nothing read before the limit, for instance because the file shrank, ends the transfer
        // instead of looping.
        if (lidos <= 0) return false;
        return sink.write(buffer->data(), static_cast<std::size_t>(lidos));
    };

    if (semTamanho) {
        res.set_chunked_content_provider("application/octet-stream", enviar);
    } else {
        // The full size is announced even when the transfer will be cut, so the client can tell
        // that the body is short.
        res.set_content_provider(static_cast<std::size_t>(tamanho), "application/octet-stream",
                                 [enviar](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     return enviar(offset, sink);
                                 });
    }
}

std::string ServidorStandin::pacoteJson() const {
    const std::string nome = fs::path(arquivoJdk_).filename().string();
    std::string versao = "[";
    // Joins the numbers with commas: 21, 0, 5 becomes [21,0,5].
    for (std::size_t i = 0; i < opcoes_.javaVersion.size(); ++i) {
        versao += (i ? "," : "") + std::to_string(opcoes_.javaVersion[i]);
    }
    versao += "]";

    std::string campos = "{\"availability_type\":\"CA\",\"distro_version\":[21,38,21,0]";
    // Each optional field brings its own leading comma, so leaving one out keeps the JSON valid.
    if (opcoes_.metadata != RespostaMetadata::SemDownloadUrl) {
        campos += ",\"download_url\":" +
                  jsonTexto("http://127.0.0.1:" + std::to_string(porta_) + "/" + arquivoJdk_);
    }
    if (opcoes_.metadata == RespostaMetadata::JavaVersionVazia) {
        campos += ",\"java_version\":[]";
    } else if (opcoes_.metadata != RespostaMetadata::SemJavaVersion) {
        campos += ",\"java_version\":" + versao;
    }
    campos += ",\"latest\":true,\"name\":" + jsonTexto(nome) +
              ",\"openjdk_build_number\":11,\"package_uuid\":\"00000000-0000-4000-8000-000000000021\""
              ",\"product\":\"zulu\"}";
    return campos;
}

void ServidorStandin::responderMetadata(const httplib::Request& req, httplib::Response& res) const {
    // Faults that replace the whole answer come before the parameter check, so they apply to any
    // query. The default covers Normal and the variants pacoteJson shapes.
    switch (opcoes_.metadata) {
    case RespostaMetadata::Status304: res.status = 304; return;
    case RespostaMetadata::Status500: return texto(res, 500, "{\"message\":\"Internal Server Error\"}");
    case RespostaMetadata::Null: return res.set_content("null", "application/json");
    case RespostaMetadata::ArrayVazio: return res.set_content("[]", "application/json");
    default: break;
    }

    // Like the real service, a query for anything but the one package the
    // installer wants finds nothing.
    static const std::map<std::string, std::string> esperado{
        {"java_version", "21"}, {"os", "windows"}, {"arch", "x64"}, {"archive_type", "zip"},
        {"java_package_type", "jdk"}, {"release_status", "ga"}, {"availability_types", "CA"},
        {"page", "1"}, {"page_size", "1"},
    };
    // A missing parameter reads as empty and so counts as a mismatch; extra parameters are
    // ignored. With java_version=17 the mismatch is logged and the answer is [].
    for (const auto& [chave, valor] : esperado) {
        if (req.get_param_value(chave) != valor) {
            std::fprintf(stderr, "[standin] metadata: %s=%s, esperado %s\n", chave.c_str(),
                         req.get_param_value(chave).c_str(), valor.c_str());
            return res.set_content("[]", "application/json");
        }
    }
    res.set_content("[" + pacoteJson() + "]", "application/json");
}

}  // namespace nortavo::standin
