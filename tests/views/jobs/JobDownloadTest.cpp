/*
 * Runs the installer window's download step end to end against an HTTP server on a loopback port,
 * then checks the log, bar, status text, buttons, focus and installed files. The usual path is:
 * start a Servidor over the sample artifacts, hand its address to the window through the build
 * settings, enter step 1 and pump the Qt event loop until a condition holds. Request handlers run
 * on the server's threads, so the hook and the held text they share with the test thread sit
 * behind one mutex. Holding a request freezes the job at a known point, which lets a test look at
 * the window in mid-download. The tests at the end need no server and drive the progress listener
 * and the failure message directly.
 */
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../AberturaJanela.h"
#include "CapturaLog.h"
#include "DialogosTeste.h"
#include "ImpressaoQt.h"
#include "Principal.h"
#include "base/BuildSettings.h"
#include "base/Falha.h"
#include "core/StageProgress.h"
#include "views/cards/ExibicaoProgresso.h"
#include "views/FrmInstalador.h"
#include "views/jobs/FalhaDeJob.h"
#include "views/jobs/JobDownload.h"

namespace fs = std::filesystem;

namespace {

const std::string LOGGER = "nortavo.instalador.views.FrmInstalador";
// SetUp() writes this value into the properties file that the window's side reads, and antes()
// expects it back in the request header. Both ends must use the same constant or the API routes
// answer 401.
const std::string TOKEN = "token-de-teste-0123";

// Pumps events on the calling thread, so that what the job posts can reach the widgets while the
// test waits. It returns without a word when the limit passes, so a caller has to check its
// condition again afterwards. A limit of zero skips the loop and leaves a single pass of pending
// events.
void processarAte(const std::function<bool()>& pronto, std::chrono::seconds limite = std::chrono::seconds(60)) {
    QDeadlineTimer prazo(limite);
    while (!pronto() && !prazo.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Delivers what was posted just as the condition became true, and is the whole work of a call
    // with a zero limit.
    QCoreApplication::processEvents();
}

// Text that ends with a newline gives an empty last entry: "a\nb\n" becomes "a", "b", "". The last
// written line is therefore at size() - 2.
QStringList linhas(const QPlainTextEdit* area) { return area->toPlainText().split(QLatin1Char('\n')); }

// The release service, the runtime vendor's metadata service and its archive
// server, played on one loopback port from a folder of sample artifacts. A
// hook sees every request first and may answer it itself or hold it.
class Servidor {
public:
    using Gancho = std::function<bool(const httplib::Request&, httplib::Response&)>;

    // Registers the routes before the port is bound and the thread starts. Each handler asks
    // antes() first and writes its own answer when that returns true; after false the response is
    // already filled in.
    explicit Servidor(fs::path raiz) : raiz_(std::move(raiz)) {
        http_.Get("/api/v1/installer/folder", [this](const auto& req, auto& res) {
            if (antes(req, res)) listar(req.get_param_value("directory"), res);
        });
        http_.Get("/api/v1/installer/download", [this](const auto& req, auto& res) {
            if (antes(req, res)) servir(req.get_param_value("filePath"), res);
        });
        http_.Get("/api/v1/installer/banco-base", [this](const auto& req, auto& res) {
            if (antes(req, res)) servir("sistema/banco-base.zip", res);
        });
        // The download_url in the answer leads back to this server, so the archive is then fetched
        // through the /zulu/bin/ route. url() is read at request time, when the port is known.
        http_.Get("/metadata/v1/zulu/packages/", [this](const auto& req, auto& res) {
            if (!antes(req, res)) return;
            res.set_content("[{\"download_url\":\"" + url() + "/zulu/bin/" + runtime() +
                                "\",\"java_version\":[21,0,5],\"name\":\"" + runtime() + "\"}]",
                            "application/json");
        });
        // The capture excludes slashes, so it takes one file name directly under zulu/bin.
        http_.Get(R"(/zulu/bin/([^/]+))", [this](const auto& req, auto& res) {
            if (antes(req, res)) servir("zulu/bin/" + req.matches[1].str(), res);
        });
        // Bound and listening here; connections wait in the backlog until the loop runs.
        porta_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
    }
    // The order matters: a handler still waiting in antes() would keep the listening thread from
    // ending, and join() would hang. So the hold is lifted first, then the loop is stopped, then
    // the thread is joined.
    ~Servidor() {
        liberar();
        http_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(porta_); }

    // Takes the lock because handler threads read the hook in antes(). An empty function removes
    // the hook.
    void setGancho(Gancho g) {
        std::lock_guard lock(m_);
        gancho_ = std::move(g);
    }
    // Holds every request whose path contains the text until liberar().
    void segurar(const std::string& trecho) {
        std::lock_guard lock(m_);
        // One text is held at a time; a new call replaces the last one.
        segurado_ = trecho;
    }
    void liberar() {
        std::lock_guard lock(m_);
        // Waiting handlers check that this text is empty, so it is cleared before they are
        // notified.
        segurado_.clear();
        cv_.notify_all();
    }
    // True once a handler is parked in antes(), which tells the test that the job has got as far
    // as that request.
    bool esperando() {
        std::lock_guard lock(m_);
        return esperando_ > 0;
    }

private:
    // Gate for the routes: it applies the hold, then the token check, then the hook, and returns
    // true when the route should answer itself. The hook is called with the mutex held, so it must
    // not call setGancho(), segurar(), liberar() or esperando(), which lock the same mutex. The
    // lock also means that one hook call runs at a time.
    bool antes(const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(m_);
        // Joins path and file so that a held text can match either, as in
        // "/api/v1/installer/download?sistema/x.zip". A missing filePath adds nothing after the
        // question mark, and the directory parameter is not part of the text.
        const std::string alvo = req.path + "?" + req.get_param_value("filePath");
        if (!segurado_.empty() && alvo.find(segurado_) != std::string::npos) {
            ++esperando_;
            // The wait gives up the mutex, so the test thread can call esperando() and liberar()
            // while the request is parked.
            cv_.wait(lock, [&] { return segurado_.empty(); });
            --esperando_;
        }
        // The token is asked for under /api/v1/ alone; the metadata and archive routes answer
        // without it. A refused request does not reach the hook.
        if (req.path.rfind("/api/v1/", 0) == 0 && req.get_header_value("X-Installer-Token") != TOKEN) {
            res.status = 401;
            return false;
        }
        // A hook that returns true has written the answer, so the route must leave it alone.
        // Without a hook the route answers.
        return !(gancho_ && gancho_(req, res));
    }

    // Takes the first .zip that the directory iteration yields, in an order the standard leaves
    // open, and gives an empty name when there is none.
    std::string runtime() const {
        for (const auto& e : fs::directory_iterator(raiz_ / "zulu/bin"))
            if (e.path().extension() == ".zip") return e.path().filename().string();
        return {};
    }

    void listar(const std::string& pasta, httplib::Response& res) const {
        std::vector<std::pair<std::string, uintmax_t>> arquivos;
        for (const auto& e : fs::directory_iterator(raiz_ / pasta))
            if (e.is_regular_file()) arquivos.emplace_back(e.path().filename().string(), e.file_size());
        // Directory iteration has no fixed order, so the names are sorted by byte value. Capitals
        // come before small letters, which puts LEIA-ME.txt ahead of mysql-connector-j-8.0.33.jar,
        // as the first test expects in the log.
        std::sort(arquivos.begin(), arquivos.end());
        std::string json = "[";
        // A size above 1 means that an entry already follows the opening bracket, so a comma is
        // due. A folder without files gives "[]".
        for (const auto& [nome, tamanho] : arquivos)
            json += (json.size() > 1 ? "," : "") + std::string("{\"name\":\"") + nome + "\",\"size\":" +
                    std::to_string(tamanho) + "}";
        res.set_content(json + "]", "application/json");
    }

    void servir(const std::string& relativo, httplib::Response& res) const {
        // Answers 404 for a path that contains ".." as well as for one that is no regular file.
        if (relativo.find("..") != std::string::npos || !fs::is_regular_file(raiz_ / relativo)) {
            res.status = 404;
            return;
        }
        // Binary mode keeps line-end translation on Windows from changing the archive's bytes.
        std::ifstream in(raiz_ / relativo, std::ios::binary);
        res.set_content(std::string(std::istreambuf_iterator<char>(in), {}), "application/octet-stream");
    }

    fs::path raiz_;
    httplib::Server http_;
    int porta_ = -1;
    std::thread thread_;
    // Guards segurado_, esperando_ and gancho_. raiz_ and porta_ are set before the thread starts
    // and stay as they are, so handlers read them without it.
    std::mutex m_;
    std::condition_variable cv_;
    // Text to hold requests by; empty means that no request is held.
    std::string segurado_;
    // Number of handlers now parked in antes(). It goes back down as each one wakes, so it
    // describes the present moment and is no total.
    int esperando_ = 0;
    Gancho gancho_;
};

// The real window, its download step included, pointed at the loopback server.
class Janela : public FrmInstalador {
public:
    Janela(Dialogos& d, const std::string& url) : FrmInstalador(d, settingsPara(url)) {}

    // Static because the constructor needs it before the base class exists, and because the focus
    // test uses it without a Janela. The release URL carries the /api/v1 prefix of the routes,
    // while the metadata host is the bare address.
    static nortavo::BuildSettings settingsPara(const std::string& url) {
        nortavo::BuildSettings s = nortavo::BuildSettings::doBuild();
        s.releaseBaseUrl = QString::fromStdString(url) + QStringLiteral("/api/v1");
        s.metadataHost = QString::fromStdString(url);
        return s;
    }

    // Writes the folder field directly, which lets a test change it while a job is running.
    void setPasta(const fs::path& p) { pastaInstalacao = p; }
    bool iniciado() const { return downloadIniciado; }
    bool concluido() const { return downloadConcluido; }
    QPlainTextEdit* log() const { return logDownload; }
    QProgressBar* barra() const { return barDownload; }
    QLabel* status() const { return lblDownloadEta; }
    QPushButton* botao() const { return btnIniciarDownload; }
    QPushButton* avancar() const { return btnAvancar; }
};

// Gives each test its own temporary folder and a properties file with the test token. The file
// must be in place before a window is built.
class JobDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pasta_.isValid());
        QFile f(pasta_.filePath(QStringLiteral("app.properties")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("version=1.0\nnortavo.secretKey=") + QByteArray::fromStdString(TOKEN) + "\n");
        // Closing flushes the content to disk before the path is handed on.
        f.close();
        Principal::setRecursoPropriedades(f.fileName());
    }
    // The path is set through a static call and would outlast this test, while the temporary file
    // it names is deleted with the fixture.
    void TearDown() override { Principal::setRecursoPropriedades(QStringLiteral(":/.properties")); }

