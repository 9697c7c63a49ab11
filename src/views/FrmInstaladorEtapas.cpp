// What each step does when the user acts: the folder check, the download, the
// MySQL package and connection check, the import, the final card and the ERP's
// start. Long work goes to the worker as a job; its outcome comes back posted.
#include "FrmInstalador.h"

#include <algorithm>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "base/Falha.h"
#include "base/Log.h"
#include "base/Plataforma.h"
#include "config/NortavoPropertiesWriter.h"
#include "core/DownloadService.h"
#include "core/InstaladorConfig.h"
#include "core/StageProgress.h"
#include "mysql/MySqlDetector.h"
#include "mysql/MySqlImporter.h"
#include "Principal.h"
#include "remote/ClienteApi.h"
#include "views/Dialogos.h"
#include "views/jobs/FalhaDeJob.h"
#include "views/jobs/JobDownload.h"
#include "views/jobs/JobImport.h"
#include "views/jobs/JobMysql.h"
#include "views/jobs/JobMysqlInstalador.h"
#include "views/jobs/ValidacaoPasta.h"
#include "views/theme/FabricaWidgets.h"

namespace {

// Uses the same logger name as the window's step machine, so both log as one source. The static
// local looks it up once.
auto& logger() {
    static auto l = nortavo::log::get("nortavo.instalador.views.FrmInstalador");
    return l;
}

}  // namespace

// --- the steps' own work plugs in here ----------------------------------------

