/*
 * Drives the installer's wizard window through its five steps and checks step changes, footer
 * buttons, the exit question, log output, calls into the UI thread and destruction. Most tests use
 * a subclass that swaps the step actions for counters and sets the progress flags by hand; one
 * destruction test runs the real download job against a local HTTP server. Footer refreshes and
 * log lines are posted, so they land when a test pumps the event loop with processar(). Jobs
 * placed on the window's serial worker are synchronised with promises and atomics before the UI
 * side is inspected.
 */
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QTemporaryDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

#include "CapturaLog.h"
#include "DialogosTeste.h"
#include "ImpressaoQt.h"
#include "base/BuildSettings.h"
#include "base/Interrupcao.h"
#include "base/PropriedadesInicio.h"
#include "core/StageProgress.h"
#include "views/FrmInstalador.h"

namespace {

using namespace std::chrono_literals;

const std::string LOGGER = "nortavo.instalador.views.FrmInstalador";

// Starts from the built defaults and pins the database password, so the first test can compare the
// window's value with a known string.
nortavo::BuildSettings settingsDeTeste() {
    nortavo::BuildSettings s = nortavo::BuildSettings::doBuild();
    s.defaultMysqlPassword = QStringLiteral("tstSenha");
    return s;
}

// The real window with the steps' own starts replaced by counters, so the step
// machine is driven without running any job.
class Janela : public FrmInstalador {
public:
    explicit Janela(Dialogos& d) : FrmInstalador(d, settingsDeTeste()) {}

    int validacoes = 0, downloads = 0, imports = 0, fins = 0;
    // Card on screen at the moment prepararCardFim ran; it tells whether the preparation came
    // before or after the card switch.
    QString cardDuranteFim;

    // Writes the flags without refreshing the footer. The buttons follow after irParaEtapa or
    // atualizarBotoesRodape plus a pump. Mind the order: for each job the "concluido" flag comes
    // before "iniciado".
    void definir(bool dlConcluido, bool dlIniciado, bool validado, bool impConcluido, bool impIniciado) {
        downloadConcluido = dlConcluido;
        downloadIniciado = dlIniciado;
        mysqlValidado = validado;
        importConcluido = impConcluido;
        importIniciado = impIniciado;
    }
    int etapa() const { return etapaAtual; }
    QPushButton* voltar() const { return btnVoltar; }
    QPushButton* primario() const { return btnAvancar; }
    QLabel* indicador() const { return lblEtapaIndicador; }
    ExecutorSerial& worker() { return executor; }
    // Returned by reference so that reading it adds no owner; the last test depends on the
    // window's members being the sole holders.
    const std::shared_ptr<StageProgress>& progressoImport() const { return progressImport; }
    void setMysqlValidado(bool v) { mysqlValidado = v; }
    QString senhaPadrao() const { return dbSenha; }

protected:
    // Counts the request and does not advance, so pressing the primary button on step 0 leaves the
    // window on step 0.
    void validarEAvancarPasta() override { ++validacoes; }
    // Leaves downloadIniciado as the test set it; the same goes for the import counter and its
    // flag.
    void iniciarDownload() override { ++downloads; }
    void iniciarImport() override { ++imports; }
    void prepararCardFim() override {
        ++fins;
        cardDuranteFim = cardVisivel();
    }
};

// Delivers what is already queued and returns without waiting for more. When a worker does the
// posting, wait for its signal first, or the pump may come too early.
void processar() { QCoreApplication::processEvents(); }

}  // namespace

