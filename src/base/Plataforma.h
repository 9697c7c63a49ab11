#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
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

// How to start one of the Windows programs the installer runs ("sc", "msiexec"):
// on Windows the bare name; elsewhere the project's stand-in beside the
// executable when present, else the bare name.
QString programa(const QString& nome);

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

// The folder an empty PATH piece names: the root of the current drive on
// Windows, "/" elsewhere.
QString raizDaUnidadeAtual();

}  // namespace nortavo::plataforma
