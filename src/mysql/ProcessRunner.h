#pragma once

#include <cstddef>

#include <QString>
#include <QStringList>

// Runs one external command and collects what it prints.
class ProcessRunner {
public:
    struct ProcessResult {
        int exitCode = 0;
        // The child's standard output and error, decoded as UTF-8, lines joined
        // by "\n", trimmed. Not named stdout/stderr: those are macros on MSVC.
        QString stdOut;
        QString stdErr;

        // stdout alone when stderr is blank, stderr alone when stdout is empty,
        // else both joined by one "\n": never begins with a line break.
        QString combinedOutput() const;

        bool operator==(const ProcessResult&) const = default;
        QString toString() const;
    };

    virtual ~ProcessRunner() = default;

    // command: the program, then one element per argument (no shell). Waits at
    // most timeoutSegundos for the exit. Throws nortavo::IoError when the child
    // can't start or outlives the time-out (it is then killed), and
    // nortavo::Interrompido when the worker is asked to stop meanwhile.
    virtual ProcessResult run(const QStringList& command, int timeoutSegundos) = 0;
};

size_t qHash(const ProcessRunner::ProcessResult& r, size_t seed = 0) noexcept;
