#pragma once
// What the small stand-in programs (tools/, the tests' fake program) ask of
// their own process the same way on both platforms: the arguments as UTF-8
// (on Windows from the wide command line, which keeps any character) and the
// program's own file.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace programa {

#ifdef _WIN32
inline std::string utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

inline std::vector<std::string> argumentos(int, char**) {
    int n = 0;
    wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> r;
    for (int i = 1; w && i < n; ++i) r.push_back(utf8(w[i]));
    LocalFree(w);
    return r;
}

inline std::filesystem::path proprio(const char*) {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return std::filesystem::path(std::wstring(buf, n));
}
#else
inline std::vector<std::string> argumentos(int argc, char** argv) { return {argv + 1, argv + argc}; }

inline std::filesystem::path proprio(const char* argv0) {
    std::error_code erro;
    const auto p = std::filesystem::canonical("/proc/self/exe", erro);
    return erro ? std::filesystem::absolute(argv0) : p;
}
#endif

}  // namespace programa