void FrmInstalador::validarEAvancarPasta() {
    // The result carries either an error text or a usable folder, so r.pasta is read only after
    // erro is found empty. Each early return leaves pastaInstalacao and the current step as they
    // were.
    const ValidacaoPasta::Resultado r = ValidacaoPasta::validar(txtPasta->text());
    if (!r.erro.isEmpty()) {
        setStatusPasta(r.erro, COR_ERRO);
        return;
    }
    std::error_code ec;
    // With the error code, a lookup that fails counts as "no installation" instead of throwing,
    // and the question is skipped. The dialog opens only when the file exists, because && stops at
    // the first false operand.
    if (std::filesystem::exists(r.pasta / "Nortavo.exe", ec) &&
        !dialogos.confirmar(this, QStringLiteral("Instalacao existente"),
                            QStringLiteral("A pasta ja contem uma instalacao do Nortavo.\nDeseja reinstalar/atualizar?")))
        return;
    // Must be stored before irParaEtapa(1): entering step 1 can start the download at once, and
    // iniciarDownload reads this member.
    pastaInstalacao = r.pasta;
    setStatusPasta(QStringLiteral("Pasta validada com sucesso."), COR_SUCESSO_TEXTO);
    logger()->info("Pasta de instalacao definida: {}", nortavo::plataforma::textoCaminho(pastaInstalacao).toStdString());
    irParaEtapa(1);
}
// Prepares the card on the UI thread, then queues the job. irParaEtapa calls it when step 1 is
// entered with neither download flag set, so setting downloadIniciado first keeps a second visit
// from queueing the same download again.
void FrmInstalador::iniciarDownload() {
    downloadIniciado = true;
    focoDeJob.desativar(btnIniciarDownload);
    logDownload->clear();
    appendLog(logDownload, QStringLiteral("Iniciando download..."));

    // The job keeps the folder of this moment, whatever step 0 chooses later.
    const std::filesystem::path pasta = pastaInstalacao;
    auto api = std::make_shared<ClienteApi>(settings.releaseBaseUrl, Principal::getInstallerToken());
    // The dump folder is derived from the same local copy as the installation folder, so the two
    // can't diverge within this job.
    auto servico = std::make_shared<DownloadService>(api, pasta, InstaladorConfig::tmpDumpDir(pasta));
    progressDownload->begin(0, QStringLiteral("Calculando tamanho dos arquivos..."));

    // The follow-ups are posted with the window as context, after the job's
    // last refresh and log line, so they run after them.
    auto aoConcluir = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // downloadIniciado stays true and the start button stays disabled: after a success
                // there is nothing to start again. The flag must be set before the footer refresh
                // runs, since that refresh enables the forward button from it.
                downloadConcluido = true;
                appendLog(logDownload, QStringLiteral("\nDownload concluido! Clique em Avancar."));
                // The user may have left step 1 while the job ran. Asking for the focus then would
                // pull it to the forward button of an unrelated step.
                if (etapaAtual == 1) focoDeJob.concluir();
                atualizarBotoesRodape();
            },
            Qt::QueuedConnection);
    };
    auto aoFalhar = [this](const QString& mensagem) {
        QMetaObject::invokeMethod(
            this,
            [this, mensagem] {
                // Clearing the flag permits a retry, either from the button enabled again below or
                // by entering step 1 once more. downloadConcluido is still false, so the forward
                // button of this step stays disabled.
                downloadIniciado = false;
                progressDownload->finish(QStringLiteral("Falha no download."));
                appendLog(logDownload, QStringLiteral("\n[ERRO] ") + mensagem);
                focoDeJob.reativar(btnIniciarDownload);
            },
            Qt::QueuedConnection);
    };
    // The window joins the worker before its widgets go, so the area outlives the job.
    auto log = [area = logDownload](const QString& linha) { appendLog(area, linha); };
    // The job goes to the window's single worker, so it starts only after the jobs queued before
    // it have ended.
    executor.enfileirar(JobDownload(std::move(servico), pasta, JdkInstaller(JdkInstaller::Ambiente::padrao(settings)),
                                    progressDownload, std::move(log), std::move(aoConcluir), std::move(aoFalhar)));
}
// Asks about existing data before anything is queued, then hands the import to the worker.
// importIniciado is set first for the same reason as in the download: entering step 3 starts an
// import only when neither import flag is set.
void FrmInstalador::iniciarImport() {
    importIniciado = true;
    focoDeJob.desativar(btnIniciarImport);
    atualizarBotoesRodape();
    logImport->clear();
    appendLog(logImport, QStringLiteral("Iniciando import..."));
    // Derived from pastaInstalacao exactly as in iniciarDownload, so the import looks where the
    // download wrote only while that member still names the same folder.
    const std::filesystem::path dump = InstaladorConfig::tmpDumpDir(pastaInstalacao);
    // Blocks the UI thread for at most the check's time-out.
    if (mysqlImporter->isDatabasePopulado(dbHost, dbPort, dbUsuario, dbSenha, dbDatabase) &&
        !dialogos.confirmar(this, QStringLiteral("Banco ja populado"),
                            QStringLiteral("O banco '%1' ja contem dados.\nDeseja sobrescrever?").arg(dbDatabase))) {
        // A refusal undoes what the start did: the flag is cleared and the button enabled, so the
        // user can try again. No job was queued and importConcluido is still false, so the forward
        // button remains disabled.
        appendLog(logImport, QStringLiteral("Import cancelado pelo usuario."));
        importIniciado = false;
        focoDeJob.reativar(btnIniciarImport);
        return;
    }
    // The callbacks below change widgets and step flags, which belong to the UI thread, so the job
    // has to deliver them through this function. Queued calls from one thread run in the order
    // they were posted.
    const auto postar = [this](std::function<void()> f) {
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    };
    // The job gets callbacks instead of the window itself. dadosConexao builds its copy when
    // called, not here, so it returns the connection fields as they are at that moment.
    JobImport::Janela janela{
        .dadosConexao = [this] { return DadosConexao{dbHost, dbPort, dbUsuario, dbSenha, dbDatabase}; },
        .resultado =
            [this](const MySqlImporter::ResultadoImport& r) {
                // An import that ends with a negative result arrives here, with its own message;
                // falha below takes the failures that produced no result. Both clear
                // importIniciado and enable the button, so either can be retried.
                if (r.sucesso) {
                    progressImport->finish(QStringLiteral("Import concluido."));
                    appendLog(logImport, QStringLiteral("\n[OK] ") + r.mensagem);
                    importConcluido = true;
                    // Cleared in the success branch only: after a failure this handler leaves the
                    // folder alone, so a retry doesn't lose the dump to it.
                    DownloadService::limparTemp(pastaInstalacao);
                    appendLog(logImport, QStringLiteral("Pasta temporaria (.instalador-tmp) removida."));
                    // As in the download, the forward button gets the focus only if the user is
                    // still on the step that finished.
                    if (etapaAtual == 3) focoDeJob.concluir();
                    atualizarBotoesRodape();
                } else {
                    progressImport->finish(QStringLiteral("Falha no import."));
                    appendLog(logImport, QStringLiteral("\n[ERRO] ") + r.mensagem);
                    importIniciado = false;
                    focoDeJob.reativar(btnIniciarImport);
                }
            },
        .falha =
            [this](const QString& mensagem) {
                importIniciado = false;
                progressImport->finish(QStringLiteral("Erro inesperado."));
                appendLog(logImport, QStringLiteral("\n[ERRO] ") + mensagem);
                focoDeJob.reativar(btnIniciarImport);
            },
        .postar = postar};
    QPlainTextEdit* area = logImport;
    executor.enfileirar(JobImport(mysqlImporter, progressImport,
                                  [area](const QString& linha) { appendLog(area, linha); }, dump, std::move(janela)));
}
// Runs inside irParaEtapa(4), before the final card is shown. Writing the configuration comes
// first because the rest depends on it: if it fails, the temporary folder is kept and the summary
// shows placeholders.
void FrmInstalador::prepararCardFim() {
    const QString pasta = nortavo::plataforma::textoCaminho(pastaInstalacao);
    try {
        NortavoPropertiesWriter(pastaInstalacao, settings).gravar(dbHost, dbPort, dbUsuario, dbSenha, dbDatabase);
        logger()->info("[FrmInstalador] nortavo.properties gravado em {}", pasta.toStdString());
    } catch (const std::exception& e) {
        const QString msg = falhaDeJob::mensagem(std::current_exception());
        nortavo::log::comFalha(*logger(), spdlog::level::err,
                               "[FrmInstalador] Falha ao gravar nortavo.properties: " + msg.toStdString(), e);
        // A summary from an earlier visit would claim a configuration that was not written.
        lblFimPasta->setCaminho(QStringLiteral("..."));
        lblFimBanco->setText(QStringLiteral("..."));
        // Posted so that the dialog opens after irParaEtapa has finished switching cards, not
        // halfway through the change.
        QMetaObject::invokeMethod(
            this,
            [this, msg] {
                dialogos.erro(this, QStringLiteral("Erro na finalizacao"),
                              QStringLiteral("Falha ao gravar nortavo.properties:\n") + msg);
            },
            Qt::QueuedConnection);
        return;
    }

    try {
        // Removes the folder that holds the dump folder, not just the dump folder. A failure here
        // is only logged, since leftover temporary files don't invalidate the configuration
        // already written.
        deletarDiretorioRecursivo(InstaladorConfig::tmpDumpDir(pastaInstalacao).parent_path());
    } catch (const nortavo::IoError& e) {
        logger()->warn("[FrmInstalador] Nao foi possivel remover pasta temp: {}", falhaDeJob::mensagem(std::current_exception()).toStdString());
    }

    // With dbDatabase "sistema" the line reads "sistema  ·  tabelas importadas (banco populado)".
    // The text is fixed and checks nothing itself; it relies on avancarEtapa letting the user
    // reach step 4 only after importConcluido.
    const QString banco = dbDatabase + QStringLiteral("  \u00B7  tabelas importadas") + QStringLiteral(" (banco populado)");
    QMetaObject::invokeMethod(
        this,
        [this, pasta, banco] {
            lblFimPasta->setCaminho(pasta);
            lblFimBanco->setText(banco);
        },
        Qt::QueuedConnection);
}

