#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "base/Plataforma.h"

// Fake outside programs (the MySQL client, sc) for tests: a copy of the project's
// programa-falso, which follows the steps of the roteiro written beside it (its
// steps are listed in programa-falso.cpp). The same program on every platform,
// so a test's fake runs as a Windows program on Windows.

// A program's file for a path without extension: NAME.exe on Windows.
inline QString arquivoDePrograma(const QString& semExtensao) {
    return nortavo::plataforma::isWindows() ? semExtensao + QStringLiteral(".exe") : semExtensao;
}

// Puts the fake program at arquivoDePrograma(semExtensao) with the given steps.
inline bool escreverProgramaFalso(const QString& semExtensao, const QByteArray& roteiro) {
    const QString programa = arquivoDePrograma(semExtensao);
    QFile::remove(programa);
    if (!QFile::copy(QStringLiteral(NORTAVO_PROGRAMA_FALSO), programa)) return false;
    QFile passos(semExtensao + QStringLiteral(".roteiro"));
    if (!passos.open(QIODevice::WriteOnly)) return false;
    return passos.write(roteiro) == roteiro.size();
}

// Puts a file at arquivoDePrograma(semExtensao) that no platform can start:
// not a program, and without execute permission.
inline bool escreverProgramaQueNaoInicia(const QString& semExtensao) {
    const QString programa = arquivoDePrograma(semExtensao);
    QFile::remove(programa);
    QFile f(programa);
    if (!f.open(QIODevice::WriteOnly) || f.write("nao e um programa\n") < 0) return false;
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A text for a roteiro's "saida"/"erro" step, its line breaks and backslashes escaped.
inline QByteArray textoDeRoteiro(QByteArray texto) {
    return texto.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t");
}
