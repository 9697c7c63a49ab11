/*
 * Passes the importer's reports on to the progress bar and the log, keeping no state beyond the
 * shared progress object and the log callback.
 */
#include "views/jobs/OuvinteImport.h"

#include "core/StageProgress.h"

OuvinteImport::OuvinteImport(std::shared_ptr<StageProgress> progresso, Registrar registrar)
    : progresso_(std::move(progresso)), registrar_(std::move(registrar)) {}

void OuvinteImport::onArquivo(const QString& nome, int atual, int total) {
    // The bar moves to the file's own position rather than by a step, so a repeated report of the
    // same file doesn't advance it twice.
    progresso_->setAbsolute(atual, QStringLiteral("Importando %1/%2: %3").arg(atual).arg(total).arg(nome));
    registrar_(QStringLiteral("  ") + nome);
}

void OuvinteImport::onMensagem(const QString& msg) { registrar_(msg); }
