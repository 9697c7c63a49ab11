// Records each call as one line, its arguments separated by tabs (UTF-8),
// appended to the file named by NORTAVO_MSIEXEC_LOG (else msiexec-chamadas.txt
// beside this program), and returns 0 as a finished install would.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

#ifdef _WIN32
std::string utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

std::vector<std::string> argumentos(int, char**) {
    int n = 0;
    wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> r;
    for (int i = 1; w && i < n; ++i) r.push_back(utf8(w[i]));
    LocalFree(w);
    return r;
}

std::filesystem::path destino(const char*) {
    if (const wchar_t* valor = _wgetenv(L"NORTAVO_MSIEXEC_LOG"); valor && *valor) return valor;
    wchar_t proprio[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, proprio, MAX_PATH);
    return std::filesystem::path(std::wstring(proprio, n)).parent_path() / "msiexec-chamadas.txt";
}
#else
std::vector<std::string> argumentos(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::filesystem::path destino(const char* argv0) {
    if (const char* valor = std::getenv("NORTAVO_MSIEXEC_LOG"); valor && *valor) return valor;
    std::error_code erro;
    const auto proprio = std::filesystem::canonical("/proc/self/exe", erro);
    return (erro ? std::filesystem::path(argv0) : proprio).parent_path() / "msiexec-chamadas.txt";
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::ofstream saida(destino(argv[0]), std::ios::app | std::ios::binary);
    const auto args = argumentos(argc, argv);
    for (std::size_t i = 0; i < args.size(); ++i) saida << (i > 0 ? "\t" : "") << args[i];
    saida << '\n';
    return 0;
}
