#pragma once

#include "mysql/ProcessRunner.h"

// ProcessRunner over QProcess. The calling thread drives the child (QProcess
// drains both pipes while it waits) and hands each piece of output to one of
// two short-lived threads, "stdout-reader" and "stderr-reader", that decode it
// into lines. Holds no state between calls.
class DefaultProcessRunner : public ProcessRunner {
public:
    ProcessResult run(const QStringList& command, int timeoutSegundos) override;
};