TEST(FrmInstalador, StartsOnTheFolderStepWithItsFooter) {
    CapturaLog log(LOGGER);
    DialogosTeste dialogos;
    Janela j(dialogos);
    EXPECT_TRUE(j.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(j.size(), QSize(760, 520));
    EXPECT_EQ(j.etapa(), 0);
    EXPECT_EQ(j.cardVisivel(), QStringLiteral("PASTA"));
    EXPECT_EQ(j.indicador()->text(), QStringLiteral("Etapa 1 de 5"));
    EXPECT_EQ(j.senhaPadrao(), QStringLiteral("tstSenha"));
    EXPECT_TRUE(log.contem("info FrmInstalador inicializado \u2014 redesign wizard trilha lateral"));

    // A child's isVisible() is false while its window is hidden, so the window must be shown
    // before the check on the back button means anything.
    j.show();
    processar();
    EXPECT_FALSE(j.voltar()->isVisible());
    EXPECT_EQ(j.primario()->text(), QStringLiteral("Avancar"));
    EXPECT_TRUE(j.primario()->isEnabled());
    EXPECT_EQ(j.primario()->property("class").toString(), QStringLiteral("primary"));
    EXPECT_EQ(j.voltar()->property("class").toString(), QStringLiteral("outline-neutral"));
    EXPECT_GE(j.primario()->width(), 100);
    EXPECT_GE(j.voltar()->width(), 92);
    // Opening the window must not start a job or a validation by itself.
    EXPECT_EQ(j.downloads + j.imports + j.validacoes + j.fins, 0);
}

TEST(FrmInstalador, FooterPerStepAndFlag) {
    struct Caso {
        int etapa;
        bool dlConcluido, validado, impConcluido;
        bool voltarVisivel;
        const char* texto;
        bool habilitado;
    };
    // Each step looks at its own flag alone. In {1, false, true, true, ...} the MySQL and import
    // flags are set but the download is not finished, so "Avancar" stays disabled. Step 4 is
    // enabled with all flags off as well as on.
    const std::vector<Caso> casos{
        {0, false, false, false, false, "Avancar", true},  {1, false, false, false, true, "Avancar", false},
        {1, true, false, false, true, "Avancar", true},    {1, false, true, true, true, "Avancar", false},
        {2, false, false, false, true, "Instalar", false}, {2, false, true, false, true, "Instalar", true},
        {2, true, false, true, true, "Instalar", false},   {3, false, false, false, true, "Avancar", false},
        {3, false, false, true, true, "Avancar", true},    {3, true, true, false, true, "Avancar", false},
        {4, false, false, false, true, "Concluir", true},  {4, true, true, true, true, "Concluir", true},
    };
    DialogosTeste dialogos;
    Janela j(dialogos);
    j.show();
    processar();
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << "step " << c.etapa << " dl " << c.dlConcluido << " mysql " << c.validado
                                        << " import " << c.impConcluido);
        // Flags go in before the step change because the footer is computed from them. Both
        // "iniciado" flags are true, so entering steps 1 and 3 requests no start.
        j.definir(c.dlConcluido, true, c.validado, c.impConcluido, true);
        j.irParaEtapa(c.etapa);
        // Card and indicator change inside irParaEtapa and can be checked at once; the button
        // checks below need the pump first.
        EXPECT_EQ(j.cardVisivel(), FrmInstalador::CARD_KEYS[c.etapa]);
        EXPECT_EQ(j.indicador()->text(), QStringLiteral("Etapa %1 de 5").arg(c.etapa + 1));
        processar();
        EXPECT_EQ(j.voltar()->isVisible(), c.voltarVisivel);
        // The back button is controlled by visibility alone and is never disabled in these cases.
        EXPECT_TRUE(j.voltar()->isEnabled());
        EXPECT_EQ(j.primario()->text(), QString::fromLatin1(c.texto));
        EXPECT_EQ(j.primario()->isEnabled(), c.habilitado);
    }
}

