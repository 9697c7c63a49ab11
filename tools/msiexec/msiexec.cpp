// Records each call as one line, its arguments separated by tabs, appended to
// the file named by NORTAVO_MSIEXEC_LOG (else msiexec-chamadas.txt beside this
// program), and returns 0 as a finished install would.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

int main(int argc, char** argv) {
    std::filesystem::path destino;
    if (const char* valor = std::getenv("NORTAVO_MSIEXEC_LOG"); valor && *valor) {
        destino = valor;
    } else {
        std::error_code erro;
        const auto proprio = std::filesystem::canonical("/proc/self/exe", erro);
        destino = (erro ? std::filesystem::path(argv[0]) : proprio).parent_path() / "msiexec-chamadas.txt";
    }
    std::ofstream saida(destino, std::ios::app | std::ios::binary);
    for (int i = 1; i < argc; ++i) saida << (i > 1 ? "\t" : "") << argv[i];
    saida << '\n';
    return 0;
}
