#include "ThreadNome.h"

#include <atomic>
#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace nortavo::thread {
namespace {
std::atomic<int> contador{0};
thread_local std::string nomeAtual;

// Static initialisation runs on the process's first thread.
struct MarcaMain {
    MarcaMain() { nomeAtual = "main"; }
} marcaMain;
}  // namespace

void setNome(const std::string& nome) {
    nomeAtual = nome;
#ifdef _WIN32
    // Debuggers and crash dumps show it; looked up, as older Windows lack it.
    using Definir = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto definir = reinterpret_cast<Definir>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (definir) definir(GetCurrentThread(), std::wstring(nome.begin(), nome.end()).c_str());
#else
    pthread_setname_np(pthread_self(), nome.substr(0, 15).c_str());  // kernel limit: 15 chars
#endif
}

const std::string& nome() {
    if (nomeAtual.empty()) nomeAtual = "thread-" + std::to_string(++contador);
    return nomeAtual;
}

}  // namespace nortavo::thread