void FrmInstalador::escolherPasta() {
    const QString texto = txtPasta->text().trimmed();
    const QString inicial = texto.isEmpty() ? nortavo::plataforma::pastaInstalacaoPadrao() : texto;
    const std::optional<QString> escolhida =
        dialogos.escolherPasta(this, QStringLiteral("Selecione a pasta de instalacao"), inicial);
    // A cancelled dialog returns no value and leaves the field alone. The choice only fills the
    // field, in the platform's own separators; pastaInstalacao changes when validarEAvancarPasta
    // accepts it.
    if (escolhida) txtPasta->setText(QDir::toNativeSeparators(QDir(*escolhida).absolutePath()));
}
void FrmInstalador::baixarEAbrirMysqlMsi() {
    focoDeJob.desativar(btnBaixarMysql);
    btnBaixarMysql->setText(QStringLiteral("Baixando MySQL..."));
    setStatusMysql(QStringLiteral("Baixando o instalador do MySQL 8..."), COR_MUTED);
    // Both outcomes need the same clean-up. They capture this lambda by copy because they run
    // after this method has returned.
    const auto restaurarBotao = [this] {
        btnBaixarMysql->setText(QStringLiteral("Baixar instalador do MySQL 8"));
        focoDeJob.reativar(btnBaixarMysql);
    };
    JobMysqlInstalador::Janela janela{
        .sucesso =
            [this, restaurarBotao] {
                // Success means the package was opened, not that MySQL is installed. mysqlValidado
                // is therefore left untouched; verificarConexaoMysql is what sets it.
                setStatusMysql(QStringLiteral("Instalador do MySQL aberto. Conclua a instalacao e depois clique em "
                                              "'Verificar conexao'."),
                               QColor(0xFA, 0xCC, 0x15));
                restaurarBotao();
            },
        .falha =
            [this, restaurarBotao](const QString& mensagem) {
                setStatusMysql(QStringLiteral("Falha ao baixar: ") + mensagem +
                                   QStringLiteral(" \u2014 verifique a conexao com a internet."),
                               COR_ERRO);
                restaurarBotao();
            },
        .postar = [this](std::function<void()> f) {
            QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
        }};
    executor.enfileirar(JobMysqlInstalador(JobMysqlInstalador::urlPacote(settings.mysqlPackageBaseUrl),
                                           pastaInstalacao, settings.mysqlPackageSha256, std::move(janela)));
}

