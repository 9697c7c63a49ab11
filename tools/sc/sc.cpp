// Answers "sc query <service>" the way the Windows program does. The MySQL
// service (MySQL80) counts as RUNNING when a MySQL-compatible server greets on
// 127.0.0.1 at the port of NORTAVO_SC_MYSQL_PORT (3306 when unset), STOPPED
// otherwise; any other service does not exist.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <fcntl.h>
#include <io.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>

namespace {

// Both limits are in milliseconds and apply one after the other, so a port that accepts but stays
// silent delays the answer by about two seconds, and the two waits together by three at most if no
// signal interrupts them.
constexpr int ESPERA_CONEXAO_MS = 1000;
constexpr int ESPERA_SAUDACAO_MS = 2000;

// Text that isn't wholly a number from 1 to 65535 falls back to 3306: "3307" gives 3307, while
// "3307x" (fim stops at the x), "0" and "70000" give 3306.
int porta() {
    const char* valor = std::getenv("NORTAVO_SC_MYSQL_PORT");
    if (!valor || !*valor) return 3306;
    char* fim = nullptr;
    const long p = std::strtol(valor, &fim, 10);
    return (*fim == '\0' && p > 0 && p < 65536) ? static_cast<int>(p) : 3306;
}

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket SEM_SOCKET = INVALID_SOCKET;
void fechar(Socket s) { ::closesocket(s); }
// Reads the error of the last socket call, so it must run straight after connect, before another
// call can replace that error.
bool conexaoPendente() { return WSAGetLastError() == WSAEWOULDBLOCK; }
void semBloqueio(Socket s) {
    u_long sim = 1;
    ::ioctlsocket(s, FIONBIO, &sim);
}
// True only if one of the events asked for came within ms; a timeout, a failed poll or an error
// flag alone gives false.
bool esperar(Socket s, short eventos, int ms) {
    WSAPOLLFD pfd{s, eventos, 0};
    return ::WSAPoll(&pfd, 1, ms) == 1 && (pfd.revents & eventos);
}
#else
using Socket = int;
constexpr Socket SEM_SOCKET = -1;
void fechar(Socket s) { ::close(s); }
bool conexaoPendente() { return errno == EINPROGRESS; }
void semBloqueio(Socket s) { ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK); }
bool esperar(Socket s, short eventos, int ms) {
    pollfd pfd{s, eventos, 0};
    int r;
    // A signal can interrupt poll; the wait then starts again with the full ms.
    do r = ::poll(&pfd, 1, ms);
    while (r < 0 && errno == EINTR);
    return r == 1 && (pfd.revents & eventos);
}
#endif

// A MySQL server speaks first: a packet whose payload starts with the protocol
// version 10, or with 0xFF when it refuses this host.
bool servidorResponde(int numeroPorta) {
    const Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == SEM_SOCKET) return false;
    bool responde = false;
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(static_cast<uint16_t>(numeroPorta));
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Must come before connect, which would otherwise block for as long as the system's own
    // timeout instead of ESPERA_CONEXAO_MS.
    semBloqueio(s);
    int r = ::connect(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    if (r < 0 && conexaoPendente() && esperar(s, POLLOUT, ESPERA_CONEXAO_MS)) {
        // Being writable only says that the attempt has ended; SO_ERROR tells whether it connected
        // (0) or was refused.
        int erro = 0;
        socklen_t tamanho = sizeof erro;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&erro), &tamanho);
        r = erro == 0 ? 0 : -1;
    }
    if (r == 0 && esperar(s, POLLIN, ESPERA_SAUDACAO_MS)) {
        // A MySQL packet starts with three length bytes and a sequence number, which is 0 in the
        // first packet; the fifth byte opens the payload. So 4A 00 00 00 0A counts as a greeting,
        // and fewer than five bytes read does not.
        unsigned char cabecalho[5];
        const auto lidos = ::recv(s, reinterpret_cast<char*>(cabecalho), sizeof cabecalho, 0);
        responde = lidos == 5 && cabecalho[3] == 0 && (cabecalho[4] == 10 || cabecalho[4] == 0xFF);
    }
    fechar(s);
    return responde;
}

// The loop stops at the first difference or at the end of the shorter text, and the last
// comparison then requires both to have ended: "QUERY" equals "query", but "que" doesn't. The
// casts are needed because tolower is undefined for negative char values.
bool iguaisSemCaixa(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

void escrever(const std::string& texto) { std::fwrite(texto.data(), 1, texto.size(), stdout); }

// The result becomes the exit code of the process. It is 0 for both RUNNING and STOPPED, so a
// caller has to read the STATE line to tell them apart. On POSIX systems just the low eight bits
// survive: 1060 arrives as 36.
int consultar(const std::string& servico) {
    if (!iguaisSemCaixa(servico.c_str(), "MySQL80")) {
        escrever("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
                 "The specified service does not exist as an installed service.\r\n\r\n");
        return 1060;
    }
    const bool rodando = servidorResponde(porta());
    std::string saida = "SERVICE_NAME: " + servico + "\r\n"
                        "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n";
    if (rodando) {
        saida += "        STATE              : 4  RUNNING \r\n"
                 "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\r\n"
                 "        WIN32_EXIT_CODE    : 0  (0x0)\r\n";
    } else {
        saida += "        STATE              : 1  STOPPED \r\n"
                 "        WIN32_EXIT_CODE    : 1077  (0x435)\r\n";
    }
    saida += "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
             "        CHECKPOINT         : 0x0\r\n"
             "        WAIT_HINT          : 0x0\r\n";
    escrever(saida);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    WSADATA dados;
    // Winsock has to be started before the first socket call, or socket() fails and the service
    // would be reported as STOPPED.
    if (WSAStartup(MAKEWORD(2, 2), &dados) != 0) return 1;
    _setmode(_fileno(stdout), _O_BINARY);  // the texts end their lines with CRLF already
#endif
    // argv[2] is read only when argc is at least 3; further arguments are ignored.
    if (argc >= 3 && iguaisSemCaixa(argv[1], "query")) return consultar(argv[2]);
    escrever("DESCRICAO: substituto local do sc; so entende: sc query <servico>\r\n");
    return 1;
}
