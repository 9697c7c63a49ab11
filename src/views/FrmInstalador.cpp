// The window's step machine, its exits and the services every step uses. How
// the window is built is in FrmInstaladorMontagem.cpp, what each step does in
// FrmInstaladorEtapas.cpp.
#include "FrmInstalador.h"

#include <condition_variable>
#include <mutex>

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTextCursor>

#include "base/ArquivosSensiveis.h"
#include "base/Interrupcao.h"
#include "base/Log.h"
#include "core/InstaladorConfig.h"
#include "mysql/DefaultProcessRunner.h"
#include "mysql/MySqlDetector.h"
#include "mysql/MySqlImporter.h"
#include "mysql/MySqlLocator.h"
#include "views/Dialogos.h"
#include "views/ThreadUi.h"

namespace {

auto& logger() {
    static auto l = nortavo::log::get("nortavo.instalador.views.FrmInstalador");
    return l;
}

std::string mensagemDe(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "falha desconhecida";
    }
}

}  // namespace

FrmInstalador::FrmInstalador(Dialogos& d, nortavo::BuildSettings s, QWidget* parent)
    : QWidget(parent),
      dialogos(d),
      settings(std::move(s)),
      pastaInstalacao(InstaladorConfig::basePath()),
      dbHost(QStringLiteral("127.0.0.1")),
      dbPort(QStringLiteral("3306")),
      dbUsuario(QStringLiteral("root")),
      dbSenha(settings.defaultMysqlPassword),
      dbDatabase(QStringLiteral("sistema")) {
    mysqlDetector = std::make_shared<MySqlDetector>(std::make_shared<DefaultProcessRunner>(),
                                                    std::make_shared<MySqlLocator>());
    mysqlImporter = std::make_shared<MySqlImporter>(std::make_shared<DefaultProcessRunner>(),
                                                    std::make_shared<MySqlLocator>());
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    initComponents();
    configurarJanela();
    configurarArrastar();
    irParaEtapa(0);
    logger()->info("FrmInstalador inicializado \u2014 redesign wizard trilha lateral");
}

// A job may still use the window's members and widgets: it is stopped and
// joined before any of them goes.
FrmInstalador::~FrmInstalador() { executor.pararEAguardar(); }

// --- step machine ------------------------------------------------------------

void FrmInstalador::irParaEtapa(int i) {
    etapaAtual = i;
    if (i == 4) prepararCardFim();
    cardLayout->setCurrentIndex(indiceCard.value(CARD_KEYS[i]));
    atualizarTrilha(i);
    lblEtapaIndicador->setText(QStringLiteral("Etapa %1 de 5").arg(i + 1));
    atualizarBotoesRodape();
    if (i == 1 && !downloadIniciado && !downloadConcluido) iniciarDownload();
    if (i == 3 && !importIniciado && !importConcluido) iniciarImport();
}

void FrmInstalador::avancarEtapa() {
    switch (etapaAtual) {
    case 0:
        validarEAvancarPasta();
        break;
    case 1:
        if (downloadConcluido) irParaEtapa(2);
        break;
    case 2:
        if (mysqlValidado) irParaEtapa(3);
        break;
    case 3:
        if (importConcluido) irParaEtapa(4);
        break;
    case 4:
        dialogos.encerrarProcesso();
        break;
    }
}

void FrmInstalador::atualizarBotoesRodape() {
    QMetaObject::invokeMethod(this, [this] { aplicarBotoesRodape(); }, Qt::QueuedConnection);
}

void FrmInstalador::aplicarBotoesRodape() {
    btnVoltar->setVisible(etapaAtual >= 1);
    btnAvancar->setText(etapaAtual == 2   ? QStringLiteral("Instalar")
                        : etapaAtual == 4 ? QStringLiteral("Concluir")
                                          : QStringLiteral("Avancar"));
    bool habilitado = true;
    if (etapaAtual == 1) habilitado = downloadConcluido;
    if (etapaAtual == 2) habilitado = mysqlValidado;
    if (etapaAtual == 3) habilitado = importConcluido;
    btnAvancar->setEnabled(habilitado);
    if (habilitado)
        focoDeJob.passarPara(btnAvancar);
    else
        focoDeJob.esquecerConclusao();
}