TEST(FrmInstalador, FooterRefreshIsPostedNotRunInTheCaller) {
    DialogosTeste dialogos;
    Janela j(dialogos);
    // Drains whatever construction posted, so the text seen below is the settled footer of step 0
    // and not a refresh still on its way.
    processar();
    j.definir(true, true, false, false, false);
    j.irParaEtapa(2);
    EXPECT_EQ(j.primario()->text(), QStringLiteral("Avancar"));
    processar();
    EXPECT_EQ(j.primario()->text(), QStringLiteral("Instalar"));

    // From the worker as well.
    j.setMysqlValidado(true);
    std::promise<void> feito;
    j.worker().enfileirar([&] {
        j.atualizarBotoesRodape();
        feito.set_value();
    });
    // Once the promise is set, the refresh has been requested from the worker. The button is still
    // disabled because this thread has not pumped since, though the flag is already true.
    ASSERT_EQ(feito.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(j.primario()->isEnabled());
    processar();
    EXPECT_TRUE(j.primario()->isEnabled());
}

TEST(FrmInstalador, EnteringDownloadOrImportStartsThemOnlyWhenNeitherFlagIsSet) {
    struct Caso {
        bool iniciado, concluido;
        int inicios;
    };
    // A start is expected for the pair false/false and for no other: a running job must not be
    // started twice, nor a finished one repeated.
    const std::vector<Caso> casos{{false, false, 1}, {true, false, 0}, {false, true, 0}, {true, true, 0}};
    for (const Caso& c : casos) {
        DialogosTeste dialogos;
        Janela j(dialogos);
        j.definir(c.concluido, c.iniciado, false, false, false);
        j.irParaEtapa(1);
        // Clears the download pair and moves the same values to the import pair, so each counter
        // answers to its own flags.
        j.definir(false, false, false, c.concluido, c.iniciado);
        j.irParaEtapa(3);
        EXPECT_EQ(j.downloads, c.inicios) << c.iniciado << c.concluido;
        EXPECT_EQ(j.imports, c.inicios) << c.iniciado << c.concluido;
        EXPECT_EQ(j.fins, 0);
    }

    // Steps 0, 2 and 4 start nothing; step 4 prepares its card each time, before showing it.
    DialogosTeste dialogos;
    Janela j(dialogos);
    j.definir(true, false, true, true, false);
    // Step 4 is entered twice, hence two preparations. The second entry comes from step 3, so the
    // card recorded during it is still "IMPORT". Passing through step 3 starts nothing because the
    // import is marked finished.
    for (int e : {0, 2, 4, 3, 4}) j.irParaEtapa(e);
    EXPECT_EQ(j.downloads, 0);
    EXPECT_EQ(j.imports, 0);
    EXPECT_EQ(j.fins, 2);
    EXPECT_EQ(j.cardDuranteFim, QStringLiteral("IMPORT"));
    EXPECT_EQ(j.cardVisivel(), QStringLiteral("FIM"));
    EXPECT_EQ(j.indicador()->text(), QStringLiteral("Etapa 5 de 5"));
}

TEST(FrmInstalador, AvancarTestsTheFlagsAgainAndVoltarGoesBackOneStep) {
    struct Caso {
        int etapa;
        bool flag;
        int etapaDepois;
    };
    // For example, {2, true, 3} sets only the MySQL flag as finished before the press, and the
    // window moves from step 2 to 3; with the flag false it stays on 2.
    const std::vector<Caso> casos{{1, false, 1}, {1, true, 2}, {2, false, 2}, {2, true, 3}, {3, false, 3}, {3, true, 4}};
    for (const Caso& c : casos) {
        DialogosTeste dialogos;
        Janela j(dialogos);
        j.irParaEtapa(c.etapa);
        processar();
        // The flag changes after the footer's last refresh, which left the button
        // in the opposite state: the press still follows the flag.
        j.definir(c.etapa == 1 && c.flag, true, c.etapa == 2 && c.flag, c.etapa == 3 && c.flag, true);
        // click() does nothing on a disabled button, and the refresh above left it disabled.
        // Without this line the handler would not run, and the cases that expect no move would
        // pass for the wrong reason.
        j.primario()->setEnabled(true);
        j.primario()->click();
        EXPECT_EQ(j.etapa(), c.etapaDepois) << "step " << c.etapa << " flag " << c.flag;
        EXPECT_EQ(dialogos.encerramentos, 0);
    }

    DialogosTeste dialogos;
    Janela j(dialogos);
    j.primario()->click();
    EXPECT_EQ(j.validacoes, 1);
    EXPECT_EQ(j.etapa(), 0);
    j.voltar()->click();  // hidden on step 0; its handler would do nothing there
    EXPECT_EQ(j.etapa(), 0);

    // With both jobs marked as finished, walking back from 3 to 1 enters the download step without
    // a new start.
    j.definir(true, true, true, true, true);
    j.irParaEtapa(3);
    j.voltar()->click();
    EXPECT_EQ(j.etapa(), 2);
    j.voltar()->click();
    EXPECT_EQ(j.etapa(), 1);
    EXPECT_EQ(j.downloads, 0) << "going back never restarts a finished job";
}

TEST(FrmInstalador, ConcluirOnTheLastStepEndsAtOnceWithoutAsking) {
    CapturaLog log(LOGGER);
    DialogosTeste dialogos;
    Janela j(dialogos);
    j.irParaEtapa(4);
    processar();
    // Finishing is not the same as leaving early: no question is asked and the "encerrado pelo
    // usuario" line is not logged.
    j.primario()->click();
    EXPECT_EQ(dialogos.encerramentos, 1);
    EXPECT_TRUE(dialogos.perguntas.empty());
    EXPECT_FALSE(log.contem("info Instalador encerrado pelo usuario."));
}

TEST(FrmInstalador, SairAnsweredNoChangesNothingAndYesStopsTheWorkerAndEnds) {
    for (const bool sim : {false, true}) {
        CapturaLog log(LOGGER);
        DialogosTeste dialogos;
        // One scripted answer per window, matching the single question that close() is expected to
        // raise.
        dialogos.respostas = {sim};
        Janela j(dialogos);
        j.show();
        j.irParaEtapa(1);

        std::promise<void> comecou;
        std::promise<bool> interrompido;
        std::atomic<bool> liberar{false};
        std::atomic<int> seguintes{0};
        j.worker().enfileirar([&] {
            comecou.set_value();
            while (!liberar && !nortavo::interrupcao::pedida()) std::this_thread::sleep_for(1ms);
            // The loop ends by release or by a stop request, and this value tells which: false
            // after "no", true after "yes".
            interrompido.set_value(nortavo::interrupcao::pedida());
        });
        std::promise<void> seguinteRodou;
        // Sits behind the first job on the serial worker, so it cannot run until that one ends; it
        // shows whether the queue survived the answer.
        j.worker().enfileirar([&] {
            ++seguintes;
            seguinteRodou.set_value();
        });
        // The first job must be running before the window is closed. If it were still queued, a
        // "yes" could drop it and its promise would never be set.
        ASSERT_EQ(comecou.get_future().wait_for(10s), std::future_status::ready);

        j.close();  // the system's close request goes through the same confirmation
        ASSERT_EQ(dialogos.perguntas.size(), 1u);
        EXPECT_EQ(dialogos.perguntas[0].titulo, QStringLiteral("Fechar"));
        EXPECT_EQ(dialogos.perguntas[0].mensagem, QStringLiteral("Deseja fechar o instalador?"));
        EXPECT_EQ(dialogos.perguntas[0].pai, &j);
        // Holds for both answers: even after "yes" the window is not hidden by the close request,
        // and ending is left to the dialogs object.
        EXPECT_TRUE(j.isVisible());
        EXPECT_EQ(j.etapa(), 1);

        // Needed for the "no" case, where nothing else ends the loop. After "yes" the stop request
        // must already be in place, so the job still reports true.
        liberar = true;
        auto fimDoJob = interrompido.get_future();
        ASSERT_EQ(fimDoJob.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(fimDoJob.get(), sim);
        if (sim) {
            EXPECT_EQ(dialogos.encerramentos, 1);
            EXPECT_TRUE(log.contem("info Instalador encerrado pelo usuario."));
            // The absence of a run can't be waited for to the end, so a short timeout stands for
            // it.
            EXPECT_EQ(seguinteRodou.get_future().wait_for(100ms), std::future_status::timeout);
            EXPECT_EQ(seguintes.load(), 0) << "queued jobs are dropped";
        } else {
            EXPECT_EQ(dialogos.encerramentos, 0);
            EXPECT_FALSE(log.contem("info Instalador encerrado pelo usuario."));
            EXPECT_EQ(seguinteRodou.get_future().wait_for(10s), std::future_status::ready);
        }
    }
}

TEST(FrmInstalador, AppendLogKeepsCallOrderFromTheWorkerAndShowsTheLastLine) {
    DialogosTeste dialogos;
    Janela j(dialogos);
    QPlainTextEdit area;
    // Kept small so that 300 lines overflow the view; otherwise the scroll bar would have no range
    // and stay at 0.
    area.resize(300, 120);
    area.show();

    FrmInstalador::appendLog(&area, QStringLiteral("primeira"));
    EXPECT_TRUE(area.toPlainText().isEmpty()) << "posted also from the UI thread";
    processar();

    constexpr int N = 300;
    std::promise<void> feito;
    j.worker().enfileirar([&] {
        for (int i = 0; i < N; ++i) FrmInstalador::appendLog(&area, QStringLiteral("linha %1").arg(i));
        // A null string is written as the word "null", not as an empty line; the expected text
        // ends with it.
        FrmInstalador::appendLog(&area, QString());
        feito.set_value();
    });
    // All posts are queued before the pump, so a single processar() is enough to show them.
    ASSERT_EQ(feito.get_future().wait_for(10s), std::future_status::ready);
    processar();

    QString esperado = QStringLiteral("primeira\n");
    for (int i = 0; i < N; ++i) esperado += QStringLiteral("linha %1\n").arg(i);
    esperado += QStringLiteral("null\n");
    EXPECT_EQ(area.toPlainText(), esperado);
    // characterCount() includes the closing block separator. "primeira\n" has 9 characters, the
    // count is 10 and the end position is 9, so the caret must be at count minus one.
    EXPECT_EQ(area.textCursor().position(), area.document()->characterCount() - 1);
    // Scrolled down so that the last line (and the caret after it) is in view.
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
    // The text ends in a newline, which leaves an empty last block; the last written line is the
    // block before it.
    QTextCursor ultimaLinha(area.document()->lastBlock().previous());
    EXPECT_TRUE(area.viewport()->rect().contains(area.cursorRect(ultimaLinha)));
    EXPECT_TRUE(area.viewport()->rect().contains(area.cursorRect()));
}

TEST(FrmInstalador, InvokeAndWaitRunsOnTheUiThreadAndOnlyWarnsOnFailure) {
    CapturaLog log(LOGGER);
    DialogosTeste dialogos;
    Janela j(dialogos);
    const auto ui = std::this_thread::get_id();

    // On the UI thread: at once.
    std::thread::id onde;
    FrmInstalador::invokeAndWait([&] { onde = std::this_thread::get_id(); });
    EXPECT_EQ(onde, ui);
    // The exception must not reach the caller; it becomes a warning carrying the exception's text.
    FrmInstalador::invokeAndWait([] { throw std::runtime_error("falha na UI"); });
    EXPECT_TRUE(log.contem("warning [FrmInstalador] invokeAndWait falhou: falha na UI"));

    // From the worker: the task runs on the UI thread before the job goes on.
    std::atomic<bool> seguiu{false};
    std::thread::id ondeWorker;
    bool tarefaAntes = false;
    j.worker().enfileirar([&] {
        FrmInstalador::invokeAndWait([&] { ondeWorker = std::this_thread::get_id(); });
        // The worker is blocked until the task has run, so the id written by the UI thread can be
        // read here.
        tarefaAntes = ondeWorker == ui;
        FrmInstalador::invokeAndWait([] { throw std::runtime_error("falha no worker"); });
        // Stored last: once the UI thread sees it, the plain tarefaAntes written before it can be
        // read without a lock.
        seguiu = true;
    });
    // Pumps events while it waits. Blocking on a future here would deadlock, since the worker is
    // waiting for this thread to run its task.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seguiu.load(); }, 10000));
    EXPECT_TRUE(tarefaAntes);
    EXPECT_TRUE(log.contem("warning [FrmInstalador] invokeAndWait falhou: falha no worker"));
}

TEST(FrmInstalador, InvokeAndWaitStoppedWhileWaitingReturnsAndDropsTheTask) {
    CapturaLog log(LOGGER);
    DialogosTeste dialogos;
    Janela j(dialogos);
    std::promise<void> esperando, voltou;
    std::atomic<bool> tarefaRodou{false};
    j.worker().enfileirar([&] {
        // Signals that the wait is about to begin, so the stop may arrive just before it or during
        // it; the outcome must be the same.
        esperando.set_value();
        FrmInstalador::invokeAndWait([&] { tarefaRodou = true; });
        // Reached only because invokeAndWait returns normally when stopped instead of throwing
        // into the job.
        voltou.set_value();
    });
    ASSERT_EQ(esperando.get_future().wait_for(10s), std::future_status::ready);
    j.worker().parar();  // the UI thread is not serving events meanwhile
    ASSERT_EQ(voltou.get_future().wait_for(10s), std::future_status::ready);
    // Gives a task left in the queue its chance to run. It must not, because the caller has
    // already moved on without it.
    processar();
    EXPECT_FALSE(tarefaRodou.load());
    EXPECT_TRUE(log.contem("warning [FrmInstalador] invokeAndWait falhou: espera interrompida"));
}

// --- destroying the window while its worker runs ------------------------------

namespace {

// A release service that holds every request until it is told to answer.
class ServicoParado {
public:
    ServicoParado() {
        srv_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the handler blocks, so a test can tell that a request is being held,
            // not merely answered.
            ++pedidos;
            while (!soltar_) std::this_thread::sleep_for(5ms);
            res.status = 503;
        });
        // Binding happens in the constructor, before the thread starts, so base() has the real
        // port as soon as the object exists.
        porta_ = srv_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
    }
    ~ServicoParado() {
        // Must come before stop() and join(): handlers still looping would keep the server from
        // finishing, and the join would hang.
        soltar_ = true;
        srv_.stop();
        thread_.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(porta_); }
    std::atomic<int> pedidos{0};

private:
    httplib::Server srv_;
    int porta_ = 0;
    std::thread thread_;
    std::atomic<bool> soltar_{false};
};

}  // namespace

