#include "ThreadNome.h"

#include <atomic>
#ifndef _WIN32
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
#ifndef _WIN32
    pthread_setname_np(pthread_self(), nome.substr(0, 15).c_str());  // kernel limit: 15 chars
#endif
}

const std::string& nome() {
    if (nomeAtual.empty()) nomeAtual = "thread-" + std::to_string(++contador);
    return nomeAtual;
}

}  // namespace nortavo::thread
