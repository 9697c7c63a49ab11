// A program that stands in for an outside one (the MySQL client, sc) in tests,
// the same on every platform: it follows the steps of NAME.roteiro beside its
// own file, one per line, "step argument":
//   argumentos FILE   writes its arguments to FILE, one per line (UTF-8)
//   colchetes         writes its arguments to standard output, each as "[arg]\n"
//   pid FILE          writes its process id to FILE (whole or not at all)
//   opcoes FILE       copies the file that --defaults-extra-file=... (its first
//                     argument) names to FILE
//   acesso FILE       writes who may use that file: the mode in octal, or on
//                     Windows its owner and access list
//   entrada FILE|-    reads its whole standard input into FILE, or discards it
//   ler N             reads N bytes of its input (fewer at its end)
//   lento             reads its input 64 KiB at a time, 0.1 s apart, to the end
//   saida TEXT        writes TEXT to standard output (escapes \n \r \t \\ \xHH)
//   erro TEXT         the same on standard error
//   encher N          writes N bytes to each output at once, alongside the next
//                     steps: lines "0123456789" on one, "abcdefghij" on the other
//   fechar-erro       closes its standard error
//   fechar-entrada    closes its standard input
//   dormir MS         sleeps
//   se-argumentos TEXT  goes on only if its arguments, joined by spaces, are
//                     TEXT; else skips to the line "senao" (which ends the
//                     first branch otherwise)
//   esperar FILE      waits until FILE exists (10 s at most)
//   local FILE        writes its working folder and its number of arguments to
//                     FILE, a line each (whole or not at all)
//   console FILE      writes "sim" to FILE when it has a console, else "nao"
//                     (a terminal elsewhere than on Windows)
//   abortar           ends abnormally (killed)
//   sair N            ends with exit code N (0 after the last step)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AcessoArquivo.h"
#include "ProgramaProprio.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

#include <csignal>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
fs::path caminho(const std::string& texto) { return fs::u8path(texto); }
unsigned long idDoProcesso() { return GetCurrentProcessId(); }
#else
fs::path caminho(const std::string& texto) { return texto; }
unsigned long idDoProcesso() { return static_cast<unsigned long>(::getpid()); }
#endif

std::string desescapar(const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            r += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'n') r += '\n';
        else if (c == 'r') r += '\r';
        else if (c == 't') r += '\t';
        else if (c == 'x' && i + 2 < s.size()) {
            r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else r += c;
    }
    return r;
}

void escrever(std::FILE* f, const std::string& texto) {
    std::fwrite(texto.data(), 1, texto.size(), f);
    std::fflush(f);
}

std::size_t ler(std::size_t maximo, std::ostream* destino) {
    std::vector<char> buf(65536);
    std::size_t total = 0;
    while (total < maximo) {
        const std::size_t n = std::fread(buf.data(), 1, std::min(buf.size(), maximo - total), stdin);
        if (n == 0) break;
        if (destino) destino->write(buf.data(), static_cast<std::streamsize>(n));
        total += n;
    }
    return total;
}

void encher(std::FILE* f, std::size_t bytes, const std::string& linha) {
    std::string bloco;
    while (bloco.size() < 65536) bloco += linha;
    while (bytes > 0) {
        const std::size_t n = std::min(bytes, bloco.size());
        if (std::fwrite(bloco.data(), 1, n, f) != n) break;
        bytes -= n;
    }
    std::fflush(f);
}

std::string juntar(const std::vector<std::string>& v) {
    std::string r;
    for (const auto& s : v) r += (r.empty() ? "" : " ") + s;
    return r;
}

[[noreturn]] void abortar() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 9);
#else
    std::raise(SIGKILL);