// The real download job, stopped in its first request by the window's
// destruction: the job has ended when the destructor returns, and nothing it
// posted reaches the window afterwards. Repeated, since a fault here shows only
// now and then (and under a sanitizer).
TEST(FrmInstalador, DestroyedWhileTheDownloadJobRunsStopsAndJoinsItsWorker) {
    ServicoParado servico;
    QTemporaryDir pasta;
    const QString prop = QStringLiteral("nortavo.instalador.basePath");
    // Points the job's base folder at the temporary directory; the property outlives each window,
    // so it is cleared after the loop.
    nortavo::propriedades::definir(prop, pasta.path());
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        CapturaLog log(LOGGER);
        DialogosTeste dialogos;
        nortavo::BuildSettings s = settingsDeTeste();
        s.releaseBaseUrl = servico.base();
        s.metadataHost = QStringLiteral("http://127.0.0.1:1");
        // The plain class, not Janela, whose override would count the start instead of running the
        // job.
        auto janela = std::make_unique<FrmInstalador>(dialogos, s);
        janela->show();
        // The service is shared by all five rounds, so a new request is recognised by growth over
        // this value, not by being above zero.
        const int antes = servico.pedidos;
        janela->irParaEtapa(1);  // starts the download job
        // Ensures that the window is destroyed while the job is held inside a request, not before
        // it has begun.
        ASSERT_TRUE(QTest::qWaitFor([&] { return servico.pedidos > antes; }, 10000));
        janela.reset();
        // Checked before any pump: the job has gone through its failure path, exactly once, by the
        // time the destructor returns.
        EXPECT_EQ(log.comeco("error [FrmInstalador] Falha no download: ").size(), 1u) << "the job ended first";
        // Delivers leftovers posted by the job; one still aimed at the destroyed window would show
        // up here.
        processar();
    }
    nortavo::propriedades::definir(prop, std::nullopt);
}

