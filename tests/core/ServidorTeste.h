#pragma once

// Loopback HTTP servers for the client tests: a cpp-httplib server that records
// what it was asked, and a raw socket server for answers httplib can't give
// (never answering, dropping a connection mid-body, exact request bytes).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "SocketTeste.h"

struct Registro {
    std::string target;
    httplib::Headers headers;
    std::chrono::steady_clock::time_point quando;
};

class ServidorTeste {
public:
    ServidorTeste() {
        porta_ = srv_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
        // stop() before the accept loop runs would be lost
        while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ServidorTeste() {
        srv_.stop();
        thread_.join();
    }

    // Registers a GET handler; every request is recorded before it runs.
    void get(const std::string& padrao, std::function<void(const httplib::Request&, httplib::Response&)> h) {
        srv_.Get(padrao, [this, h](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(m_);
                registros_.push_back({req.target, req.headers, std::chrono::steady_clock::now()});
            }
            h(req, res);
        });
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(porta_); }
    int porta() const { return porta_; }
    std::vector<Registro> registros() const {
        std::lock_guard lock(m_);
        return registros_;
    }

private:
    httplib::Server srv_;
    int porta_ = 0;
    std::thread thread_;
    mutable std::mutex m_;
    std::vector<Registro> registros_;
};

// Accepts connections one after another and hands each, with the request's
// bytes up to the blank line, to the handler, which writes what it likes.
class ServidorBruto {
public:
    using Conexao = socket_teste::Socket;
    using Handler = std::function<void(Conexao c, const std::string& pedido, int indice)>;

    explicit ServidorBruto(Handler h) : handler_(std::move(h)) {
        fd_ = socket_teste::ouvirEmLoopback(&porta_);
        thread_ = std::thread([this] { laco(); });
    }
    ~ServidorBruto() {
        {
            std::lock_guard lock(m_);
            fim_ = true;
        }
        cv_.notify_all();
        socket_teste::encerrar(fd_);
        socket_teste::fechar(fd_);
        thread_.join();
    }

    // Blocks a handler until the server ends (an answer that never comes).
    void segurar() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return fim_; });
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(porta_); }
    int pedidos() const { return pedidos_; }
    std::string ultimoPedido() const {
        std::lock_guard lock(m_);
        return ultimo_;
    }

    static void enviar(Conexao c, const std::string& s) { socket_teste::enviar(c, s); }

private:
    void laco() {
        for (int i = 0;; ++i) {
            const Conexao c = ::accept(fd_, nullptr, nullptr);
            if (c == socket_teste::INVALIDO) return;
            std::string pedido;
            char buf[4096];
            while (pedido.find("\r\n\r\n") == std::string::npos) {
                const auto n = socket_teste::receber(c, buf, sizeof buf);
                if (n <= 0) break;
                pedido.append(buf, std::size_t(n));
            }
            {
                std::lock_guard lock(m_);
                ultimo_ = pedido;
            }
            ++pedidos_;
            handler_(c, pedido, i);
            socket_teste::encerrar(c);
            socket_teste::fechar(c);
        }
    }

    Handler handler_;
    Conexao fd_ = socket_teste::INVALIDO;
    int porta_ = 0;
    std::thread thread_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool fim_ = false;
    std::string ultimo_;
    std::atomic<int> pedidos_{0};
};

// Waits (briefly, polling) until the condition holds; false when it never did.
inline bool esperarAte(const std::function<bool()>& cond, std::chrono::milliseconds limite = std::chrono::seconds(10)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > fim) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
