#include "ProcessoPlataforma.h"

#include <mutex>

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "base/ThreadNome.h"
#endif

namespace nortavo::processo {
namespace {

void (*acaoEncerrar)() = nullptr;
std::once_flag umaVez;

void executarAcao() {
    std::call_once(umaVez, [] {
        if (acaoEncerrar) acaoEncerrar();
    });
}

}  // namespace

#ifdef Q_OS_WIN

namespace {

std::uint64_t inicioDe(HANDLE processo) {
    FILETIME criado{}, fim{}, kernel{}, usuario{};
    if (!GetProcessTimes(processo, &criado, &fim, &kernel, &usuario)) return 0;
    return (static_cast<std::uint64_t>(criado.dwHighDateTime) << 32) | criado.dwLowDateTime;
}

BOOL WINAPI aoEventoConsole(DWORD tipo) {
    switch (tipo) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            executarAcao();
            break;
        default:
            break;
    }
    return FALSE;  // the default handler then ends the process
}

// A windowed program gets no console events for log-off and shut-down: it
// hears of the session's end through its windows' messages.
class FiltroFimDeSessao : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr*) override {
        if (tipo == "windows_generic_MSG") {
            const MSG* m = static_cast<const MSG*>(mensagem);
            if (m->message == WM_ENDSESSION && m->wParam) executarAcao();
        }
        return false;
    }
};

}  // namespace

Identidade atual() {
    return {static_cast<std::int64_t>(GetCurrentProcessId()), inicioDe(GetCurrentProcess())};
}

bool talvezVivo(const Identidade& id) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id.pid));
    if (!h) return GetLastError() != ERROR_INVALID_PARAMETER;  // no process with that id
    DWORD codigo = 0;
    const bool terminou = GetExitCodeProcess(h, &codigo) && codigo != STILL_ACTIVE;
    const std::uint64_t inicio = inicioDe(h);
    CloseHandle(h);
    return !terminou && (inicio == 0 || id.inicio == 0 || inicio == id.inicio);
}

void aoSerEncerrado(void (*acao)()) {
    acaoEncerrar = acao;
    SetConsoleCtrlHandler(aoEventoConsole, TRUE);
    if (auto* app = QCoreApplication::instance()) app->installNativeEventFilter(new FiltroFimDeSessao);
}

#else

namespace {

int tubo[2] = {-1, -1};

// Only what is safe in a signal handler: the signal goes to the thread below.
extern "C" void aoSinal(int sinal) {
    const int salvo = errno;
    const unsigned char numero = static_cast<unsigned char>(sinal);
    [[maybe_unused]] const auto escrito = ::write(tubo[1], &numero, 1);
    errno = salvo;
}

void esperarSinal() {
    thread::setNome("encerramento");
    unsigned char sinal = 0;
    while (::read(tubo[0], &sinal, 1) != 1)
        if (errno != EINTR) return;
    executarAcao();
    // As the signal itself would have ended the process, with its status.
    std::signal(sinal, SIG_DFL);
    ::kill(::getpid(), sinal);
    ::pause();
}

// Field 22 of /proc/<pid>/stat, the start in clock ticks since boot; the
// name in field 2 may hold spaces and parentheses, so fields count from the
// last ')'. A zombie has ended.
enum class Estado { Ausente, Vivo, Desconhecido };
Estado lerProc(std::int64_t pid, std::uint64_t& inicio) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    if (!f) return std::ifstream("/proc/self/stat") ? Estado::Ausente : Estado::Desconhecido;
    const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto fecha = texto.rfind(')');
    if (fecha == std::string::npos) return Estado::Desconhecido;
    std::istringstream campos(texto.substr(fecha + 1));
    std::string estado, ignorado;
    campos >> estado;
    for (int campo = 4; campo < 22; ++campo) campos >> ignorado;
    if (estado == "Z" || estado == "X") return Estado::Ausente;
    if (!(campos >> inicio)) return Estado::Desconhecido;
    return Estado::Vivo;
}

}  // namespace

Identidade atual() {
    Identidade id{static_cast<std::int64_t>(::getpid()), 0};
    lerProc(id.pid, id.inicio);
    return id;
}

bool talvezVivo(const Identidade& id) {
    if (id.pid <= 0) return false;
    std::uint64_t inicio = 0;
    switch (lerProc(id.pid, inicio)) {
        case Estado::Ausente: return false;
        case Estado::Vivo: return id.inicio == 0 || inicio == id.inicio;
        case Estado::Desconhecido: break;
    }
    return ::kill(static_cast<pid_t>(id.pid), 0) == 0 || errno == EPERM;  // hosts without /proc
}

void aoSerEncerrado(void (*acao)()) {
    acaoEncerrar = acao;
    if (::pipe(tubo) != 0) return;
    for (int fd : tubo) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(tubo[1], F_SETFL, O_NONBLOCK);
    std::thread(esperarSinal).detach();

    struct sigaction sa {};
    sa.sa_handler = aoSinal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sinal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction antes {};
        if (::sigaction(sinal, nullptr, &antes) == 0 && antes.sa_handler == SIG_IGN) continue;
        ::sigaction(sinal, &sa, nullptr);
    }
}

#endif

}  // namespace nortavo::processo