void FrmInstalador::verificarConexaoMysql() {
    focoDeJob.desativar(btnVerificarMysql);
    // An earlier success no longer counts once a new check starts. Clearing the flag before the
    // refresh disables "Instalar" until this check gives its result.
    mysqlValidado = false;
    atualizarBotoesRodape();
    setStatusMysql(QStringLiteral("Verificando servico MySQL..."), COR_MUTED);
    JobMysql::Janela janela{
        .lerFormulario =
            [this] {
                // What was typed is stored in the window's connection fields. dadosConexao below,
                // the import and nortavo.properties all read those fields, so they use the values
                // that were checked, not later edits of the form.
                const DadosConexao d = JobMysql::lerFormulario(
                    txtMysqlHost->text(), txtMysqlPort->text(), txtMysqlUsuario->text(), txtMysqlDatabase->text(),
                    chkSenhaCustom->isChecked(), txtMysqlSenha->text(), settings.defaultMysqlPassword);
                dbHost = d.host;
                dbPort = d.porta;
                dbUsuario = d.usuario;
                dbDatabase = d.database;
                dbSenha = d.senha;
            },
        .dadosConexao = [this] { return DadosConexao{dbHost, dbPort, dbUsuario, dbSenha, dbDatabase}; },
        .servicoAusente =
            [this] {
                setStatusMysql(
                    QStringLiteral("MySQL 8 nao detectado. Instale e inicie o servico MySQL80 e tente novamente."),
                    COR_ERRO);
                // mysqlValidado was cleared at the start and no connection was tried, so the
                // button and its focus are all there is to restore.
                focoDeJob.reativar(btnVerificarMysql);
            },
        .servicoDetectado =
            [this] { setStatusMysql(QStringLiteral("Servico detectado. Testando conexao..."), COR_MUTED); },
        .resultado =
            [this](const MySqlDetector::ResultadoConexao& r) {
                if (r.sucesso) {
                    // A parked focus goes on to "Instalar", in the footer refresh below.
                    btnVerificarMysql->setEnabled(true);
                    setStatusMysql(QStringLiteral("MySQL 8 conectado"), COR_SUCESSO_TEXTO);
                } else {
                    focoDeJob.reativar(btnVerificarMysql);
                    setStatusMysql(QStringLiteral("Falha: ") + r.mensagem, COR_ERRO);
                }
                // The posted refresh reads this flag when it runs: true enables "Instalar" and
                // passes the parked focus to it, false keeps it disabled.
                mysqlValidado = r.sucesso;
                atualizarBotoesRodape();
            },
        .postar = [this](std::function<void()> f) {
            QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
        }};
    // If the MySQL package is still downloading, this check waits behind it on the single worker,
    // and the card shows the "Verificando" status meanwhile.
    executor.enfileirar(JobMysql(mysqlDetector, std::move(janela)));
}

