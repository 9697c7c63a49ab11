#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

#include "DialogosTeste.h"
#include "ImpressaoQt.h"
#include "Pixels.h"
#include "ProgramaFalso.h"
#include "base/BuildSettings.h"
#include "core/InstaladorConfig.h"
#include "mysql/MySqlDetector.h"
#include "mysql/MySqlImporter.h"
#include "mysql/MySqlLocator.h"
#include "mysql/Textos.h"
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
        if (saidaDoCliente != 0) return {saidaDoCliente, {}, QStringLiteral("ERROR 1049 (42000)")};
        // The import's closing check finds its table; nothing else counts anything.
        if (command.join(u' ').contains(QStringLiteral("table_name="))) return {0, QStringLiteral("COUNT(*)\n1"), {}};
        return {0, {}, {}};
    }
};

// The release service. Refusing, it answers every request with 401: the
// download and the package jobs fail at once. Delivering, it serves a release
// of one empty ERP archive, no libraries and an empty base database, holding
// the ERP's download while the case wants it held.
class Servidor {
public:
    explicit Servidor(bool entrega = false) : entrega_(entrega) {
        servidor_.Get(".*", [this](const httplib::Request& req, httplib::Response& r) { responder(req, r); });
        porta_ = servidor_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { servidor_.listen_after_bind(); });
    }
    ~Servidor() {
        soltar();
        servidor_.stop();
        thread_.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(porta_); }

    void segurar() {
        std::lock_guard lock(m_);
        segurado_ = true;
    }
    void soltar() {
        std::lock_guard lock(m_);
        segurado_ = false;
        cv_.notify_all();
    }
    // Whether the held download has been asked for.
    bool esperando() {
        std::lock_guard lock(m_);
        return esperando_;
    }

private:
    void responder(const httplib::Request& req, httplib::Response& r) {
        if (!entrega_) {
            r.status = 401;
            r.set_content("nao", "text/plain");
            return;
        }
        static const std::string zipVazio = std::string("PK\x05\x06", 4) + std::string(18, '\0');
        if (req.path.ends_with("/installer/folder")) {
            const bool libs = req.get_param_value("directory").find("lib") != std::string::npos;
            r.set_content(libs ? std::string("[]")
                               : "[{\"name\":\"Nortavo-Plus.zip\",\"size\":" + std::to_string(zipVazio.size()) + "}]",
                          "application/json");
            return;
        }
        if (req.get_param_value("filePath").ends_with("Nortavo-Plus.zip")) {
            std::unique_lock lock(m_);
            esperando_ = segurado_;
            cv_.wait(lock, [&] { return !segurado_; });
            esperando_ = false;
        }
        r.set_content(zipVazio, "application/octet-stream");
    }

    const bool entrega_;
    httplib::Server servidor_;
    int porta_ = 0;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool segurado_ = false, esperando_ = false;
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
    QLineEdit* pasta() const { return txtPasta; }
    QPushButton* procurar() const { return btnProcurar; }
    int etapa() const { return etapaAtual; }
    bool concluido(int etapa) const { return etapa == 1 ? downloadConcluido : importConcluido; }
    // As after a check that passed, the way the user reaches the import.
    void validarMysql() { mysqlValidado = true; }
};

bool ate(const std::function<bool()>& condicao) { return QTest::qWaitFor(condicao, 60000); }

// Runs what has been posted to the UI thread so far, and what that posts in
// turn (the footer's refresh after a job's follow-up). Posted events run in
// order, so a mark posted now runs after them; it goes with its round.
void entregarPostados() {
    for (int rodada = 0; rodada < 2; ++rodada) {
        bool entregue = false;
        QObject marca;
        QMetaObject::invokeMethod(&marca, [&] { entregue = true; }, Qt::QueuedConnection);
        EXPECT_TRUE(ate([&] { return entregue; }));
    }
}

// The locator looks on PATH first: the case's client folder goes before
// whatever this machine has there, for as long as the case runs.
class PathComPasta {
public:
    explicit PathComPasta(const QString& pasta) : antes_(qgetenv("PATH")) {
        qputenv("PATH", QDir::toNativeSeparators(pasta).toLocal8Bit() + QDir::listSeparator().toLatin1() + antes_);
    }
    ~PathComPasta() { qputenv("PATH", antes_); }

private:
    const QByteArray antes_;
};

