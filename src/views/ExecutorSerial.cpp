/*
 * Runs queued jobs on one worker thread, with the queue and both flags guarded by m_. enfileirar
 * starts the loop on first use and wakes it; parar empties the queue and signals the token, which
 * the loop checks before it takes a job. esperarParada watches rodando_ alone, so it reports that
 * a job has returned, not that the thread has ended.
 */
#include "ExecutorSerial.h"

#include "base/Interrupcao.h"
#include "base/ThreadNome.h"

ExecutorSerial::ExecutorSerial(std::string nomeThread) : nomeThread_(std::move(nomeThread)) {}

ExecutorSerial::~ExecutorSerial() { pararEAguardar(); }

void ExecutorSerial::enfileirar(Job job) {
    std::lock_guard lock(m_);
    if (parado_) return;
    fila_.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token t) { laco(std::move(t)); });
    cv_.notify_one();
}

void ExecutorSerial::parar() {
    std::lock_guard lock(m_);
    parado_ = true;
    fila_.clear();
    thread_.request_stop();
    cv_.notify_all();
}

void ExecutorSerial::pararEAguardar() {
    parar();
    // Stopped, so thread_ no longer changes; joined without the lock, which the loop takes.
    if (thread_.joinable()) thread_.join();
}

void ExecutorSerial::laco(std::stop_token token) {
    nortavo::thread::setNome(nomeThread_);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_);
            // parar() notifies: no stop callback here (see interrupcao::FATIA).
            cv_.wait(lock, [&] { return !fila_.empty() || token.stop_requested(); });
            if (token.stop_requested()) return;
            job = std::move(fila_.front());
            fila_.pop_front();
            // Set under the lock that took the job, so esperarParada can't miss a job just taken.
            rodando_ = true;
        }
        // A failure that escapes a job ends that job only.
        try {
            nortavo::interrupcao::Escopo escopo(token);
            job();
        } catch (...) {
        }
        // Destroys the job's captures before rodando_ says it is over.
        job = nullptr;
        {
            std::lock_guard lock(m_);
            rodando_ = false;
        }
        cvParada_.notify_all();
    }
}

bool ExecutorSerial::esperarParada(std::chrono::milliseconds prazo) {
    std::unique_lock lock(m_);
    return cvParada_.wait_for(lock, prazo, [this] { return !rodando_; });
}
