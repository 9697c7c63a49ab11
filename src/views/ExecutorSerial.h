#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// One worker thread running jobs one at a time, first in, first out. The
// thread is made with the first job. Each job runs with the worker's stop
// token installed (nortavo::interrupcao), so parar() interrupts it.
//
// The process is ended by an exit that skips destructors, so the thread never
// keeps it alive; the destructor stops and joins.
class ExecutorSerial {
public:
    using Job = std::function<void()>;

    explicit ExecutorSerial(std::string nomeThread);
    ~ExecutorSerial();
    ExecutorSerial(const ExecutorSerial&) = delete;
    ExecutorSerial& operator=(const ExecutorSerial&) = delete;

    // Queues the job and returns at once. Ignored once parar() was called.
    void enfileirar(Job job);

    // Drops the queued jobs and asks the running one to stop; does not wait.
    void parar();

    // parar(), then waits for the running job and the thread to end. Never from
    // a job of this executor.
    void pararEAguardar();

    // After parar(): waits at most the given time for the running job to
    // return; false when it is still running then.
    bool esperarParada(std::chrono::milliseconds prazo);

private:
    void laco(std::stop_token token);

    const std::string nomeThread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> fila_;
    bool parado_ = false;
    bool rodando_ = false;  // a job is between its start and its return
    std::condition_variable cvParada_;
    std::jthread thread_;
};
