#include "ProcessoPlataforma.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QProcess>

#include "base/Falha.h"
#include "base/ThreadNome.h"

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

#include <fcntl.h>
#include <unistd.h>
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

// The pipe of SaidaDeErro, by platform: make it, hand the write end to the
// child, read, close.
namespace {
#ifdef Q_OS_WIN
using Tubo = HANDLE;
const Tubo SEM_TUBO = nullptr;

bool criarTubo(Tubo& leitura, Tubo& escrita) {
    // Neither end inheritable: only the child being started gets the write end.
    return CreatePipe(&leitura, &escrita, nullptr, 0);
}

// Bytes read; 0 when none came this time; -1 at the end.
long long lerTubo(Tubo t, char* buf, std::size_t n) {
    DWORD lidos = 0;
    if (!ReadFile(t, buf, static_cast<DWORD>(n), &lidos, nullptr)) return -1;  // ERROR_BROKEN_PIPE at the end
    return lidos;
}

void fecharTubo(Tubo& t) {
    if (t != SEM_TUBO) CloseHandle(t);
    t = SEM_TUBO;
}
#else
using Tubo = int;
const Tubo SEM_TUBO = -1;

// Above the standard descriptors: in a process started with some of them
// closed the pipe could get one, and the child's own set-up of its standard
// channels (which QProcess does before the modifier below runs) would then
// overwrite the write end.
bool acimaDosPadrao(int& fd) {
    if (fd > STDERR_FILENO) return true;
    const int outro = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    fd = outro;
    return fd >= 0;
}

bool criarTubo(Tubo& leitura, Tubo& escrita) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const bool leituraOk = acimaDosPadrao(fds[0]);
    const bool escritaOk = acimaDosPadrao(fds[1]);
    if (!leituraOk || !escritaOk) {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
        return false;
    }
    leitura = fds[0];
    escrita = fds[1];
    return true;
}

long long lerTubo(Tubo t, char* buf, std::size_t n) {
    const ssize_t lidos = ::read(t, buf, n);
    if (lidos > 0) return lidos;
    return lidos < 0 && errno == EINTR ? 0 : -1;
}

void fecharTubo(Tubo& t) {
    if (t != SEM_TUBO) ::close(t);
    t = SEM_TUBO;
}
#endif
}  // namespace

struct SaidaDeErro::Estado {
    std::mutex m;
    std::condition_variable cv;
    QByteArray dados;
    bool fim = false;
    Tubo leitura = SEM_TUBO;
    Tubo escrita = SEM_TUBO;
    bool lendo = false;
    // Why the write end could not be handed to the child, set while it starts.
    std::string falhaEntrega;
};

namespace {
#ifdef Q_OS_WIN
// No console for the child (see semConsole).
void tirarConsole(QProcess::CreateProcessArguments* args) {
    args->flags = (args->flags & ~(CREATE_NO_WINDOW | CREATE_NEW_CONSOLE)) | DETACHED_PROCESS;
}

void entregarAoFilho(QProcess& p, const std::shared_ptr<SaidaDeErro::Estado>& estado) {
    // The modifier can't fail the start: a failure here is kept, and iniciar
    // reports it once the child (which then has no error output of ours) runs.
    p.setCreateProcessArgumentsModifier([e = estado](QProcess::CreateProcessArguments* args) {
        tirarConsole(args);
        if (!SetHandleInformation(e->escrita, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
            e->falhaEntrega = "Nao foi possivel entregar o canal de erro ao processo (erro " +
                              std::to_string(GetLastError()) + ")";
            return;
        }
        args->startupInfo->hStdError = e->escrita;
    });
}
#else
void entregarAoFilho(QProcess& p, const std::shared_ptr<SaidaDeErro::Estado>& estado) {
    // Runs in the child after QProcess has set up its channels; dup2 leaves
    // the copy open across exec.
    p.setChildProcessModifier([escrita = estado->escrita] { ::dup2(escrita, STDERR_FILENO); });
}
#endif
}  // namespace

#ifdef Q_OS_WIN
void semConsole(QProcess& p) { p.setCreateProcessArgumentsModifier(tirarConsole); }
#else
void semConsole(QProcess&) {}
#endif

namespace {
// A daemon thread that owns the read end: never joined, so a copy of the
// write end that some grandchild keeps never holds the caller back.
void lerAteOFim(std::shared_ptr<SaidaDeErro::Estado> e) {
    thread::setNome("stderr-reader");
    std::vector<char> buf(64 * 1024);
    for (long long n; (n = lerTubo(e->leitura, buf.data(), buf.size())) >= 0;) {
        if (n == 0) continue;
        {
            std::lock_guard lock(e->m);
            e->dados.append(buf.data(), static_cast<qsizetype>(n));
        }
        e->cv.notify_all();
    }
    fecharTubo(e->leitura);
    {
        std::lock_guard lock(e->m);
        e->fim = true;
    }
    e->cv.notify_all();
}
}  // namespace

SaidaDeErro::SaidaDeErro(QProcess& p) : estado_(std::make_shared<Estado>()) {
    if (!criarTubo(estado_->leitura, estado_->escrita))
        throw IoError("Nao foi possivel criar o canal de erro do processo");
    p.setStandardErrorFile(QProcess::nullDevice());  // QProcess's own pipe is not needed
    entregarAoFilho(p, estado_);
}

SaidaDeErro::~SaidaDeErro() {
    fecharTubo(estado_->escrita);
    if (!estado_->lendo) fecharTubo(estado_->leitura);
}

void SaidaDeErro::iniciar() {
    if (estado_->lendo) return;
    fecharTubo(estado_->escrita);
    if (!estado_->falhaEntrega.empty()) throw IoError(estado_->falhaEntrega);
    // Marked only once the thread runs: until then the read end is ours to close.
    try {
        std::thread(lerAteOFim, estado_).detach();
    } catch (const std::system_error& e) {
        throw IoError(std::string("Nao foi possivel ler o canal de erro do processo: ") + e.what());
    }
    estado_->lendo = true;
}

QByteArray SaidaDeErro::retirar() {
    std::lock_guard lock(estado_->m);
    return std::exchange(estado_->dados, QByteArray());
}

bool SaidaDeErro::terminou(std::chrono::milliseconds espera) {
    std::unique_lock lock(estado_->m);
    if (!estado_->lendo) return false;
    return estado_->cv.wait_for(lock, espera, [&] { return estado_->fim; });
}

}  // namespace nortavo::processo
