/*
 * Checks the MySQL connection in steps and posts each finding to the window. The form is read
 * first, with the job waiting, and only then is the stored data fetched. A missing service ends
 * the check early; otherwise the detection is posted before the login attempt and the login's
 * result follows.
 */
#include "views/jobs/JobMysql.h"

#include "base/Log.h"
#include "mysql/Textos.h"
#include "views/FrmInstalador.h"
#include "views/jobs/FalhaDeJob.h"

namespace {

auto& logger() {
    static auto l = nortavo::log::get("nortavo.instalador.views.FrmInstalador");
    return l;
}

}  // namespace

JobMysql::JobMysql(std::shared_ptr<const MySqlDetector> detector, Janela janela)
    : detector_(std::move(detector)), janela_(std::move(janela)) {}

void JobMysql::operator()() const {
    try {
        verificar();
    } catch (...) {
        // Only faults get here (expected failures come back as answers); the
        // card shows them as a failed test, so the button is never left off.
        const QString mensagem =
            falhaDeJob::registrar(*logger(), "[FrmInstalador] Falha inesperada na verificacao do MySQL: ",
                                  std::current_exception());
        janela_.postar([r = janela_.resultado, mensagem] { r({false, mensagem}); });
    }
}

void JobMysql::verificar() const {
    // Has to finish before the next line, or the check would use the data of the previous read.
    FrmInstalador::invokeAndWait(janela_.lerFormulario);
    const DadosConexao dados = janela_.dadosConexao();
    if (!detector_->isServicoRodando()) {
        // No login is tried here, and resultado is not called for this outcome.
        janela_.postar(janela_.servicoAusente);
        return;
    }
    janela_.postar(janela_.servicoDetectado);
    // The database name plays no part in the check.
    const auto r = detector_->validarConexao(dados.host, dados.porta, dados.usuario, dados.senha);
    janela_.postar([f = janela_.resultado, r] { f(r); });
}

DadosConexao JobMysql::lerFormulario(const QString& host, const QString& porta, const QString& usuario,
                                     const QString& database, bool senhaCustom, const QString& senha,
                                     const QString& senhaPadrao) {
    DadosConexao d{textos::aparar(host), textos::aparar(porta), textos::aparar(usuario), senhaPadrao,
                   textos::aparar(database)};
    if (senhaCustom) {
        // With the box ticked, " abc " gives "abc", while a few spaces trim to nothing and leave
        // the default password in place.
        const QString digitada = textos::aparar(senha);
        if (!textos::isBranco(digitada)) d.senha = digitada;
    }
    return d;
}