    // The sample artifacts, made by the build; the server only reads them.
    static fs::path raiz() { return fs::path(NORTAVO_ARTEFATOS); }
    // Builds a path and creates nothing there, so a test can put a folder or a plain file at it,
    // or leave it absent.
    fs::path dir(const char* nome) const { return fs::path(pasta_.path().toStdString()) / nome; }

    QTemporaryDir pasta_;
    DialogosTeste dialogos_;
};


}  // namespace

TEST_F(JobDownloadTest, DownloadsUnpacksAndInstallsTheRuntimeIntoTheFolderOfTheStart) {
    CapturaLog captura(LOGGER);
    Servidor servidor(raiz());
    Janela j(dialogos_, servidor.url());
    const fs::path pasta = dir("instalacao"), outra = dir("outra");
    j.setPasta(pasta);

    // Held at the first size query: the start's own state shows.
    servidor.segurar("/installer/folder");
    // Entering the step is enough to start the download; no click is needed.
    j.irParaEtapa(1);
    EXPECT_TRUE(j.iniciado());
    EXPECT_FALSE(j.botao()->isEnabled());
    processarAte([&] { return servidor.esperando(); });
    EXPECT_EQ(j.log()->toPlainText(), QStringLiteral("Iniciando download...\n"));
    EXPECT_EQ(j.status()->text(), QStringLiteral("Calculando tamanho dos arquivos..."));
    // A maximum of 0, with the minimum also 0, is Qt's busy indicator: the bar moves without
    // showing a percentage. The sizes are still unknown here because their query is held.
    EXPECT_EQ(j.barra()->maximum(), 0);
    EXPECT_FALSE(j.avancar()->isEnabled());

    // Step 0 chooses another folder while the job runs; the job keeps its own.
    j.irParaEtapa(0);
    j.setPasta(outra);
    servidor.liberar();
    processarAte([&] { return j.concluido(); });
    ASSERT_TRUE(j.concluido()) << j.log()->toPlainText().toStdString();
    j.irParaEtapa(1);  // back to the step when it is done: nothing starts again
    // One more pass of events, so that a job wrongly started again would have a chance to show in
    // the log compared below.
    processarAte([] { return false; }, std::chrono::seconds(0));

    const QStringList l = linhas(j.log());
    const QStringList esperadoAteJava{
        "Iniciando download...",
        "Baixando ERP...",
        "Ignorando (nao e lib): LEIA-ME.txt",
        "Baixando lib: mysql-connector-j-8.0.33.jar",
        "Baixando lib: nortavo-core-1.0.jar",
        "Baixando lib: nortavo-fiscal-1.0.jar",
        "Baixando banco base...",
        "Extraindo artefatos...",
        "Baixando e instalando o Java 21 (Azul)...",
    };
    // Nine opening lines and four closing entries make 13, so more than 13 leaves room for at
    // least one line from the runtime installer. It also keeps the index arithmetic below within
    // the list.
    ASSERT_GT(l.size(), esperadoAteJava.size() + 4);
    EXPECT_EQ(l.mid(0, esperadoAteJava.size()), esperadoAteJava) << l.join('\n').toStdString();
    // The runtime installer's own lines come between, then the end of the job.
    const qsizetype ok = l.indexOf(QStringLiteral("[OK] Artefatos + Java 21 instalados."));
    // Index 9 would follow the opening lines directly, so a greater index proves that the
    // installer logged something. A line that isn't found gives -1 and fails here too.
    EXPECT_GT(ok, esperadoAteJava.size());
    // The first empty entry is a blank line in the log; the last one comes from the final newline.
    EXPECT_EQ(l.mid(ok), (QStringList{"[OK] Artefatos + Java 21 instalados.", "",
                                      "Download concluido! Clique em Avancar.", ""}));

    EXPECT_TRUE(j.iniciado());
    EXPECT_FALSE(j.botao()->isEnabled());
    EXPECT_TRUE(j.avancar()->isEnabled());
    EXPECT_EQ(j.barra()->maximum(), 100);
    EXPECT_EQ(j.barra()->value(), 100);
    // Compared by its beginning because a known total puts the remaining time after the text.
    EXPECT_TRUE(j.status()->text().startsWith(QStringLiteral("Download concluido.")));

    EXPECT_TRUE(fs::is_regular_file(pasta / "Nortavo.exe"));
    EXPECT_TRUE(fs::is_regular_file(pasta / "lib" / "nortavo-core-1.0.jar"));
    EXPECT_TRUE(fs::is_regular_file(pasta / ".instalador-tmp" / "dump" / "sistema_mdfe.sql"));
    EXPECT_TRUE(fs::is_regular_file(pasta / "jdk" / "release"));
    EXPECT_FALSE(fs::exists(outra));
    EXPECT_TRUE(captura.comeco("error").empty()) << captura.texto();
}

