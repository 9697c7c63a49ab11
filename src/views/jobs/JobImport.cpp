/*
 * Runs one database import and reports its end through the window's callbacks. It sizes the bar,
 * fetches the connection data, then hands the importer a listener built on the shared progress and
 * the log callback. Whatever importar returns goes to resultado, while an exception from any step
 * goes to falha. Both are posted with their own copies, so the tasks don't depend on this job
 * still existing.
 */
#include "views/jobs/JobImport.h"

#include <algorithm>

#include "base/Log.h"
#include "core/StageProgress.h"
#include "views/jobs/FalhaDeJob.h"

namespace {

auto& logger() {
    static auto l = nortavo::log::get("nortavo.instalador.views.FrmInstalador");
    return l;
}

}  // namespace

JobImport::JobImport(std::shared_ptr<const MySqlImporter> importer, std::shared_ptr<StageProgress> progresso,
                     OuvinteImport::Registrar registrar, std::filesystem::path dump, Janela janela)
    : importer_(std::move(importer)),
      progresso_(std::move(progresso)),
      registrar_(std::move(registrar)),
      dump_(std::move(dump)),
      janela_(std::move(janela)) {}

void JobImport::operator()() const {
    try {
        // Only sizes the bar: importar lists the folder again by itself.
        const auto n = static_cast<int64_t>(MySqlImporter::listarArquivosSql(dump_).size());
        // An empty dump folder gives a total of 1 instead of 0, while 12 files give 12.
        progresso_->begin(std::max<int64_t>(1, n), QStringLiteral("Importando..."));
        const DadosConexao d = janela_.dadosConexao();
        OuvinteImport ouvinte(progresso_, registrar_);
        const auto r = importer_->importar(d.host, d.porta, d.usuario, d.senha, d.database, dump_, ouvinte);
        janela_.postar([f = janela_.resultado, r] { f(r); });
    } catch (...) {
        const QString mensagem =
            falhaDeJob::registrar(*logger(), "[FrmInstalador] Excecao no import: ", std::current_exception());
        janela_.postar([f = janela_.falha, mensagem] { f(mensagem); });
    }
}