// A job that still uses the window's state once it was asked to stop finds all
// of it there: the worker is joined before any member of the window goes.
TEST(FrmInstalador, DestroyedWhileAJobRunsKeepsItsMembersUntilTheJobEnds) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        DialogosTeste dialogos;
        auto janela = std::make_unique<Janela>(dialogos);
        std::promise<void> comecou;
        std::atomic<bool> progressoPresente{false};
        // Only the window owns the import card's progress driver: it lives as long as the window's members.
        std::weak_ptr<StageProgress> progresso = janela->progressoImport();
        janela->worker().enfileirar([&] {
            comecou.set_value();
            while (!nortavo::interrupcao::pedida()) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(20ms);  // the window's destruction goes on meanwhile
            // lock() yields null once the window's member is gone, so success proves that the
            // members outlived the stop request by the sleep above.
            if (const auto p = progresso.lock()) {
                progressoPresente = true;
                p->update(QStringLiteral("depois do pedido de parada"));
            }
        });
        // Without this wait the destructor could drop the job before it started, and the check
        // below would fail for lack of a run.
        ASSERT_EQ(comecou.get_future().wait_for(10s), std::future_status::ready);
        // Returns after the worker is joined, so the job's result is final and its captured locals
        // are no longer in use.
        janela.reset();
        EXPECT_TRUE(progressoPresente.load());
        processar();
    }
}