TEST_F(JobDownloadTest, WithoutSizesAndWithTheRuntimePresentTheBarStaysIndeterminateToTheEnd) {
    Servidor servidor(raiz());
    // The sizes come from the top folder's listing; the libraries' listing still answers.
    servidor.setGancho([](const httplib::Request& req, httplib::Response& res) {
        // The directory has to be checked as well as the path, since both listings use the same
        // route and failing both would stop more than the size query.
        if (req.path != "/api/v1/installer/folder" || req.get_param_value("directory") != "sistema") return false;
        res.status = 500;
        return true;
    });
    Janela j(dialogos_, servidor.url());
    const fs::path pasta = dir("instalacao");
    fs::create_directories(pasta / "jdk");
    // Puts a file at jdk/release before the start, the path where the first test finds one after
    // the runtime was installed.
    std::ofstream(pasta / "jdk" / "release") << "JAVA_VERSION=\"21.0.5\"\n";
    j.setPasta(pasta);

    j.irParaEtapa(1);
    processarAte([&] { return j.concluido(); });
    ASSERT_TRUE(j.concluido()) << j.log()->toPlainText().toStdString();
    // Without a total there is no percentage to show, so the bar is still busy at the end and the
    // status is the bare text with no remaining time.
    EXPECT_EQ(j.barra()->maximum(), 0);
    EXPECT_FALSE(j.barra()->isTextVisible());
    EXPECT_EQ(j.status()->text(), QStringLiteral("Download concluido."));
    EXPECT_TRUE(fs::is_regular_file(pasta / "Nortavo.exe"));
}

