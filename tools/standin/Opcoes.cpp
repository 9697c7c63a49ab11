/*
 * Turns the command-line arguments into an Opcoes in one pass from left to right and supplies the
 * usage text. An option with a value consumes the next argument, and the helpers convert and check
 * numbers, metadata modes and version lists. Any bad input ends the reading with
 * std::invalid_argument, whose message names the option or the unknown argument, so a caller never
 * gets a half-filled result.
 */
#include "Opcoes.h"

#include <charconv>
#include <map>
#include <stdexcept>

namespace nortavo::standin {
namespace {

// from_chars skips no blanks and takes no plus sign, and p must reach the end, so "80", " 80",
// "+80" and "80x" give one valid number and three errors. A value too big for 64 bits sets erro.
// The limits are inclusive, and callers that cast to int rely on maximo being small enough for it.
std::int64_t lerInteiro(const std::string& opcao, const std::string& texto, std::int64_t minimo,
                        std::int64_t maximo) {
    std::int64_t valor = 0;
    const auto* fim = texto.data() + texto.size();
    auto [p, erro] = std::from_chars(texto.data(), fim, valor);
    if (texto.empty() || erro != std::errc() || p != fim || valor < minimo || valor > maximo) {
        throw std::invalid_argument(opcao + ": numero invalido: " + texto);
    }
    return valor;
}

RespostaMetadata lerMetadata(const std::string& texto) {
    static const std::map<std::string, RespostaMetadata> nomes{
        {"normal", RespostaMetadata::Normal},
        {"empty", RespostaMetadata::ArrayVazio},
        {"null", RespostaMetadata::Null},
        {"no-download-url", RespostaMetadata::SemDownloadUrl},
        {"no-java-version", RespostaMetadata::SemJavaVersion},
        {"empty-java-version", RespostaMetadata::JavaVersionVazia},
        {"304", RespostaMetadata::Status304},
        {"500", RespostaMetadata::Status500},
    };
    auto it = nomes.find(texto);
    if (it == nomes.end()) throw std::invalid_argument("--metadata: modo desconhecido: " + texto);
    return it->second;
}

// "21.0.5" gives {21, 0, 5}. Each part must be a number, so "", "21." and "21..5" throw on their
// empty part.
std::vector<int> lerVersao(const std::string& texto) {
    std::vector<int> numeros;
    std::size_t inicio = 0;
    while (true) {
        auto ponto = texto.find('.', inicio);
        // Without another dot the rest of the text is the last part; npos is passed on as it is,
        // because subtracting inicio from it would give a meaningless length.
        auto parte = texto.substr(inicio, ponto == std::string::npos ? std::string::npos : ponto - inicio);
        numeros.push_back(static_cast<int>(lerInteiro("--java-version", parte, 0, 1'000'000)));
        if (ponto == std::string::npos) return numeros;
        inicio = ponto + 1;
    }
}

}  // namespace

// Options may come in any order, and when one is repeated its last value wins.
Opcoes lerOpcoes(const std::vector<std::string>& args) {
    Opcoes o;
    bool temRaiz = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the value, so the loop's own ++i then goes to the next option. It must be
        // called once per option. The next argument is taken as it is, even if it starts with
        // "--".
        auto valor = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + ": falta o valor");
            return args[++i];
        };
        if (a == "--root") {
            o.raiz = valor();
            temRaiz = true;
        } else if (a == "--port") {
            // The reference a was bound before valor() moved i, so an error message still names
            // the option and not its value. Port 0 is accepted and means any free port.
            o.porta = static_cast<int>(lerInteiro(a, valor(), 0, 65535));
        } else if (a == "--token") {
            o.token = valor();
        } else if (a == "--always-401") {
            o.sempre401 = true;
        } else if (a == "--fault-match") {
            o.filtroFalhas = valor();
        } else if (a == "--fail-5xx") {
            o.falhas5xx = static_cast<int>(lerInteiro(a, valor(), 0, 1'000'000));
        } else if (a == "--fail-status") {
            // Limited to 500-599, so the failure set up here stays a server error.
            o.status5xx = static_cast<int>(lerInteiro(a, valor(), 500, 599));
        } else if (a == "--delay-ms") {
            o.atrasoMs = static_cast<int>(lerInteiro(a, valor(), 0, 3'600'000));
        } else if (a == "--drop") {
            o.quedas = static_cast<int>(lerInteiro(a, valor(), 0, 1'000'000));
        } else if (a == "--drop-after") {
            // This one stays 64 bits wide, so a cut can lie beyond 2 GiB in a large file.
            o.quedaAposBytes = lerInteiro(a, valor(), 0, INT64_MAX);
        } else if (a == "--metadata") {
            o.metadata = lerMetadata(valor());
        } else if (a == "--java-version") {
            o.javaVersion = lerVersao(valor());
        } else if (a == "--jdk-archive") {
            o.arquivoJdk = valor();
        } else if (a == "--jdk-no-length") {
            o.jdkSemTamanho = true;
        } else {
            throw std::invalid_argument("opcao desconhecida: " + a);
        }
    }
    // Checked after the loop because --root may stand anywhere. The flag records that the option
    // was given, so an empty value still counts as given.
    if (!temRaiz) throw std::invalid_argument("--root e obrigatorio");
    return o;
}

// The limits and modes listed here repeat those in lerOpcoes and lerMetadata and must be changed
// together with them. In the raw string, a closing parenthesis directly followed by a double quote
// would end the text early.
std::string textoUso() {
    return R"(Uso: nortavo-standin --root PASTA [--port N] [opcoes]

Serve, em http://127.0.0.1:N, a partir de PASTA:
  /api/v1/installer/folder?directory=D    lista de arquivos de PASTA/D (JSON: name, size)
  /api/v1/installer/download?filePath=F   o arquivo PASTA/F, com Last-Modified
  /api/v1/installer/banco-base            PASTA/sistema/banco-base.zip
  /metadata/v1/zulu/packages/?...         metadados do Java 21 (um pacote)
  /zulu/bin/ARQUIVO                       o arquivo do runtime (PASTA/zulu/bin)
  /arquivos/ARQUIVO                       o pacote do MySQL (PASTA/arquivos)
--port 0 escolhe uma porta livre; a primeira linha da saida e sempre a porta.

Servico de releases:
  --token T             exige X-Installer-Token igual a T (senao 401)
  --always-401          responde 401 a todo pedido de /api/v1
Falhas dos downloads de arquivos (releases, runtime, pacote MySQL):
  --fault-match TEXTO   so os downloads cujo caminho contem TEXTO (padrao: todos)
  --fail-5xx N          os N primeiros respondem com erro 5xx
  --fail-status S       o status desse erro (500-599, padrao 503)
  --delay-ms MS         espera MS milissegundos antes dos cabecalhos
  --drop N              os N primeiros (apos os 5xx) cortam a conexao no meio do corpo
  --drop-after BYTES    ponto do corte (padrao: metade do arquivo)
Metadados e runtime:
  --metadata MODO       normal | empty | null | no-download-url | no-java-version |
                        empty-java-version | 304 | 500
  --java-version V      versao anunciada (padrao 21.0.5)
  --jdk-archive CAMINHO arquivo do runtime abaixo de PASTA (padrao: o primeiro .zip de zulu/bin)
  --jdk-no-length       envia o runtime sem Content-Length (chunked)
)";
}

}  // namespace nortavo::standin
