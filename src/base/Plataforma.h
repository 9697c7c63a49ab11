#pragma once

#include <QChar>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <string>
#include <string_view>
#include <typeinfo>

// Every difference between Windows, the product's platform, and the other
// hosts the installer is developed and tested on lives here.
namespace nortavo::plataforma {

bool isWindows();

// The default installation folder: "C:/Nortavo" on Windows, ~/Nortavo elsewhere.
QString pastaInstalacaoPadrao();

// File name of the MySQL command-line client ("mysql.exe" / "mysql").
QString nomeClienteMysql();

// Separator of the PATH variable (";" / ":").
QChar separadorPath();

// Folders searched for the client after PATH.
QStringList pastasFixasClienteMysql();

// How to start a program named without a folder, such as the Windows programs
// the installer runs ("sc", "msiexec"). On Windows the system's own copy in the
// system folder when there is one, never a file of that name beside the
// installer or in the working folder (Windows would search those first);
// else the bare name. Elsewhere the project's stand-in beside the executable
// when present, else the bare name.
QString programa(const QString& nome);

// Tests run stand-ins of their own: while a folder is set, every program named
// without a folder is taken from it (as NAME.exe on Windows) and from nowhere
// else, so nothing else the host has installed answers. An empty text restores
// the rule above. The program itself never sets one.
void usarProgramasDe(const QString& pasta);

// A new file for a secret, readable and writable by the current user only
// from the call that creates it on: on Windows owned by that user, with an
// access list of its own holding one entry for that user and nothing
// inherited from the folder; elsewhere mode 0600. The "XXXXXX" of modelo
// becomes random letters and digits, drawn again while the name is taken. The
// file is open for writing, and others may delete it meanwhile (the exit's
// clean-up). Throws IoError when it can't be made.
struct ArquivoDoDono {
    std::filesystem::path caminho;
    std::unique_ptr<QFile> arquivo;
};
ArquivoDoDono criarArquivoDoDono(const QString& modelo);

// Whether a file (a link itself, not what it names) belongs to the user this
// process runs as: on Windows its owner is that user or the owner this
// process gives new files; elsewhere its owner's uid. False when that can't be
// read.
bool doUsuarioAtual(const std::filesystem::path& arquivo);

// Readable name of a type as written in the source ("nortavo::IoError"): demangled
// where the compiler records mangled names, without MSVC's "class " prefix.
std::string nomeTipo(const std::type_info& tipo);

// Font families for the window's texts and for the job logs, best first: the
// product's fonts, then the ones found on development hosts.
QStringList familiasTexto();
QStringList familiasMonoespacadas();

// A path as the platform writes it to the user (C:\Nortavo on Windows).
QString textoCaminho(const std::filesystem::path& caminho);

// Starts a program with no arguments in the given working directory, without
// waiting for it or reading its output. Elsewhere than on Windows a regular file
// without execute permission (unpacked archives keep no mode bits) is run
// through /bin/sh. Throws IoError when the program can't be started.
void iniciarDestacado(const std::filesystem::path& programa, const std::filesystem::path& pastaTrabalho);

// Sets a file's or folder's modification time, to the millisecond (on
// Windows through the system call: the C library there takes whole seconds
// and no folders).
std::error_code definirHoraModificacao(const std::filesystem::path& caminho,
                                       std::chrono::sys_time<std::chrono::milliseconds> quando);

// Writes text to the process's standard output as it is now (a redirection
// made after start-up included), unconverted; flushed.
void escreverNaSaidaPadrao(std::string_view texto);

// The installer is a windowed program on Windows, started without a console of
// its own: where its standard output or error leads nowhere (the parent passed
// no file or pipe) and the process that started it has a console, those two are
// reopened on that console, so the console log appears where the program was
// started. A redirected output stays as it is; elsewhere nothing changes.
// Before the first line is logged.
void usarConsoleDoPai();

// The folder an empty PATH piece names: the root of the current drive on
// Windows, "/" elsewhere.
QString raizDaUnidadeAtual();

}  // namespace nortavo::plataforma