TEST_F(JobDownloadTest, FailuresClearTheStartAndShowTheMessage) {
    // One way to fail: what the server answers, what lies at the target path, and the state the
    // window must end in.
    struct Caso {
        const char* nome;
        Servidor::Gancho gancho;
        bool pastaEhArquivo;
        QString mensagem;  // beginning of the message after "[ERRO] "
        // Selects the expected end state: a bar at 100 with a remaining time, or a busy bar with
        // the bare text.
        bool totalConhecido;
    };
    // Refuses the listing of every directory, so the total is unknown in the case that uses it.
    const auto semListagem = [](const httplib::Request& req, httplib::Response& res) {
        if (req.path != "/api/v1/installer/folder") return false;
        res.status = 401;
        return true;
    };
    // The download itself succeeds with status 200, but 4096 times 'x' has no ZIP structure, so
    // the failure comes at unpacking. Requests without a filePath compare as empty and pass
    // through.
    const auto corrompido = [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("filePath") != "sistema/Nortavo-Plus.zip") return false;
        res.set_content(std::string(4096, 'x'), "application/octet-stream");
        return true;
    };
    // An empty array is valid JSON, so this tests an answer without packages and not a broken one.
    const auto semPacotes = [](const httplib::Request& req, httplib::Response& res) {
        if (req.path.rfind("/metadata/", 0) != 0) return false;
        res.set_content("[]", "application/json");
        return true;
    };
    const std::vector<Caso> casos{
        {"no sizes and a folder that is a file", semListagem, true, "Falha ao preparar diretorios para download",
         false},
        {"ERP archive that is no ZIP", corrompido, false, "Falha ao extrair artefatos: ", true},
        {"no runtime package", semPacotes, false, "Nao foi possivel consultar a API da Azul", true},
    };
    // Each case has its own log capture, server, window and folder, so one case can't leave an
    // error or a file behind for the next.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        CapturaLog captura(LOGGER);
        Servidor servidor(raiz());
        servidor.setGancho(c.gancho);
        Janela j(dialogos_, servidor.url());
        const fs::path pasta = dir(c.nome);
        // A plain file at the target path makes it impossible to create the folder there.
        if (c.pastaEhArquivo) std::ofstream(pasta) << "x";
        j.setPasta(pasta);
        j.irParaEtapa(1);
        // The button is enabled again when a failed job has been wound up, so it serves as the
        // sign of the end.
        processarAte([&] { return j.botao()->isEnabled(); });

        EXPECT_FALSE(j.iniciado());
        EXPECT_FALSE(j.concluido());
        EXPECT_FALSE(j.avancar()->isEnabled());
        const QStringList l = linhas(j.log());
        ASSERT_GE(l.size(), 3);
        EXPECT_EQ(l.first(), QStringLiteral("Iniciando download..."));
        // The log ends with a blank line, the message and a newline, which splits into "", "[ERRO]
        // ...", "". Counted from the end, the blank is at size - 3 and the message at size - 2.
        EXPECT_EQ(l[l.size() - 3], QString());
        EXPECT_TRUE(l[l.size() - 2].startsWith(QStringLiteral("[ERRO] ") + c.mensagem)) << l.join('\n').toStdString();
        if (c.totalConhecido) {
            // With a known total the bar goes to 100 on failure too, and the text tells failure
            // from success.
            EXPECT_EQ(j.barra()->value(), 100);
            EXPECT_EQ(j.status()->text(), QStringLiteral("Falha no download. \u2022 ~00:00 restantes"));
        } else {
            EXPECT_EQ(j.barra()->maximum(), 0);
            EXPECT_EQ(j.status()->text(), QStringLiteral("Falha no download."));
        }
        const std::string prefixo = "error [FrmInstalador] Falha no download: ";
        const auto erros = captura.comeco(prefixo);
        ASSERT_EQ(erros.size(), 1u) << captura.texto();
        // mid(7) drops the 7 characters of "[ERRO] ", since the logger and the window must give
        // the same message.
        EXPECT_EQ(QString::fromStdString(erros[0].substr(prefixo.size())), l[l.size() - 2].mid(7));
    }
}

