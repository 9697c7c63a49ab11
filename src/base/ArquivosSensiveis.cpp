/*
 * Keeps a set of files that hold secrets and deletes them when the process ends. Callers register
 * a file and forget it when done; the shut-down sweep empties the set and flips a flag that makes
 * later registrations delete their file. Files left by dead processes are recognised by the
 * owner's identity in their name and removed at the next start. One mutex guards both the set and
 * the flag.
 */
#include "ArquivosSensiveis.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <spdlog/spdlog.h>

#include "base/Plataforma.h"
#include "base/ProcessoPlataforma.h"

namespace nortavo::arquivosSensiveis {
namespace {
std::mutex m;
bool encerrando = false;  // apagarTodos has run
std::set<std::filesystem::path>& registrados() {
    static auto* s = new std::set<std::filesystem::path>;  // never destroyed: used at exit
    return *s;
}

const QString PREFIXO = QStringLiteral("nortavo-mysql-");

// Secrets are deleted first, before the flushing of logs and stdio.
void aoSerEncerrado() {
    apagarTodos();
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
    std::fflush(nullptr);
}
}  // namespace

bool registrar(const std::filesystem::path& arquivo) {
    std::lock_guard lock(m);
    // Flag and set are handled under one lock, so a file is either in the set before the sweep or
    // deleted here; it can't slip between.
    if (encerrando) {
        std::error_code ignorado;
        std::filesystem::remove(arquivo, ignorado);
        return false;
    }
    registrados().insert(arquivo);
    return true;
}

// Only drops the entry; the file itself stays on disk.
void esquecer(const std::filesystem::path& arquivo) {
    std::lock_guard lock(m);
    registrados().erase(arquivo);
}

bool algumEmUso() {
    std::lock_guard lock(m);
    return !registrados().empty();
}

void apagarTodos() {
    std::lock_guard lock(m);
    encerrando = true;
    for (const auto& a : registrados()) {
        std::error_code ignorado;
        std::filesystem::remove(a, ignorado);
    }
    registrados().clear();
}

void reiniciar() {
    std::lock_guard lock(m);
    encerrando = false;
    registrados().clear();
}

QString modelo(const QString& pasta) {
    static const processo::Identidade eu = processo::atual();
    // The start mark tells apart processes that reuse a pid. Pid 4321 with mark 987 gives
    // "nortavo-mysql-4321-987-XXXXXX.cnf".
    return pasta + u'/' + PREFIXO + QStringLiteral("%1-%2-XXXXXX.cnf").arg(eu.pid).arg(eu.inicio);
}

void apagarAbandonados(const QString& pasta) {
    // Must stay in step with the names modelo builds.
    static const QRegularExpression nome(u'^' + PREFIXO + QStringLiteral("([0-9]+)-([0-9]+)-[^/\\\\]+\\.cnf$"));
    if (pasta.isEmpty()) return;  // QDir would take the working folder
    const QDir dir(pasta);
    for (const QString& arquivo : dir.entryList({PREFIXO + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        const auto achado = nome.match(arquivo);
        if (!achado.hasMatch()) continue;
        // Digits too long for the integer types clear these flags, and the file stays.
        bool pidOk = false, inicioOk = false;
        const processo::Identidade dono{achado.captured(1).toLongLong(&pidOk), achado.captured(2).toULongLong(&inicioOk)};
        const QString caminho = dir.filePath(arquivo);
        if (pidOk && inicioOk && !processo::talvezVivo(dono) &&
            plataforma::doUsuarioAtual(std::filesystem::path(caminho.toStdU16String())))
            QFile::remove(caminho);
    }
}

void protegerProcesso() {
    apagarAbandonados(QDir::tempPath());
    processo::aoSerEncerrado(&aoSerEncerrado);
}

}  // namespace nortavo::arquivosSensiveis
