/*
 * Carries out what differs from host to host: finding and starting programs, making private files,
 * checking who owns a file, setting file times, naming types and writing to the console. Plain
 * choices of text are made at run time through isWindows(); system calls that exist on one side
 * only are split by the preprocessor. Two calls affect later ones: usarProgramasDe changes what
 * programa answers, and usarConsoleDoPai can change where escreverNaSaidaPadrao writes. Creating a
 * private file or starting a program reports failure by IoError, setting a time by an error code,
 * and the ownership check by false.
 */
#include "Plataforma.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/Falha.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifndef _MSC_VER
#include <cxxabi.h>
#endif

namespace nortavo::plataforma {
namespace {

#ifdef __MINGW32__
// Qt's regular expressions keep a JIT stack in a thread_local that MinGW-w64 destroys
// through freed TLS when a thread that matched ends, corrupting the heap; the PCRE2
// interpreter never touches it. Set before the first pattern is compiled.
const bool semJitDeRegex = qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif

// Guards pastaProgramas, which one thread may set while another looks a program up.
std::mutex mProgramas;
QString pastaProgramas;

#ifdef _WIN32
QString pastaSistema() {
    wchar_t buf[MAX_PATH];
    const UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    // The call gives the length without the closing zero, 0 on failure, or the size needed when
    // the buffer is too small; only 1 to MAX_PATH - 1 means that buf holds the path.
    return n > 0 && n < MAX_PATH ? QString::fromWCharArray(buf, static_cast<int>(n)) : QString();
}

// The SID of the user this process runs as, in a buffer of its own.
std::vector<unsigned char> usuarioAtual() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD tamanho = 0;
    // Asked without a buffer, the call fails but leaves the size needed in tamanho; the second
    // call below does the reading.
    GetTokenInformation(token, TokenUser, nullptr, 0, &tamanho);
    std::vector<unsigned char> dados(tamanho);
    const bool lido = tamanho > 0 && GetTokenInformation(token, TokenUser, dados.data(), tamanho, &tamanho);
    CloseHandle(token);
    if (!lido) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(dados.data())->User.Sid;
    const auto* inicio = static_cast<const unsigned char*>(sid);
    // sid points into dados, which ends with this function, so the bytes are copied out rather
    // than the pointer returned.
    return {inicio, inicio + GetLengthSid(sid)};
}

// The owner this process gives the files it makes (for an elevated
// administrator the Administrators group, else the user).
std::vector<unsigned char> donoPadrao() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD tamanho = 0;
    GetTokenInformation(token, TokenOwner, nullptr, 0, &tamanho);
    std::vector<unsigned char> dados(tamanho);
    const bool lido = tamanho > 0 && GetTokenInformation(token, TokenOwner, dados.data(), tamanho, &tamanho);
    CloseHandle(token);
    if (!lido) return {};
    const PSID sid = reinterpret_cast<TOKEN_OWNER*>(dados.data())->Owner;
    const auto* inicio = static_cast<const unsigned char*>(sid);
    // Copied out for the same reason as in usuarioAtual: the owner's SID lies inside dados.
    return {inicio, inicio + GetLengthSid(sid)};
}
#endif

}  // namespace

bool isWindows() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

QString pastaInstalacaoPadrao() {
    return isWindows() ? QStringLiteral("C:/Nortavo") : QDir::homePath() + QStringLiteral("/Nortavo");
}

QString nomeClienteMysql() { return isWindows() ? QStringLiteral("mysql.exe") : QStringLiteral("mysql"); }

QChar separadorPath() { return QDir::listSeparator(); }