// --- exits -------------------------------------------------------------------

void FrmInstalador::closeEvent(QCloseEvent* e) {
    // A close request never closes by itself; it asks, through sair().
    e->ignore();
    sair();
}

void FrmInstalador::sair() {
    if (!dialogos.confirmar(this, QStringLiteral("Fechar"), QStringLiteral("Deseja fechar o instalador?"))) return;
    executor.parar();
    // Nothing waits for the stopped job, unless a client run holds an option
    // file: the exit's clean-up can't delete one the client has open on
    // Windows, while the stopped job kills the client and deletes the file as
    // it unwinds, at once. Give it that moment.
    if (nortavo::arquivosSensiveis::algumEmUso()) executor.esperarParada(std::chrono::seconds(5));
    logger()->info("Instalador encerrado pelo usuario.");
    dialogos.encerrarProcesso();
}

// --- services used by every step ----------------------------------------------

void FrmInstalador::appendLog(QPlainTextEdit* area, const QString& texto) {
    const QString linha = (texto.isNull() ? QStringLiteral("null") : texto) + QLatin1Char('\n');
    // The area is the context: a task for an area already gone is dropped.
    QMetaObject::invokeMethod(
        area,
        [area, linha] {
            QTextCursor cursor(area->document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(linha);
            area->setTextCursor(cursor);
            area->ensureCursorVisible();
        },
        Qt::QueuedConnection);
}

namespace {

// Hand-over between the waiting thread and the task posted to the UI thread. A
// waiter that is asked to stop before the task began abandons it, and the task
// is then skipped: it may refer to the waiter's data.
struct Espera {
    enum class Fase { Pendente, Rodando, Feita, Abandonada };
    std::mutex m;
    std::condition_variable cv;
    Fase fase = Fase::Pendente;
    std::exception_ptr falha;
};

}  // namespace

void FrmInstalador::invokeAndWait(const std::function<void()>& tarefa) {
    if (nortavo::ui::naThreadUi()) {
        try {
            tarefa();
        } catch (...) {
            logger()->warn("[FrmInstalador] invokeAndWait falhou: {}", mensagemDe(std::current_exception()));
        }
        return;
    }
    auto espera = std::make_shared<Espera>();
    nortavo::ui::postar([espera, &tarefa] {
        {
            std::lock_guard lock(espera->m);
            if (espera->fase == Espera::Fase::Abandonada) return;
            espera->fase = Espera::Fase::Rodando;
        }
        std::exception_ptr falha;
        try {
            tarefa();
        } catch (...) {
            falha = std::current_exception();
        }
        std::lock_guard lock(espera->m);
        espera->falha = falha;
        espera->fase = Espera::Fase::Feita;
        espera->cv.notify_all();
    });

    std::unique_lock lock(espera->m);
    const bool feita =
        nortavo::interrupcao::esperar(espera->cv, lock, [&] { return espera->fase == Espera::Fase::Feita; });
    if (!feita) {
        if (espera->fase == Espera::Fase::Pendente) {
            espera->fase = Espera::Fase::Abandonada;
            lock.unlock();
            logger()->warn("[FrmInstalador] invokeAndWait falhou: {}", "espera interrompida");
            return;
        }
        // Already running on the UI thread: it must finish before the caller goes on.
        espera->cv.wait(lock, [&] { return espera->fase == Espera::Fase::Feita; });
    }
    if (espera->falha) {
        const std::string msg = mensagemDe(espera->falha);
        lock.unlock();
        logger()->warn("[FrmInstalador] invokeAndWait falhou: {}", msg);
    }
}
