#pragma once

// The few socket calls the tests' raw loopback servers make, on POSIX and on
// Windows (Winsock).
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <string>

namespace socket_teste {

#ifdef _WIN32
using Socket = SOCKET;
inline const Socket INVALIDO = INVALID_SOCKET;
inline void fechar(Socket s) { ::closesocket(s); }
inline void encerrar(Socket s) { ::shutdown(s, SD_BOTH); }
constexpr int SEM_SINAL = 0;
// Winsock wants starting once per process.
inline void iniciar() {
    static const bool iniciado = [] {
        WSADATA dados;
        return WSAStartup(MAKEWORD(2, 2), &dados) == 0;
    }();
    (void)iniciado;
}
#else
using Socket = int;
inline const Socket INVALIDO = -1;
inline void fechar(Socket s) { ::close(s); }
inline void encerrar(Socket s) { ::shutdown(s, SHUT_RDWR); }
constexpr int SEM_SINAL = MSG_NOSIGNAL;
inline void iniciar() {}
#endif

// A socket listening on 127.0.0.1 at a port the system chose; the port in *porta.
inline Socket ouvirEmLoopback(int* porta, int fila = 8) {
    iniciar();
    const Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (fila > 0) ::listen(s, fila);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    *porta = ntohs(a.sin_port);
    return s;
}

// A port on 127.0.0.1 that nobody listens on.
inline int portaFechada() {
    int porta = 0;
    fechar(ouvirEmLoopback(&porta, 0));
    return porta;
}

inline void enviar(Socket s, const std::string& dados) {
    (void)::send(s, dados.data(), static_cast<int>(dados.size()), SEM_SINAL);
}

inline long receber(Socket s, char* buf, std::size_t tamanho) {
    return static_cast<long>(::recv(s, buf, static_cast<int>(tamanho), 0));
}

}  // namespace socket_teste
