#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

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

// The folder an empty PATH piece names: the root of the current drive on
// Windows, "/" elsewhere.
QString raizDaUnidadeAtual();

}  // namespace nortavo::plataforma