TEST_F(JobDownloadTest, AfterAFailureTheButtonAndStepOneStartAgainFromAnEmptyLog) {
    Servidor servidor(raiz());
    Janela j(dialogos_, servidor.url());
    // A folder that can't be made fails at once; every start takes the folder of its moment.
    const fs::path arquivo = dir("arquivo"), pasta = dir("instalacao");
    std::ofstream(arquivo) << "x";
    j.setPasta(arquivo);
    // Counts over the whole text now shown. A second failure that still gives 1 and not 2 proves
    // that the log was emptied between the starts.
    const auto contarErros = [&] { return j.log()->toPlainText().count(QStringLiteral("[ERRO] ")); };

    j.irParaEtapa(1);
    processarAte([&] { return j.botao()->isEnabled(); });
    ASSERT_EQ(contarErros(), 1);

    // The button starts it again at once, over an emptied log.
    j.botao()->click();
    // Checked before events are pumped: the click itself must set the started state and disable
    // the button.
    EXPECT_TRUE(j.iniciado());
    EXPECT_FALSE(j.botao()->isEnabled());
    processarAte([&] { return j.botao()->isEnabled(); });
    EXPECT_EQ(contarErros(), 1);
    EXPECT_TRUE(j.log()->toPlainText().startsWith(QStringLiteral("Iniciando download...\n")));

    // So does entering step 1 again, here after step 0 chose a good folder.
    j.irParaEtapa(0);
    // The failure cleared the started flag and going back to step 0 doesn't set it, which is what
    // lets step 1 start anew.
    EXPECT_FALSE(j.iniciado());
    j.setPasta(pasta);
    j.irParaEtapa(1);
    EXPECT_TRUE(j.iniciado());
    processarAte([&] { return j.concluido(); });
    EXPECT_TRUE(j.concluido());
    EXPECT_EQ(contarErros(), 0);
    EXPECT_TRUE(j.avancar()->isEnabled());
    EXPECT_FALSE(j.botao()->isEnabled());
    EXPECT_TRUE(fs::is_regular_file(pasta / "Nortavo.exe"));
}