void FrmInstalador::setStatusMysql(const QString& texto, const QColor& cor) {
    lblMysqlStatus->setText(texto);
    FabricaWidgets::corTexto(lblMysqlStatus, cor);
}
// Every outcome handled here ends the process: executable missing, start failed or start
// succeeded. The messages are shown before encerrarProcesso, since no dialog could outlive it.
void FrmInstalador::concluirEAbrirErp() {
    const std::filesystem::path exe = std::filesystem::absolute(pastaInstalacao / "Nortavo.exe");
    const QString texto = nortavo::plataforma::textoCaminho(exe);
    std::error_code ec;
    // A lookup error also gives false here, so a path that can't be examined is reported as a
    // missing file.
    if (!std::filesystem::exists(exe, ec)) {
        dialogos.avisar(this, QStringLiteral("Arquivo nao encontrado"),
                        QStringLiteral("Nortavo.exe nao encontrado em:\n") + texto);
        dialogos.encerrarProcesso();
        return;
    }
    logger()->info("[FrmInstalador] Iniciando ERP: {}", texto.toStdString());
    try {
        nortavo::plataforma::iniciarDestacado(exe, pastaInstalacao);
    } catch (const nortavo::IoError& e) {
        const QString msg = falhaDeJob::mensagem(std::current_exception());
        nortavo::log::comFalha(*logger(), spdlog::level::err,
                               "[FrmInstalador] Falha ao iniciar ERP: " + msg.toStdString(), e);
        dialogos.erro(this, QStringLiteral("Erro"), QStringLiteral("Nao foi possivel iniciar o Nortavo:\n") + msg);
    }
    dialogos.encerrarProcesso();
}

void FrmInstalador::setStatusPasta(const QString& texto, const QColor& cor) {
    lblPastaStatus->setText(texto);
    FabricaWidgets::corTexto(lblPastaStatus, cor);
}

void FrmInstalador::deletarDiretorioRecursivo(const std::filesystem::path& pasta) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status describes the entry itself. A link to a folder is therefore not a directory
    // below, and only the link is put on the list. A missing entry, or one whose status can't be
    // read, ends the method quietly.
    const fs::file_status estado = fs::symlink_status(pasta, ec);
    if (!fs::exists(estado)) return;

    std::vector<fs::path> entradas{pasta};
    if (fs::is_directory(estado)) {
        // The iterator does not follow links: a link is deleted, never its target.
        fs::recursive_directory_iterator it(pasta, ec), fim;
        // The whole tree is listed before anything is deleted, so deletions can't disturb the
        // iterator. An error in the constructor or in a later step ends the loop and throws below,
        // with every entry still in place.
        for (; !ec && it != fim; it.increment(ec)) entradas.push_back(it->path());
        if (ec)
            throw nortavo::IoError(
                (nortavo::plataforma::textoCaminho(pasta) + QStringLiteral(": ") + QString::fromStdString(ec.message()))
                    .toStdString());
    }
    // Descending order puts every entry before the folder that holds it.
    std::sort(entradas.begin(), entradas.end(), std::greater<>());
    // remove deletes a folder only when it is empty, so one stubborn file keeps its parent folders
    // while its siblings still go.
    for (const fs::path& entrada : entradas) fs::remove(entrada, ec);  // a failure leaves it; go on
}
