// Records each call as one line, its arguments separated by tabs (UTF-8),
// appended to the file named by NORTAVO_MSIEXEC_LOG (else msiexec-chamadas.txt
// beside this program), and returns 0 as a finished install would.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ProgramaProprio.h"

namespace {

std::filesystem::path destino(const char* argv0) {
#ifdef _WIN32
    if (const wchar_t* valor = _wgetenv(L"NORTAVO_MSIEXEC_LOG"); valor && *valor) return valor;
#else
    if (const char* valor = std::getenv("NORTAVO_MSIEXEC_LOG"); valor && *valor) return valor;
#endif
    return programa::proprio(argv0).parent_path() / "msiexec-chamadas.txt";
}

}  // namespace

int main(int argc, char** argv) {
    std::ofstream saida(destino(argv[0]), std::ios::app | std::ios::binary);
    const auto args = programa::argumentos(argc, argv);
    for (std::size_t i = 0; i < args.size(); ++i) saida << (i > 0 ? "\t" : "") << args[i];
    saida << '\n';
    return 0;
}