// The user clicks "Avancar" on step 0 of the window as start-up opens it and
// the download runs. When it ends on its own step, the focus is on "Avancar"
// (the toolkit had moved it off when the button was disabled), so one key
// goes on; a user who went back to the folder field meanwhile keeps typing there.
TEST_F(JobDownloadTest, AtItsEndTheFocusGoesToAvancarUnlessTheUserIsTypingElsewhere) {
    for (const bool voltou : {false, true}) {
        SCOPED_TRACE(voltou ? "back on step 0, in the folder field" : "on step 1");
        Servidor servidor(raiz());
        const auto j = abrirComoNoInicio(dialogos_, Janela::settingsPara(servidor.url()));
        ASSERT_TRUE(j);
        // Keyboard focus belongs to the active window, so without this wait the focus checks would
        // depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(j.get()));
        // The widgets are found by object name. A renamed one comes back null and stops the test
        // at the check below.
        auto* campo = j->findChild<QLineEdit*>(QStringLiteral("txtPasta"));
        auto* avancar = j->findChild<QPushButton*>(QStringLiteral("btnAvancar"));
        auto* voltar = j->findChild<QPushButton*>(QStringLiteral("btnVoltar"));
        auto* log = j->findChild<QPlainTextEdit*>(QStringLiteral("logDownload"));
        ASSERT_TRUE(campo && avancar && voltar && log);

        // Both rounds share one temporary folder, so each installs into its own subfolder, "a" or
        // "b". UTF-16 keeps characters outside ASCII intact in the path.
        campo->setText(QString::fromStdU16String(dir(voltou ? "b" : "a").u16string()));
        // Set before the click, so that the download can't end before the user of the second round
        // has gone back to the field.
        servidor.segurar("/installer/folder");
        QTest::mouseClick(avancar, Qt::LeftButton);
        ASSERT_EQ(j->cardVisivel(), QStringLiteral("DOWNLOAD"));
        processarAte([&] { return servidor.esperando(); });
        if (voltou) {
            QTest::mouseClick(voltar, Qt::LeftButton);
            QTest::mouseClick(campo, Qt::LeftButton);
            ASSERT_TRUE(campo->hasFocus());
        }
        servidor.liberar();
        processarAte([&] { return log->toPlainText().contains(QStringLiteral("Download concluido!")); });
        // Lets events that are still pending after the last log line run before the focus is read.
        processarAte([] { return false; }, std::chrono::seconds(0));
        ASSERT_TRUE(log->toPlainText().contains(QStringLiteral("Download concluido!")))
            << log->toPlainText().toStdString();

        QWidget* foco = QApplication::focusWidget();
        // The cast gives both branches of the conditional a common type, since a line edit and a
        // push button don't convert to each other.
        EXPECT_EQ(foco, voltou ? static_cast<QWidget*>(campo) : avancar)
            << "focus on " << (foco ? foco->metaObject()->className() : "nothing") << " "
            << (foco ? foco->objectName().toStdString() : "");
        if (!voltou) {
            // Space presses the focused button, so reaching the next card proves that the focus is
            // of use to a keyboard user.
            QTest::keyClick(foco, Qt::Key_Space);
            EXPECT_EQ(j->cardVisivel(), QStringLiteral("MYSQL"));
        }
    }
}

