/*
 * Drives ExecutorSerial with real threads through queueing, stopping and waiting for a stop. Jobs
 * signal through promises, so a stop meant for a running job is sent only after that job has
 * started. Jobs that should react to the stop sleep in nortavo::interrupcao::dormir, which it cuts
 * short. Worker threads are counted from the operating system's side, by name, to see when one
 * exists.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#endif

#include "base/Interrupcao.h"
#include "base/ThreadNome.h"
#include "views/ExecutorSerial.h"

namespace {

using namespace std::chrono_literals;

// Threads of this process whose system name is `nome` (Linux keeps 15 chars;
// Windows keeps the thread's description).
int threadsChamadas(const std::string& nome) {
    int n = 0;
#ifdef _WIN32
    using Ler = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time because older Windows versions lack this function; ler is then null
    // and the count stays 0.
    const auto ler = reinterpret_cast<Ler>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    const HANDLE fotografia = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 e{};
    // Thread32First fails unless dwSize holds the structure's size.
    e.dwSize = sizeof e;
    for (BOOL ok = Thread32First(fotografia, &e); ok; ok = Thread32Next(fotografia, &e)) {
        // A thread snapshot covers the whole system, so threads of other processes are skipped
        // here.
        if (e.th32OwnerProcessID != GetCurrentProcessId()) continue;
        const HANDLE t = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, e.th32ThreadID);
        PWSTR descricao = nullptr;
        if (t && ler && SUCCEEDED(ler(t, &descricao))) {
            if (QString::fromWCharArray(descricao).toStdString() == nome) ++n;
            // GetThreadDescription allocates the text and leaves its release to the caller.
            LocalFree(descricao);
        }
        if (t) CloseHandle(t);
    }
    CloseHandle(fotografia);
#else
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
        // A thread can end between the listing and this open; s then stays empty and is not
        // counted.
        std::ifstream comm(t.path() / "comm");
        std::string s;
        std::getline(comm, s);
        // The tests' 17-character "instalador-worker" is therefore compared as "instalador-work".
        if (s == nome.substr(0, 15)) ++n;
    }
#endif
    return n;
}

}  // namespace

TEST(ExecutorSerial, RunsJobsInQueueOrderOnOneNamedThreadMadeWithTheFirstJob) {
    ExecutorSerial executor("instalador-worker");
    EXPECT_EQ(threadsChamadas("instalador-worker"), 0);

    std::mutex m;
    std::vector<int> ordem;
    std::vector<std::thread::id> ids;
    std::vector<std::string> nomes;
    std::promise<void> fim;
    constexpr int N = 200;
    for (int i = 0; i < N; ++i) {
        executor.enfileirar([&, i] {
            std::lock_guard lock(m);
            ordem.push_back(i);
            ids.push_back(std::this_thread::get_id());
            nomes.push_back(nortavo::thread::nome());
            // Thrown after the pushes, so job 3 still appears in all three lists, and unwinding
            // releases the mutex for job 4.
            if (i == 3) throw std::runtime_error("a failing job ends only itself");
            // With jobs run in order, the last one signals after the other 199 have recorded their
            // entries.
            if (i == N - 1) fim.set_value();
        });
    }
    ASSERT_EQ(fim.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(threadsChamadas("instalador-worker"), 1);

    // The last job signals while it still holds the mutex, so taking it here waits until that job
    // lets go.
    std::lock_guard lock(m);
    ASSERT_EQ(ordem.size(), size_t(N));
    for (int i = 0; i < N; ++i) {
        EXPECT_EQ(ordem[i], i);
        EXPECT_EQ(ids[i], ids[0]);
        EXPECT_EQ(nomes[i], "instalador-worker");
    }
    EXPECT_NE(ids[0], std::this_thread::get_id());
}

TEST(ExecutorSerial, PararInterruptsTheRunningJobAndDropsTheQueue) {
    ExecutorSerial executor("instalador-worker");
    std::promise<void> comecou;
    std::promise<bool> acordouPorParada;
    std::atomic<int> depois{0};
    executor.enfileirar([&] {
        comecou.set_value();
        // dormir returns false when interrupted, so true is stored only if the stop woke it. A
        // sleep that ran its full 30s would already miss the 10s wait below.
        acordouPorParada.set_value(!nortavo::interrupcao::dormir(30s));
    });
    // Waits behind the sleeping job, so it is still queued when the stop arrives.
    executor.enfileirar([&] { ++depois; });
    ASSERT_EQ(comecou.get_future().wait_for(10s), std::future_status::ready);

    executor.parar();
    auto acordou = acordouPorParada.get_future();
    ASSERT_EQ(acordou.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(acordou.get());
    executor.enfileirar([&] { ++depois; });  // refused after a stop
    // The worker ends once its job returns; nothing queued ran before or after.
    for (int i = 0; i < 1000 && threadsChamadas("instalador-worker") > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(threadsChamadas("instalador-worker"), 0);
    EXPECT_EQ(depois.load(), 0);
}

TEST(ExecutorSerial, PararEAguardarReturnsOnlyOnceTheRunningJobHasEnded) {
    ExecutorSerial executor("instalador-worker");
    std::promise<void> comecou;
    std::atomic<bool> terminou{false};
    std::atomic<int> depois{0};
    executor.enfileirar([&] {
        comecou.set_value();
        nortavo::interrupcao::dormir(30s);
        // Without this pause, a pararEAguardar that returned right after the stop request could
        // still find terminou set.
        std::this_thread::sleep_for(50ms);  // still working after the stop request
        terminou = true;
    });
    executor.enfileirar([&] { ++depois; });
    ASSERT_EQ(comecou.get_future().wait_for(10s), std::future_status::ready);

    executor.pararEAguardar();
    EXPECT_TRUE(terminou.load());
    EXPECT_EQ(depois.load(), 0);
    executor.pararEAguardar();  // a second call has nothing left to wait for

    ExecutorSerial nuncaUsado("instalador-worker");
    nuncaUsado.pararEAguardar();  // no thread was ever made
}

// The close waits for the stopped job to return, and gives up on one that
// does not within its bound.
TEST(ExecutorSerial, EsperarParadaAguardaOJobInterrompido) {
    ExecutorSerial executor("instalador-worker");
    std::promise<void> comecou;
    std::atomic<bool> terminou{false};
    executor.enfileirar([&] {
        comecou.set_value();
        nortavo::interrupcao::dormir(60s);
        std::this_thread::sleep_for(200ms);  // its own clean-up after the stop
        terminou = true;
    });
    ASSERT_EQ(comecou.get_future().wait_for(10s), std::future_status::ready);
    executor.parar();
    EXPECT_TRUE(executor.esperarParada(60s));
    EXPECT_TRUE(terminou.load());

    ExecutorSerial teimoso("instalador-worker");
    std::promise<void> liberar;
    // The lambda keeps its own copy of the shared future.
    std::shared_future<void> liberado = liberar.get_future().share();
    std::promise<void> comecou2;
    teimoso.enfileirar([&comecou2, liberado] {
        comecou2.set_value();
        liberado.wait();  // deaf to the stop
    });
    ASSERT_EQ(comecou2.get_future().wait_for(10s), std::future_status::ready);
    teimoso.parar();
    // The job cannot return before liberar is set, so the 20ms must run out.
    EXPECT_FALSE(teimoso.esperarParada(20ms));
    liberar.set_value();
    // A wait that gave up can be repeated, and succeeds once the job has returned.
    EXPECT_TRUE(teimoso.esperarParada(60s));

    ExecutorSerial ocioso("instalador-worker");
    ocioso.parar();
    EXPECT_TRUE(ocioso.esperarParada(0ms));  // nothing ever ran
}
