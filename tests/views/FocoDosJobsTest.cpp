#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

#include "DialogosTeste.h"
#include "Pixels.h"
#include "base/BuildSettings.h"
#include "mysql/MySqlDetector.h"
#include "mysql/MySqlImporter.h"
#include "mysql/MySqlLocator.h"
#include "mysql/ProcessRunner.h"
#include "views/FrmInstalador.h"

namespace fs = std::filesystem;

namespace {

// Answers the service query and every client run as the case wants it.
class RunnerFalso : public ProcessRunner {
public:
    std::atomic<bool> servicoRodando{true};
    std::atomic<int> saidaDoCliente{0};

    ProcessResult run(const QStringList& command, int) override {
        if (command.value(0).endsWith(QStringLiteral("sc")))
            return {0, servicoRodando ? QStringLiteral("STATE : 4 RUNNING") : QStringLiteral("STATE : 1 STOPPED"), {}};
        return {saidaDoCliente, {}, saidaDoCliente == 0 ? QString() : QStringLiteral("ERROR 1049 (42000)")};
    }
};

// Answers every request with 401: the download and the package jobs fail at once.
class ServidorRecusa {
public:
    ServidorRecusa() {
        servidor_.Get(".*", [](const httplib::Request&, httplib::Response& r) {
            r.status = 401;
            r.set_content("nao", "text/plain");
        });
        porta_ = servidor_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { servidor_.listen_after_bind(); });
    }
    ~ServidorRecusa() {
        servidor_.stop();
        thread_.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(porta_); }

private:
    httplib::Server servidor_;
    int porta_ = 0;
    std::thread thread_;
};

// The real window in a temporary folder, its MySQL services over the fake runner.
class Janela : public FrmInstalador {
public:
    Janela(Dialogos& d, nortavo::BuildSettings s, const fs::path& pasta, std::shared_ptr<RunnerFalso> runner)
        : FrmInstalador(d, std::move(s)) {
        pastaInstalacao = pasta;
        // A client file for the locator to find; the runner answers in its place.
        const fs::path bin = pasta / "bin";
        fs::create_directories(bin);
        for (const char* nome : {"mysql", "mysql.exe"}) {
            std::ofstream(bin / nome) << "#!/bin/sh\n";
            fs::permissions(bin / nome, fs::perms::owner_all);
        }
        const QStringList pastas{QString::fromStdString(bin.string())};
        mysqlDetector = std::make_shared<MySqlDetector>(runner, std::make_shared<MySqlLocator>(pastas, pastas));
        mysqlImporter = std::make_shared<MySqlImporter>(runner, std::make_shared<MySqlLocator>(pastas, pastas));
    }
    QPushButton* voltar() const { return btnVoltar; }
    QPushButton* avancar() const { return btnAvancar; }
    QPushButton* verificar() const { return btnVerificarMysql; }
    QPushButton* baixarMysql() const { return btnBaixarMysql; }
    QPushButton* iniciarDownloadBotao() const { return btnIniciarDownload; }
    QPushButton* iniciarImportBotao() const { return btnIniciarImport; }
    QLineEdit* host() const { return txtMysqlHost; }
    int etapa() const { return etapaAtual; }
};

bool ate(const std::function<bool()>& condicao) { return QTest::qWaitFor(condicao, 60000); }

// A shown, active window, as the user has it in front of them.
struct Fixture {
    bool tema = (pixels::garantirTema(), true);
    QTemporaryDir pasta;
    ServidorRecusa servidor;
    std::shared_ptr<RunnerFalso> runner = std::make_shared<RunnerFalso>();
    DialogosTeste dialogos;
    std::unique_ptr<Janela> j;
    Fixture() {
        nortavo::BuildSettings s = nortavo::BuildSettings::doBuild();
        s.releaseBaseUrl = servidor.base() + QStringLiteral("/api/v1");
        s.mysqlPackageBaseUrl = servidor.base();
        j = std::make_unique<Janela>(dialogos, s, fs::path(pasta.path().toStdString()), runner);
        j->show();
        j->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(j.get()));
    }
    // Opens step i and waits for the job that entering it starts, if any.
    void abrir(int i, QPushButton* botao) {
        j->irParaEtapa(i);
        EXPECT_TRUE(ate([&] { return botao->isEnabled(); }));
    }
};

}  // namespace

// The user presses a job's button with the keyboard: while the job runs, a
// further Enter or Space must not take them back a step, and when the job ends
// the focus is where they can go on: the button again, or the footer's
// forward button when the job's success opened it.
TEST(FocoDosJobs, FocusStaysOffVoltarAndComesBackWhenTheJobEnds) {
    struct Caso {
        const char* nome;
        int etapa;
        QPushButton* (Janela::*botao)() const;
        bool servico, login;  // what the fake MySQL answers
        bool paraAvancar;     // the focus ends on the forward button
    };
    const Caso casos[] = {
        {"check, service missing", 2, &Janela::verificar, false, true, false},
        {"check, login refused", 2, &Janela::verificar, true, false, false},
        {"check passes", 2, &Janela::verificar, true, true, true},
        {"package download fails", 2, &Janela::baixarMysql, true, true, false},
        {"download fails", 1, &Janela::iniciarDownloadBotao, true, true, false},
        {"import fails", 3, &Janela::iniciarImportBotao, true, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Fixture f;
        f.runner->servicoRodando = c.servico;
        f.runner->saidaDoCliente = c.login ? 0 : 1;
        QPushButton* botao = (f.j.get()->*c.botao)();
        f.abrir(c.etapa, botao);
        botao->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(botao->hasFocus());

        QTest::keyClick(botao, Qt::Key_Space);
        EXPECT_FALSE(botao->isEnabled());
        EXPECT_NE(QApplication::focusWidget(), f.j->voltar());
        // A second key press while the job runs leaves the step open.
        QWidget* foco = QApplication::focusWidget();
        QTest::keyClick(foco ? foco : f.j.get(), Qt::Key_Space);
        QTest::keyClick(foco ? foco : f.j.get(), Qt::Key_Return);
        EXPECT_EQ(f.j->etapa(), c.etapa);

        QPushButton* destino = c.paraAvancar ? f.j->avancar() : botao;
        EXPECT_TRUE(ate([&] { return destino->isEnabled() && destino->hasFocus(); }))
            << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                             : "nothing");
        EXPECT_EQ(f.j->etapa(), c.etapa);
    }
}

// Focus the user put elsewhere while the job ran stays there.
TEST(FocoDosJobs, FocusMovedByTheUserMeanwhileIsLeftAlone) {
    Fixture f;
    f.runner->servicoRodando = false;
    f.abrir(2, f.j->verificar());
    f.j->verificar()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.j->verificar(), Qt::Key_Space);
    ASSERT_FALSE(f.j->verificar()->isEnabled());
    f.j->host()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(ate([&] { return f.j->verificar()->isEnabled(); }));
    QTest::qWait(20);
    EXPECT_TRUE(f.j->host()->hasFocus());
}