#endif
    std::_Exit(9);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const auto args = programa::argumentos(argc, argv);
    fs::path roteiro = programa::proprio(argv[0]);
    roteiro.replace_extension(".roteiro");
    std::ifstream passos(roteiro, std::ios::binary);
    if (!passos) {
        std::fprintf(stderr, "programa-falso: sem roteiro\n");
        return 127;
    }
    std::vector<std::thread> enchendo;
    const auto fim = [&](int codigo) {
        for (auto& t : enchendo) t.join();
        std::fflush(stdout);
        std::exit(codigo);
    };
    const std::string opcaoArquivo = "--defaults-extra-file=";
    const fs::path arquivoOpcoes = !args.empty() && args[0].starts_with(opcaoArquivo)
                                       ? caminho(args[0].substr(opcaoArquivo.size()))
                                       : fs::path();
    bool pulando = false;
    std::string linha;
    while (std::getline(passos, linha)) {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        const auto espaco = linha.find(' ');
        const std::string passo = linha.substr(0, espaco);
        const std::string arg = espaco == std::string::npos ? "" : linha.substr(espaco + 1);
        if (passo == "senao") {
            pulando = !pulando;
            continue;
        }
        if (pulando || passo.empty()) continue;
        if (passo == "argumentos") {
            std::ofstream f(caminho(arg), std::ios::binary);
            for (const auto& a : args) f << a << '\n';
        } else if (passo == "colchetes") {
            for (const auto& a : args) escrever(stdout, "[" + a + "]\n");
        } else if (passo == "pid") {
            const fs::path destino = caminho(arg), provisorio = caminho(arg + ".tmp");
            std::ofstream(provisorio, std::ios::binary) << idDoProcesso() << '\n';
            std::error_code erro;
            fs::rename(provisorio, destino, erro);
        } else if (passo == "esperar") {
            for (int i = 0; i < 200 && !fs::exists(caminho(arg)); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } else if (passo == "local") {
            const fs::path destino = caminho(arg), provisorio = caminho(arg + ".tmp");
            {
                std::ofstream f(provisorio, std::ios::binary);
                const auto pasta = fs::current_path().u8string();
                f << std::string(pasta.begin(), pasta.end()) << '\n' << args.size() << '\n';
            }
            std::error_code erro;
            fs::rename(provisorio, destino, erro);
        } else if (passo == "opcoes") {
            std::error_code erro;
            fs::copy_file(arquivoOpcoes, caminho(arg), fs::copy_options::overwrite_existing, erro);
        } else if (passo == "acesso") {
            std::ofstream f(caminho(arg), std::ios::binary);
#ifdef _WIN32
            f << acessoDoArquivo(arquivoOpcoes);
#else
            std::error_code erro;
            const auto modo = static_cast<unsigned>(fs::status(arquivoOpcoes, erro).permissions() & fs::perms::mask);
            std::ostringstream octal;
            octal << std::oct << modo;
            f << octal.str();
#endif
        } else if (passo == "entrada") {
            if (arg == "-") {
                ler(SIZE_MAX, nullptr);
            } else {
                std::ofstream f(caminho(arg), std::ios::binary);
                ler(SIZE_MAX, &f);
            }
        } else if (passo == "ler") {
            ler(std::stoull(arg), nullptr);
        } else if (passo == "lento") {
            while (ler(65536, nullptr) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else if (passo == "saida") {
            escrever(stdout, desescapar(arg));
        } else if (passo == "erro") {
            escrever(stderr, desescapar(arg));
        } else if (passo == "encher") {
            const std::size_t n = std::stoull(arg);
            enchendo.emplace_back([n] { encher(stdout, n, "0123456789\n"); });
            enchendo.emplace_back([n] { encher(stderr, n, "abcdefghij\n"); });
        } else if (passo == "fechar-erro") {
            std::fclose(stderr);
        } else if (passo == "fechar-entrada") {
            std::fclose(stdin);
        } else if (passo == "dormir") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(arg)));
        } else if (passo == "se-argumentos") {
            pulando = juntar(args) != arg;
        } else if (passo == "console") {
#ifdef _WIN32
            const HANDLE h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
            const bool tem = h != INVALID_HANDLE_VALUE;
            if (tem) CloseHandle(h);
#else
            std::FILE* tty = std::fopen("/dev/tty", "r");
            const bool tem = tty != nullptr;
            if (tty) std::fclose(tty);
#endif
            std::ofstream(caminho(arg), std::ios::binary) << (tem ? "sim" : "nao");
        } else if (passo == "abortar") {
            abortar();
        } else if (passo == "sair") {
            fim(std::stoi(arg));
        } else {
            std::fprintf(stderr, "programa-falso: passo desconhecido: %s\n", passo.c_str());
            return 126;
        }
    }
    fim(0);
}
