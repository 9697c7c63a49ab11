/*
 * Writes each formatted log line to the file and flushes it at once, rolling the file first when
 * its size or day calls for it. The tracked size and content day are set by abrir and kept up by
 * sink_it_, so deciding on a roll needs no disk access. Failures while logging are caught here and
 * reported on standard error, and a closed stream is opened again with the next line.
 */
#include "RollingFileSink.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <QDateTime>

#include "base/Falha.h"

namespace nortavo::log {
namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

QDate diaLocal(system_clock::time_point instante) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instante.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count()).date();
}

IoError falhaEm(const std::string& acao, const fs::path& caminho, const std::error_code& erro) {
    return IoError(acao + " " + caminho.string() + ": " + erro.message());
}

}  // namespace

RollingFileSink::RollingFileSink(fs::path pasta) : pasta_(std::move(pasta)), arquivo_(pasta_ / "instalador.log") {
    abrir();
}

void RollingFileSink::abrir() {
    std::error_code erro;
    fs::create_directories(pasta_, erro);
    if (erro) throw falhaEm("Nao foi possivel criar a pasta", pasta_, erro);
    saida_.open(arquivo_, std::ios::binary | std::ios::app);
    if (!saida_) throw falhaEm("Nao foi possivel abrir", arquivo_, std::error_code(errno, std::generic_category()));
    tamanho_ = fs::file_size(arquivo_, erro);
    if (erro) tamanho_ = 0;
    // A file kept from an earlier run belongs to the day it was last written.
    const auto alterado = fs::last_write_time(arquivo_, erro);
    // An empty file has no day of its own, so it gets an invalid date until the first line is
    // written to it.
    diaConteudo_ = tamanho_ > 0 && !erro ? diaLocal(std::chrono::file_clock::to_sys(alterado)) : QDate();
    if (tamanho_ > 0 && !diaConteudo_.isValid()) diaConteudo_ = QDate::currentDate();
}

bool RollingFileSink::deveRolar(QDate diaLinha) const {
    if (tamanho_ == 0) return false;  // nothing to keep
    // The limit is exceeded, not reached: a file of exactly 10485760 bytes still takes one more
    // line. A line stamped with an earlier day than the content causes no roll by date.
    return tamanho_ > TAMANHO_MAXIMO || (diaConteudo_.isValid() && diaLinha > diaConteudo_);
}

void RollingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t linha;
    formatter_->format(msg, linha);
    const QDate diaLinha = diaLocal(msg.time);
    try {
        if (!saida_.is_open()) abrir();  // after an earlier failure
        if (deveRolar(diaLinha)) rolar(msg.time);
    } catch (const std::exception& e) {
        avisar(e.what());
        // When only the renaming failed, rolar has already reopened the old file, so the line is
        // still written there. It is dropped only when no file is open.
        if (!saida_.is_open()) return;
    }
    saida_.write(linha.data(), static_cast<std::streamsize>(linha.size()));
    saida_.flush();
    if (!saida_) {
        saida_.close();
        avisar("Nao foi possivel escrever em " + arquivo_.string());
        return;
    }
    if (tamanho_ == 0) diaConteudo_ = diaLinha;
    tamanho_ += linha.size();
}

void RollingFileSink::flush_() { saida_.flush(); }

void RollingFileSink::rolar(system_clock::time_point agora) {
    const fs::path destino = proximoRolado();
    // Closed before the rename because Windows normally refuses to rename a file that is still
    // open.
    saida_.close();
    std::error_code erro;
    fs::rename(arquivo_, destino, erro);
    if (!erro) apagarAntigos(agora);
    abrir();  // the new, empty file; the same file again when renaming failed
    if (erro) {
        diaConteudo_ = diaLocal(agora);  // don't retry on every line of the day
        throw falhaEm("Nao foi possivel renomear", arquivo_, erro);
    }
}

fs::path RollingFileSink::proximoRolado() const {
    const std::string prefixo = "instalador-" + diaConteudo_.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + "-";
    for (int contador = 1;; ++contador) {
        fs::path candidato = pasta_ / (prefixo + std::to_string(contador) + ".log");
        std::error_code erro;
        // With -1 and -2 of that day present, the result ends in -3. The status is that of a link
        // itself, so even a dangling link counts as a taken name.
        if (!fs::exists(fs::symlink_status(candidato, erro))) return candidato;
    }
}

void RollingFileSink::apagarAntigos(system_clock::time_point agora) const {
    // The age is measured from the time of the line that caused the roll, not from the system
    // clock.
    const auto limite = std::chrono::file_clock::from_sys(agora - IDADE_MAXIMA);
    std::error_code erro;
    for (const auto& entrada : fs::directory_iterator(pasta_, erro)) {
        std::error_code e;
        if (!entrada.is_regular_file(e) || entrada.is_symlink(e)) continue;
        if (!entrada.path().filename().string().ends_with(".log")) continue;
        const auto alterado = entrada.last_write_time(e);
        if (!e && alterado < limite) fs::remove(entrada.path(), e);  // a file in use stays
    }
}

// The file output is not worth stopping the installer for: say once what went
// wrong and go on; the console still has every line.
void RollingFileSink::avisar(const std::string& problema) {
    // The flag is not reset, so a later failure of another kind stays silent too.
    if (avisado_) return;
    avisado_ = true;
    std::fprintf(stderr, "Falha no log em arquivo: %s\n", problema.c_str());
}

}  // namespace nortavo::log
