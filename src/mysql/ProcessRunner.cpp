/*
 * Joins, prints and hashes the result of a finished command; the hash covers the same three fields
 * as the defaulted equality, so equal results hash alike.
 */
#include "mysql/ProcessRunner.h"

#include <QHashFunctions>

#include "mysql/Textos.h"

QString ProcessRunner::ProcessResult::combinedOutput() const {
    if (textos::isBranco(stdErr)) return stdOut;
    if (stdOut.isEmpty()) return stdErr;
    return stdOut + u'\n' + stdErr;
}

QString ProcessRunner::ProcessResult::toString() const {
    return QStringLiteral("ProcessResult[exitCode=%1, stdout=%2, stderr=%3]").arg(QString::number(exitCode), stdOut, stdErr);
}

size_t qHash(const ProcessRunner::ProcessResult& r, size_t seed) noexcept {
    return qHashMulti(seed, r.exitCode, r.stdOut, r.stdErr);
}