QStringList pastasFixasClienteMysql() {
    if (isWindows()) {
        return {QStringLiteral("C:\\Program Files\\MySQL\\MySQL Server 8.0\\bin"),
                QStringLiteral("C:\\Program Files\\MySQL\\MySQL Server 8.4\\bin"),
                QStringLiteral("C:\\Program Files\\MySQL\\MySQL Server 8.3\\bin"),
                QStringLiteral("C:\\Program Files (x86)\\MySQL\\MySQL Server 8.0\\bin")};
    }
    return {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/local/mysql/bin")};
}

QString programa(const QString& nome) {
    const QString arquivo = isWindows() ? nome + QStringLiteral(".exe") : nome;
    {
        // Held only while the folder is read, not during the disk checks below. A set folder
        // answers without a look at whether the file exists: with "D:/t" set on Windows, "sc"
        // gives "D:\t\sc.exe", and a missing file shows only when the program is started.
        std::lock_guard lock(mProgramas);
        if (!pastaProgramas.isEmpty()) return QDir::toNativeSeparators(QDir(pastaProgramas).filePath(arquivo));
    }
#ifdef _WIN32
    const QString sistema = pastaSistema();
    if (!sistema.isEmpty() && QFileInfo(QDir(sistema).filePath(arquivo)).isFile())
        return QDir::toNativeSeparators(QDir(sistema).filePath(arquivo));
    return nome;
#else
    // applicationDirPath needs the application object; before it exists the bare name is the
    // answer.
    if (!QCoreApplication::instance()) return nome;
    const QString local = QCoreApplication::applicationDirPath() + QLatin1Char('/') + arquivo;
    return QFileInfo(local).isExecutable() ? local : nome;
#endif
}

void usarProgramasDe(const QString& pasta) {
    std::lock_guard lock(mProgramas);
    pastaProgramas = pasta;
}

namespace {
// The name a template gives with its "XXXXXX" drawn anew.
QString nomeDoModelo(const QString& modelo) {
    static const char letras[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString nome = modelo;
    // The last match counts, so the same letters in a folder's name stay as they are. Without a
    // match x is -1 and the name comes back unchanged, so that each new try meets the same name.
    const qsizetype x = nome.lastIndexOf(QLatin1String("XXXXXX"));
    // sizeof counts the closing zero too: 63 - 1 = 62 characters, and bounded(62) draws an index
    // from 0 to 61.
    for (qsizetype i = 0; x >= 0 && i < 6; ++i)
        nome[x + i] = QLatin1Char(letras[QRandomGenerator::system()->bounded(int(sizeof letras) - 1)]);
    return nome;
}

IoError falhaCriar(const QString& caminho, const std::error_code& erro) {
    return IoError(QStringLiteral("%1: %2")
                       .arg(QDir::toNativeSeparators(caminho), QString::fromStdString(erro.message()))
                       .toStdString());
}
}  // namespace

ArquivoDoDono criarArquivoDoDono(const QString& modelo) {
#ifdef _WIN32
    // acesso and descritor hold pointers to these bytes, not copies, so sid must stay alive and
    // unmoved until CreateFileW has run.
    std::vector<unsigned char> sid = usuarioAtual();
    if (sid.empty()) throw falhaCriar(modelo, std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    EXPLICIT_ACCESS_W acesso{};
    acesso.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE;
    acesso.grfAccessMode = SET_ACCESS;
    acesso.grfInheritance = NO_INHERITANCE;
    acesso.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    acesso.Trustee.TrusteeType = TRUSTEE_IS_USER;
    acesso.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.data());
    PACL lista = nullptr;
    const DWORD r = SetEntriesInAclW(1, &acesso, nullptr, &lista);
    if (r != ERROR_SUCCESS) throw falhaCriar(modelo, std::error_code(static_cast<int>(r), std::system_category()));
    // The system allocates the list; this frees it on every way out, exceptions included, and only
    // after descritor, which points to it, was last used.
    const std::unique_ptr<void, decltype(&LocalFree)> liberarLista(lista, &LocalFree);
    // Protected: none of the folder's inheritable entries come along.
    SECURITY_DESCRIPTOR descritor{};
    // The owner is set explicitly because an elevated administrator's new files would otherwise
    // belong to the group that donoPadrao describes.
    if (!InitializeSecurityDescriptor(&descritor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&descritor, sid.data(), FALSE) ||
        !SetSecurityDescriptorDacl(&descritor, TRUE, lista, FALSE) ||
        !SetSecurityDescriptorControl(&descritor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        throw falhaCriar(modelo, std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    // The last FALSE keeps child processes from inheriting the handle.
    SECURITY_ATTRIBUTES atributos{sizeof(SECURITY_ATTRIBUTES), &descritor, FALSE};
    for (int tentativa = 0;; ++tentativa) {
        const QString nome = QDir::toNativeSeparators(nomeDoModelo(modelo));
        // CREATE_NEW refuses a name that exists, so no file already there is opened or emptied.
        // Sharing only deletion means that nobody else can open the file for reading or writing
        // until this handle is closed.
        const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(nome.utf16()), GENERIC_WRITE, FILE_SHARE_DELETE,
                                     &atributos, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD erro = GetLastError();
            // Only a taken name is worth another draw. Tries 0 to 99 go on and try 100 throws, so
            // at most 101 names are tried; other errors throw at once.
            if ((erro == ERROR_FILE_EXISTS || erro == ERROR_ALREADY_EXISTS) && tentativa < 100) continue;
            throw falhaCriar(nome, std::error_code(static_cast<int>(erro), std::system_category()));
        }
        // On success the descriptor owns the handle, and closing the one closes the other. On
        // failure the handle is still ours, so it is closed and the empty file removed before the
        // throw. _O_BINARY keeps line ends as written.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            DeleteFileW(reinterpret_cast<const wchar_t*>(nome.utf16()));
            throw falhaCriar(nome, std::make_error_code(std::errc::too_many_files_open));
        }
        auto arquivo = std::make_unique<QFile>();
        // AutoCloseHandle makes the QFile close the descriptor; by default it would leave one
        // passed in open. A QFile opened this way doesn't know its file's name, hence the path
        // returned beside it.
        arquivo->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
        return {std::filesystem::path(nome.toStdWString()), std::move(arquivo)};
    }
#else
    for (int tentativa = 0;; ++tentativa) {
        const QString nome = nomeDoModelo(modelo);
        const QByteArray nativo = QFile::encodeName(nome);
        // O_EXCL with O_CREAT fails when the name exists, even as a link, so the file is always a
        // new one. O_CLOEXEC keeps the descriptor from programs started meanwhile.
        const int fd = ::open(nativo.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && tentativa < 100) continue;
            throw falhaCriar(nome, std::error_code(errno, std::generic_category()));
        }
        // The mode above is the whole of the file's access from its first
        // moment; a umask can only take from it. One that took the owner's own
        // bits would leave a file the client can't read back: those, and only
        // those, are given back.
        struct stat dados {};
        // A umask of 0277 leaves 0400, which becomes 0600 here; the common 022 leaves 0600 and
        // nothing is changed.
        if (::fstat(fd, &dados) == 0 && (dados.st_mode & 0600) != 0600) ::fchmod(fd, (dados.st_mode & 0777) | 0600);
        auto arquivo = std::make_unique<QFile>();
        arquivo->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
        return {std::filesystem::path(nativo.toStdString()), std::move(arquivo)};
    }
#endif
}

bool doUsuarioAtual(const std::filesystem::path& arquivo) {
#ifdef _WIN32
    PSID dono = nullptr;
    PSECURITY_DESCRIPTOR descritor = nullptr;
    if (GetNamedSecurityInfoW(arquivo.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &dono, nullptr, nullptr,
                              nullptr, &descritor) != ERROR_SUCCESS)
        return false;
    // dono points into this descriptor, so it is freed only when the comparison below is over.
    const std::unique_ptr<void, decltype(&LocalFree)> liberar(descritor, &LocalFree);
    if (!dono) return false;
    // An empty entry means that the process's token couldn't be read; it matches no owner.
    for (const auto& sid : {usuarioAtual(), donoPadrao()})
        if (!sid.empty() && EqualSid(dono, const_cast<unsigned char*>(sid.data()))) return true;
    return false;
#else
    struct stat dados {};
    // The effective user is the one new files are given to, so it is the one compared.
    return ::lstat(arquivo.c_str(), &dados) == 0 && dados.st_uid == ::geteuid();
#endif
}

std::string nomeTipo(const std::type_info& tipo) {
#ifdef _MSC_VER
    std::string nome = tipo.name();
    // "class nortavo::IoError" becomes "nortavo::IoError".
    for (const std::string prefixo : {"class ", "struct "})
        if (nome.starts_with(prefixo)) return nome.substr(prefixo.size());
    return nome;
#else
    int estado = 0;
    // The demangled text is allocated with malloc, so it goes back through free. When demangling
    // fails, the raw name is used.
    std::unique_ptr<char, decltype(&std::free)> legivel(
        abi::__cxa_demangle(tipo.name(), nullptr, nullptr, &estado), &std::free);
    std::string nome = estado == 0 && legivel ? legivel.get() : tipo.name();
    // std::throw_with_nested wraps the thrown type; name the type that was thrown.
    const std::string aninhado = "std::_Nested_exception<";
    // "std::_Nested_exception<nortavo::IoError>" has 40 characters and the prefix 23; 40 - 23 - 1
    // for the closing ">" leaves the 16 of "nortavo::IoError".
    if (nome.starts_with(aninhado) && nome.ends_with(">"))
        nome = nome.substr(aninhado.size(), nome.size() - aninhado.size() - 1);
    return nome;
#endif
}

QStringList familiasTexto() {
    if (isWindows()) return {QStringLiteral("Segoe UI")};
    return {QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")};
}

QStringList familiasMonoespacadas() {
    if (isWindows()) return {QStringLiteral("Consolas")};
    return {QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")};
}

QString textoCaminho(const std::filesystem::path& caminho) {
    return QDir::toNativeSeparators(QString::fromStdU16String(caminho.u16string()));
}

void iniciarDestacado(const std::filesystem::path& programa, const std::filesystem::path& pastaTrabalho) {
    // Passing through UTF-16 keeps accented and other non-ASCII characters, whatever the system's
    // narrow encoding.
    const QString exe = QString::fromStdU16String(programa.u16string());
    QProcess processo;
    processo.setWorkingDirectory(QString::fromStdU16String(pastaTrabalho.u16string()));
    const QFileInfo info(exe);
    if (!isWindows() && info.isFile() && !info.isExecutable()) {
        processo.setProgram(QStringLiteral("/bin/sh"));
        processo.setArguments({exe});
    } else {
        processo.setProgram(exe);
    }
    // A detached program can outlive this one; with the null device on all three channels it
    // neither holds this process's own open nor writes among its output.
    processo.setStandardInputFile(QProcess::nullDevice());
    processo.setStandardOutputFile(QProcess::nullDevice());
    processo.setStandardErrorFile(QProcess::nullDevice());
    if (!processo.startDetached())
        throw IoError(QStringLiteral("Nao foi possivel executar %1: %2")
                          .arg(textoCaminho(programa), processo.errorString())
                          .toStdString());
}

std::error_code definirHoraModificacao(const std::filesystem::path& caminho,
                                       std::chrono::sys_time<std::chrono::milliseconds> quando) {
#ifdef _WIN32
    // 100 ns ticks since 1601-01-01.
    constexpr long long DE1601 = 116'444'736'000'000'000LL;
    const long long ms = quando.time_since_epoch().count();
    // Checked before the multiplication, which could overflow. The lowest value let through,
    // -11,644,473,600,000 ms, is 1601-01-01 itself and gives tick 0; 1970-01-01, at 0 ms, gives
    // DE1601.
    if (ms > (std::numeric_limits<long long>::max() - DE1601) / 10'000 || ms < -DE1601 / 10'000)
        return std::make_error_code(std::errc::value_too_large);
    const long long ticks = ms * 10'000 + DE1601;
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. The right to write
    // attributes is all that SetFileTime needs, so the contents aren't opened for writing.
    const HANDLE h = CreateFileW(caminho.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
    // FILETIME takes the 64-bit count as two halves, the low 32 bits first.
    const FILETIME t{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    std::error_code erro;
    // The null arguments leave the creation and access times alone. The error is read before
    // CloseHandle, which could replace it.
    if (!SetFileTime(h, nullptr, nullptr, &t)) erro = {static_cast<int>(GetLastError()), std::system_category()};
    CloseHandle(h);
    return erro;
#else
    std::error_code erro;
    // The file clock may count from another epoch than the system clock, so the time is converted,
    // not just relabelled.
    std::filesystem::last_write_time(caminho, std::chrono::file_clock::from_sys(quando), erro);
    return erro;
#endif
}

void escreverNaSaidaPadrao(std::string_view texto) {
#ifdef _WIN32
    // The handle behind descriptor 1 now, not the one at start-up; WriteFile
    // leaves the line ends as they are (the CRT's text mode would double the CR).
    std::fflush(stdout);
    // The flush just before lets text still held by the C stream out first, since WriteFile goes
    // past that stream's buffer.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;  // no console (a windowed start)
    DWORD escritos = 0;
    WriteFile(handle, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
#else
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    // Towards a file or pipe the C library holds text back in blocks; flushing brings it out at
    // once.
    std::fflush(stdout);
#endif
}

#ifdef _WIN32
namespace {

// A file, a pipe and a console each report a type of their own, so an output redirected to one of
// them doesn't count as leading nowhere.
bool levaANadaDe(DWORD qual) {
    const HANDLE h = GetStdHandle(qual);
    return h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_UNKNOWN;
}

// The C stream on the console, and its handle as the process's standard one
// too: the console log writes through the handle behind the stream.
void reabrirNoConsole(FILE* fluxo, DWORD qual) {
    // CONOUT$ names the screen of the console the process is attached to, so this works only after
    // AttachConsole. If it fails, the process's standard handle stays as it was.
    if (!std::freopen("CONOUT$", "w", fluxo)) return;
    // Unbuffered, so that output and error text appear at once and in the order written.
    std::setvbuf(fluxo, nullptr, _IONBF, 0);
    SetStdHandle(qual, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fluxo))));
}

}  // namespace
#endif

void usarConsoleDoPai() {
#ifdef _WIN32
    // Both are asked before AttachConsole, which can itself change the standard handles and so the
    // answers.
    const bool saida = levaANadaDe(STD_OUTPUT_HANDLE), erro = levaANadaDe(STD_ERROR_HANDLE);
    if (!saida && !erro) return;
    // Started from Explorer there is no parent console: the log file alone.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // Each stream is judged alone: with only the output sent to a file, the file keeps it and the
    // error stream alone moves to the console.
    if (saida) reabrirNoConsole(stdout, STD_OUTPUT_HANDLE);
    if (erro) reabrirNoConsole(stderr, STD_ERROR_HANDLE);
#endif
}

QString raizDaUnidadeAtual() {
    if (!isWindows()) return QStringLiteral("/");
    const QString atual = QDir::currentPath();  // "C:/..." or "//server/share/..."
    // "C:/Users/x" gives "C:" plus "/". In "//server/share/x" the second character is a slash, so
    // a network folder falls through to Qt's root path.
    if (atual.size() >= 2 && atual.at(1) == QLatin1Char(':')) return atual.left(2) + QLatin1Char('/');
    return QDir::rootPath();
}

}  // namespace nortavo::plataforma
