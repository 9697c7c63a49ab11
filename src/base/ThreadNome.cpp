#include "ThreadNome.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace nortavo::thread {
namespace {
std::atomic<int> contador{0};

// Trivially destructible on purpose: with MinGW-w64's emulated TLS a thread_local
// destructor runs after the thread's TLS block was freed, and a std::string
// there frees its buffer through freed memory, corrupting the heap.
struct NomeFixo {
    static constexpr std::size_t MAX = 63;
    char texto[MAX + 1];
    std::size_t tamanho;

    void definir(std::string_view nome) {
        tamanho = std::min(nome.size(), MAX);
        std::copy_n(nome.data(), tamanho, texto);
    }
};
thread_local NomeFixo nomeAtual{};

// Static initialisation runs on the process's first thread.
struct MarcaMain {
    MarcaMain() { nomeAtual.definir("main"); }
} marcaMain;
}  // namespace

void setNome(const std::string& nome) {
    nomeAtual.definir(nome);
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

std::string nome() {
    if (nomeAtual.tamanho == 0) nomeAtual.definir("thread-" + std::to_string(++contador));
    return std::string(nomeAtual.texto, nomeAtual.tamanho);
}

}  // namespace nortavo::thread