TEST(JobDownloadListener, PutsALabelIntoTheLogOnlyWhenItDiffersFromTheLastOne) {
    struct Caso {
        const char* nome;
        // Calls in order, each with the bytes that arrived and the label; a null label stands for
        // a chunk without one.
        std::vector<std::pair<int64_t, QString>> chamadas;
        QStringList linhasLog;
        // In the first case five calls of 100 bytes make 500 of 1000, so 50.
        int percentual;   // of a total of 1000
        QString status;   // before the remaining-time suffix
    };
    const QString A = QStringLiteral("Baixando ERP..."), B = QStringLiteral("Baixando lib: a.jar");
    const std::vector<Caso> casos{
        {"A, A, A, B, A gives A, B, A", {{100, A}, {100, A}, {100, A}, {100, B}, {100, A}}, {A, B, A}, 50, A},
        {"an ignored entry: no bytes, a new label", {{200, A}, {0, B}}, {A, B}, 20, B},
        {"an ignored entry with the last label", {{200, A}, {0, A}}, {A}, 20, A},
        {"a label-less chunk counts but logs nothing", {{300, A}, {300, QString()}}, {A}, 60, QString()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        QProgressBar barra;
        QLabel status;
        StageProgress progress(std::make_shared<ExibicaoProgresso>(&barra, &status), ExibicaoProgresso::posterUi());
        progress.begin(1000, QStringLiteral("Baixando artefatos..."));
        QStringList log;
        JobDownload::ListenerDownload listener(progress, [&](const QString& l) { log << l; });
        for (const auto& [bytes, label] : c.chamadas) listener.onProgress(bytes, label);
        // The display is updated through posterUi(), so pending events are run before the widgets
        // are read.
        QCoreApplication::processEvents();

        EXPECT_EQ(log, c.linhasLog);
        EXPECT_EQ(barra.value(), c.percentual);
        // A null label expects a status that starts with the suffix itself: a chunk without a
        // label also clears the text shown before.
        EXPECT_TRUE(status.text().startsWith(c.status + QStringLiteral(" \u2022 ~"))) << status.text().toStdString();

        // Unpacking keeps the count and shows its own label.
        JobDownload::ProgressoExtracao extracao(progress);
        // 4096 is more than the whole total of 1000, so counting these bytes would move the bar.
        // The label passed here must not appear either.
        extracao.add(4096, QStringLiteral("ignorado"));
        QCoreApplication::processEvents();
        EXPECT_EQ(barra.value(), c.percentual);
        EXPECT_TRUE(status.text().startsWith(QStringLiteral("Extraindo arquivos... \u2022 ~")));
    }
}

TEST(JobDownloadListener, AFailureWithoutAMessageReadsNull) {
    // Generic, so that make_exception_ptr stores the argument under its own type. That allows the
    // last check to pass an int, which is no exception class and has no message to read.
    const auto de = [](auto falha) { return falhaDeJob::mensagem(std::make_exception_ptr(falha)); };
    EXPECT_EQ(de(nortavo::Falha("Falha ao baixar x: y")), QStringLiteral("Falha ao baixar x: y"));
    EXPECT_EQ(de(nortavo::Falha("")), QStringLiteral("null"));
    EXPECT_EQ(de(42), QStringLiteral("null"));
}
