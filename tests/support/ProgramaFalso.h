#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "base/Plataforma.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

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

// Whether this Windows program runs under Wine, which tells a parent of the end
// of a pipe that its child writes to only when the child ends, even after the
// child has closed its every handle to it.
inline bool sobWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// Whether a process of that id still runs.
inline bool processoVivo(qint64 pid) {
#ifdef _WIN32
    const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h) return false;
    const bool rodando = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return rodando;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
#endif
}

// Ends a process a test left behind.
inline void matarProcesso(qint64 pid) {
#ifdef _WIN32
    if (const HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
        TerminateProcess(h, 9);
        CloseHandle(h);
    }
#else
    ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}
