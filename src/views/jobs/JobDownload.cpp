/*
 * Runs the download step from start to end on the calling thread. The total size is worked out
 * first because the bar needs it, then come download, unpacking and Java runtime, and the success
 * callback is the last act. Two small adapters translate the services' progress calls into updates
 * of the shared StageProgress. An exception from any stage skips the rest and reaches the failure
 * callback through one handler.
 */
#include "JobDownload.h"

#include <fmt/format.h>

#include "base/BuildSettings.h"
#include "base/Log.h"
#include "core/StageProgress.h"
#include "views/jobs/FalhaDeJob.h"

namespace {

// The job reports as the window whose step it is.
spdlog::logger& logger() {
    // Looked up on first use and kept for later calls.
    static const auto l = nortavo::log::get("nortavo.instalador.views.FrmInstalador");
    return *l;
}

}  // namespace

JobDownload::ListenerDownload::ListenerDownload(StageProgress& progress, Log log)
    : progress_(progress), log_(std::move(log)) {}

void JobDownload::ListenerDownload::onProgress(int64_t bytes, const QString& label) {
    progress_.add(bytes, label);
    // The bytes are already counted at this point; only the log line is skipped. Labels a, a, b, a
    // give the lines a, b, a, because only the last logged label is remembered.
    if (label.isNull() || (ultimo_ && *ultimo_ == label)) return;
    log_(label);
    ultimo_ = label;
}

JobDownload::ProgressoExtracao::ProgressoExtracao(StageProgress& progress) : progress_(progress) {}

// The byte count is ignored on purpose: adding unpacked bytes would push the bar past the total,
// which covers the download alone.
void JobDownload::ProgressoExtracao::add(int64_t, const QString&) {
    progress_.update(QStringLiteral("Extraindo arquivos..."));
}

JobDownload::JobDownload(std::shared_ptr<DownloadService> servico, std::filesystem::path pasta, JdkInstaller jdk,
                         std::shared_ptr<StageProgress> progress, Log log, AoConcluir aoConcluir, AoFalhar aoFalhar)
    : servico_(std::move(servico)),
      pasta_(std::move(pasta)),
      jdk_(std::move(jdk)),
      progress_(std::move(progress)),
      log_(std::move(log)),
      aoConcluir_(std::move(aoConcluir)),
      aoFalhar_(std::move(aoFalhar)) {}

void JobDownload::operator()() const {
    try {
        executar();
    } catch (...) {
        falhar(std::current_exception());
    }
}

void JobDownload::executar() const {
    const int64_t total = servico_->calcularTotalBytes();
    progress_->begin(total, QStringLiteral("Baixando artefatos..."));
    // The listener borrows the progress object by reference and lives only for this call.
    ListenerDownload listener(*progress_, log_);
    servico_->baixarTudo(&listener);

    log_(QStringLiteral("Extraindo artefatos..."));
    ProgressoExtracao extracao(*progress_);
    servico_->extrairArtefatos(extracao);

    log_(QStringLiteral("Baixando e instalando o Java 21 (Azul)..."));
    jdk_.baixarEInstalar(pasta_, progress_.get(), log_);

    progress_->finish(QStringLiteral("Download concluido."));
    log_(QStringLiteral("[OK] Artefatos + Java 21 instalados."));
    aoConcluir_();
}

void JobDownload::falhar(std::exception_ptr falha) const {
    aoFalhar_(falhaDeJob::registrar(logger(), "[FrmInstalador] Falha no download: ", falha));
}