// A shown, active window, as the user has it in front of them.
struct Fixture {
    bool tema = (pixels::garantirTema(), true);
    QTemporaryDir pasta;
    Servidor servidor;
    std::shared_ptr<RunnerFalso> runner = std::make_shared<RunnerFalso>();
    DialogosTeste dialogos;
    std::unique_ptr<Janela> j;
    explicit Fixture(bool entrega = false) : servidor(entrega) {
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
    entregarPostados();
    EXPECT_TRUE(f.j->host()->hasFocus());
}

// A download or an import that succeeds where the user waits for it, started
// on entering its step and not from its button: the focus goes to "Avancar"
// (disabling it had moved the focus down the chain), so one key goes on. Not
// when the user is typing in a field of the step (one is added: the cards have
// none of their own), nor when they went back a step, to a button or a field.
TEST(FocoDosJobs, AJobThatSucceedsOnItsStepTakesTheFocusToAvancarUnlessTheUserIsElsewhere) {
    enum class Usuario { Espera, DigitaNaEtapa, VoltaParaBotao, VoltaParaCampo };
    struct Caso {
        const char* nome;
        int etapa;
        Usuario usuario;
    };
    const Caso casos[] = {
        {"download, the user waits", 1, Usuario::Espera},
        {"download, the user types in a field of the step", 1, Usuario::DigitaNaEtapa},
        {"download, the user went back to a button", 1, Usuario::VoltaParaBotao},
        {"download, the user went back to the folder field", 1, Usuario::VoltaParaCampo},
        {"import, the user waits", 3, Usuario::Espera},
        {"import, the user types in a field of the step", 3, Usuario::DigitaNaEtapa},
        {"import, the user went back to a button", 3, Usuario::VoltaParaBotao},
        {"import, the user went back to the host field", 3, Usuario::VoltaParaCampo},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Fixture f(true);
        const fs::path pasta(f.pasta.path().toStdU16String());
        QPushButton* botao = c.etapa == 1 ? f.j->iniciarDownloadBotao() : f.j->iniciarImportBotao();
        // The job's end waits for the case: the ERP's download is held, and the
        // client waits for a file before it reads the dump.
        const fs::path emCurso = pasta / "cliente.pid", liberar = pasta / "liberar";
        if (c.etapa == 1) {
            fs::create_directories(pasta / "jdk");
            std::ofstream(pasta / "jdk" / "release") << "JAVA_VERSION=\"21\"\n";
            f.servidor.segurar();
        } else {
            const fs::path dump = InstaladorConfig::tmpDumpDir(pasta);
            fs::create_directories(dump);
            std::ofstream(dump / "sistema_mdfe.sql") << "CREATE TABLE mdfe (id INT);\n";
            ASSERT_TRUE(escreverProgramaFalso(textos::deCaminho(pasta / "bin" / "mysql"),
                                              "pid " + textos::deCaminho(emCurso).toUtf8() + "\nesperar " +
                                                  textos::deCaminho(liberar).toUtf8() + "\nentrada -\n"));
            f.j->validarMysql();
        }
        std::optional<PathComPasta> path;
        if (c.etapa == 3) path.emplace(textos::deCaminho(pasta / "bin"));
        auto* campoDaEtapa = new QLineEdit(botao->parentWidget());
        campoDaEtapa->show();

        f.j->irParaEtapa(c.etapa);
        ASSERT_TRUE(ate([&] { return c.etapa == 1 ? f.servidor.esperando() : fs::exists(emCurso); }));
        entregarPostados();
        ASSERT_FALSE(f.j->avancar()->isEnabled());
        ASSERT_NE(QApplication::focusWidget(), f.j->avancar());

        QWidget* doUsuario = nullptr;
        switch (c.usuario) {
        case Usuario::Espera:
            break;
        case Usuario::DigitaNaEtapa:
            doUsuario = campoDaEtapa;
            QTest::mouseClick(campoDaEtapa, Qt::LeftButton);
            break;
        case Usuario::VoltaParaBotao:
            QTest::mouseClick(f.j->voltar(), Qt::LeftButton);
            // Reached with Tab: a click would act.
            doUsuario = c.etapa == 1 ? f.j->procurar() : f.j->verificar();
            doUsuario->setFocus(Qt::TabFocusReason);
            break;
        case Usuario::VoltaParaCampo:
            QTest::mouseClick(f.j->voltar(), Qt::LeftButton);
            doUsuario = c.etapa == 1 ? static_cast<QWidget*>(f.j->pasta()) : f.j->host();
            QTest::mouseClick(doUsuario, Qt::LeftButton);
            break;
        }
        if (doUsuario) ASSERT_TRUE(doUsuario->hasFocus());

        if (c.etapa == 1)
            f.servidor.soltar();
        else
            std::ofstream(liberar) << "x";
        ASSERT_TRUE(ate([&] { return f.j->concluido(c.etapa); }));
        entregarPostados();

        QWidget* esperado = doUsuario ? doUsuario : f.j->avancar();
        QWidget* foco = QApplication::focusWidget();
        EXPECT_EQ(foco, esperado) << "focus on " << (foco ? foco->metaObject()->className() : "nothing") << " "
                                  << (foco ? foco->objectName().toStdString() : "");
        if (!doUsuario) {
            QTest::keyClick(foco, Qt::Key_Space);
            EXPECT_EQ(f.j->etapa(), c.etapa + 1);
        }
    }
}
