/*
 * Exercises JdkInstaller from the metadata query to the finished jdk folder, against a loopback
 * HTTP server and a temporary installation folder. baixarEInstalar asks for the newest package,
 * downloads it to jdk-pending.zip, unpacks it into jdk-staging, looks for the release file and
 * moves the root it found to jdk. The tests make single steps fail and check what remains on disk.
 * VendorTeste plays the remote service and must be given its answers before the call; Tela,
 * mensagens and CapturaLog collect what the stage, the user and the log receive.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ArquivosTeste.h"
#include "CapturaLog.h"
#include "ServidorTeste.h"
#include "base/Falha.h"
#include "core/StageProgress.h"
#include "jdk/JdkInstaller.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

namespace {

// Compared as text with the request target, so a change in the order of the parameters fails the
// test just as a missing one does.
const std::string CONSULTA =
    "/metadata/v1/zulu/packages/?java_version=21&os=windows&arch=x64&archive_type=zip&java_package_type=jdk"
    "&release_status=ga&availability_types=CA&page=1&page_size=1";

// Records what the stage shows; the poster runs each refresh at once.
struct Tela : ProgressDisplay {
    void setIndeterminate(bool i) override { indeterminado.push_back(i); }
    // Values and percent visibility are not recorded, because the tests judge progress by the
    // label texts and the bar's mode.
    void setValue(int) override {}
    void setPercentTextVisible(bool) override {}
    void setLabel(const QString& t) override { rotulos.push_back(t.toStdString()); }
    std::vector<bool> indeterminado;
    std::vector<std::string> rotulos;
};

struct Palco {
    // tela has to stand before stage: members are initialised in the order of their declaration,
    // and stage takes the pointer. Sharing it lets a test read the records after the stage has
    // used them.
    std::shared_ptr<Tela> tela = std::make_shared<Tela>();
    StageProgress stage{tela, [](StageProgress::Tarefa t) { t(); }};
};

// The metadata service and the archive server in one loopback server.
class VendorTeste {
public:
    VendorTeste() {
        srv.get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            // Handlers run on the server's threads; the lock lets one at a time read the answers
            // and clear the single-use redirect.
            std::lock_guard lock(m);
            if (req.path == "/metadata/v1/zulu/packages/") {
                res.status = statusConsulta;
                if (!redirecionarConsulta.empty()) {
                    res.status = 302;
                    res.set_header("Location", redirecionarConsulta);
                    // Cleared once the header is set, so the request that follows the redirect
                    // gets the normal answer instead of being sent round again.
                    redirecionarConsulta.clear();
                    return;
                }
                res.set_content(corpoConsulta, "application/json");
            } else if (req.path == "/zulu.zip") {
                res.status = statusArquivo;
                res.set_content(arquivo, "application/zip");
            } else if (req.path == "/mover") {
                res.status = 301;
                res.set_header("Location", "/zulu.zip");
            }
        });
    }

    JdkInstaller instalador(JdkInstaller::Mover mover = {}) const {
        JdkInstaller::Ambiente a;
        // The base URL ends in a slash on purpose, while CONSULTA expects a single one before
        // "metadata": the installer has to join the two without doubling it.
        a.metadataBaseUrl = QString::fromStdString(srv.base() + "/");
        // With the default argument the installer uses its own move; a test passes a function here
        // to make the move fail or leave a wrong result.
        a.moverAtomico = std::move(mover);
        a.consultaLeitura = milliseconds(2000);
        return JdkInstaller(a);
    }
    // versao is inserted as raw JSON, which lets the cases pass null, a string or fractions where
    // an array of integers belongs. The archive address is built at call time from the address of
    // the running server.
    std::string pacote(const std::string& versao = "[21,0,5]") const {
        return R"([{"availability_type":"CA","download_url":")" + srv.base() + R"(/zulu.zip","java_version":)" +
               versao + R"(,"name":"zulu21-win_x64.zip"}])";
    }
    std::vector<Registro> registros() const { return srv.registros(); }

    std::mutex m;
    int statusConsulta = 200, statusArquivo = 200;
    std::string corpoConsulta, arquivo, redirecionarConsulta;
    // Declared last and so destroyed first: its handler uses the mutex and the answers above,
    // which must still exist while the server is running.
    ServidorTeste srv;
};

class JdkInstallerTest : public testing::Test {
protected:
    // The fixture names this folder but does not create it, so a test can check that a failed
    // query left nothing behind.
    fs::path pasta() const { return fs::path(tmp.path().toStdString()) / "Nortavo"; }
    fs::path jdk() const { return pasta() / "jdk"; }
    JdkInstaller::Log coletor() {
        return [this](const QString& m) { mensagens.push_back(m.toStdString()); };
    }
    QTemporaryDir tmp;
    VendorTeste vendor;
    std::vector<std::string> mensagens;
};

}  // namespace

TEST_F(JdkInstallerTest, InstalledRuntimeIsLeftAlone) {
    // The release file alone marks a runtime as installed; no bin folder is needed. With it in
    // place there is no request to the server and no label on the stage.
    gravar(jdk() / "release", "JAVA_VERSION=\"21\"");
    Palco palco;
    CapturaLog log("JdkInstaller");
    vendor.instalador().baixarEInstalar(pasta(), &palco.stage, coletor());
    EXPECT_THAT(log.linhas(), ElementsAre("info JDK ja presente em " + jdk().string() + ", pulando."));
    EXPECT_THAT(mensagens, ElementsAre("Java 21 ja instalado, pulando."));
    EXPECT_THAT(vendor.registros(), IsEmpty());
    EXPECT_THAT(palco.tela->rotulos, IsEmpty());
}

TEST_F(JdkInstallerTest, MetadataAnswers) {
    struct Caso {
        int status;
        std::string corpo;
        std::optional<std::string> versao;  // absent: no package
        std::string linha;                  // the one log line, or its beginning
    };
    const std::string url = vendor.srv.base() + "/zulu.zip";
    // The numbers of java_version are joined by dots, and an absent, null or empty array falls
    // back to "21". A blank body or null counts as an empty list and is logged as a warning; text
    // that is not JSON, or a value of the wrong type, is logged as an error. Fractions are refused
    // instead of cut, and so is 4294967296, which is 2 to the power of 32 and would wrap to 0 in
    // 32 bits.
    const std::vector<Caso> casos = {
        {200, vendor.pacote(), "21.0.5", ""},
        {200, vendor.pacote("[21,0,5,1]"), "21.0.5.1", ""},
        {200, R"([{"download_url":")" + url + R"("}])", "21", ""},
        {200, vendor.pacote("[]"), "21", ""},
        {200, vendor.pacote("null") + "  ", "21", ""},
        {200, "[]", std::nullopt, "warning API Azul nao retornou pacotes"},
        {200, " null ", std::nullopt, "warning API Azul nao retornou pacotes"},
        {200, "", std::nullopt, "warning API Azul nao retornou pacotes"},
        {200, R"([{"java_version":[21,0,5]}])", std::nullopt, "warning Resposta da API Azul incompleta: {\"java_version\":[21,0,5]}"},
        {200, R"([{"download_url":null,"name":"x"}])", std::nullopt, "warning Resposta da API Azul incompleta: "},
        {304, "", std::nullopt, "warning API Azul retornou status 304"},
        {500, vendor.pacote(), std::nullopt, "warning API Azul retornou status 500"},
        {200, "nao e json", std::nullopt, "error Erro ao consultar API Azul: "},
        {200, R"({"download_url":"x"})", std::nullopt, "error Erro ao consultar API Azul: "},
        {200, "[1]", std::nullopt, "error Erro ao consultar API Azul: "},
        {200, "[null]", std::nullopt, "error Erro ao consultar API Azul: "},
        {200, R"([{"download_url":5}])", std::nullopt, "error Erro ao consultar API Azul: "},
        {200, vendor.pacote("\"21.0.5\""), std::nullopt, "error Erro ao consultar API Azul: "},
        {200, vendor.pacote("[21,0.5]"), std::nullopt, "error Erro ao consultar API Azul: "},
        {200, vendor.pacote("[21,\"0\"]"), std::nullopt, "error Erro ao consultar API Azul: "},
        {200, vendor.pacote("[21,4294967296]"), std::nullopt, "error Erro ao consultar API Azul: "},
    };
    // One installer serves all the cases, so a failed query must not influence the next one.
    const JdkInstaller inst = vendor.instalador();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.corpo);
        vendor.statusConsulta = c.status;
        vendor.corpoConsulta = c.corpo;
        // A new capture for each case makes the line count start from zero.
        CapturaLog log("JdkInstaller");
        const auto r = inst.consultarVersaoMaisRecente();
        // Has to be an ASSERT: the next branch dereferences c.versao, which is empty in the cases
        // without a package.
        ASSERT_EQ(r.has_value(), c.versao.has_value());
        if (r) {
            EXPECT_EQ(r->javaVersion.toStdString(), *c.versao);
            // The address must come out unchanged, since baixarEInstalar passes it on to the
            // download.
            EXPECT_EQ(r->downloadUrl.toStdString(), url);
            EXPECT_THAT(log.linhas(), IsEmpty());
        } else {
            // Stops the test before the index below could reach into an empty list.
            ASSERT_EQ(log.linhas().size(), 1u) << log.texto();
            EXPECT_THAT(log.linhas()[0], StartsWith(c.linha));
        }
    }
    const Registro r = vendor.registros().back();
    EXPECT_EQ(r.target, CONSULTA);
    EXPECT_EQ(r.headers.find("Accept")->second, "application/json");
    EXPECT_EQ(r.headers.find("User-Agent")->second, "Nortavo-Instalador/JdkChecker");

    // Redirects are followed.
    vendor.statusConsulta = 200;
    vendor.corpoConsulta = vendor.pacote();
    // The location has no host, so the client must resolve it against the server it asked. The
    // extra parameter tells the followed request from the first one.
    vendor.redirecionarConsulta = CONSULTA + "&de-novo=1";
    ASSERT_TRUE(inst.consultarVersaoMaisRecente());
    EXPECT_EQ(vendor.registros().back().target, CONSULTA + "&de-novo=1");
}

TEST_F(JdkInstallerTest, NoPackageFailsBeforeTouchingAnything) {
    // An empty list and a server error differ in the log, but both reach the caller as the same
    // Falha.
    for (const auto& [status, corpo] : std::vector<std::pair<int, std::string>>{{200, "[]"}, {500, ""}}) {
        const auto antes = vendor.registros().size();
        vendor.statusConsulta = status;
        vendor.corpoConsulta = corpo;
        Palco palco;
        try {
            vendor.instalador().baixarEInstalar(pasta(), &palco.stage, coletor());
            ADD_FAILURE() << "should fail";
        } catch (const nortavo::Falha& e) {
            EXPECT_STREQ(e.what(), "Nao foi possivel consultar a API da Azul para baixar o Java 21");
        }
        // The query precedes the creation of folders, so its failure leaves not even the
        // installation folder.
        EXPECT_FALSE(fs::exists(pasta()));
        EXPECT_THAT(mensagens, IsEmpty());
        EXPECT_THAT(palco.tela->rotulos, IsEmpty());
        EXPECT_EQ(vendor.registros().size(), antes + 1);  // nothing is retried
    }
}

TEST_F(JdkInstallerTest, MetadataServerThatNeverAnswers) {
    // The handler needs the server, which does not exist yet while its own constructor argument is
    // being built. The pointer is filled right afterwards, before a client exists that could
    // connect; it is atomic because the handler runs on another thread.
    std::atomic<ServidorBruto*> eu{nullptr};
    ServidorBruto mudo([&](ServidorBruto::Conexao, const std::string&, int) { eu.load()->segurar(); });
    eu = &mudo;
    JdkInstaller::Ambiente a;
    a.metadataBaseUrl = QString::fromStdString(mudo.base());
    // The handler sends no answer of its own, so this limit of 300 ms is what ends the query. The
    // timeout must come back as an empty result with one error line, not as an exception.
    a.consultaLeitura = milliseconds(300);
    CapturaLog log("JdkInstaller");
    EXPECT_FALSE(JdkInstaller(a).consultarVersaoMaisRecente());
    EXPECT_THAT(log.linhas(), ElementsAre(StartsWith("error Erro ao consultar API Azul: ")));
}

TEST_F(JdkInstallerTest, DownloadProgressTexts) {
    constexpr size_t MIB = 1024 * 1024;
    ServidorTeste srv;
    srv.get("/declarado", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(200 * MIB, "application/zip", [](size_t offset, size_t n, httplib::DataSink& sink) {
            static const std::string zeros(64 * 1024, '\0');
            (void)offset;
            // The body is produced in blocks of 64 KiB, so 200 MiB take about 3200 calls and no
            // large buffer. The minimum keeps the last block within the declared length.
            return sink.write(zeros.data(), std::min(n, zeros.size()));
        });
    });
    srv.get("/sem-tamanho", [](const httplib::Request&, httplib::Response& res) {
        // The provider is called after this handler has returned, so the counter cannot be a local
        // variable; the shared pointer keeps it alive.
        auto enviados = std::make_shared<int>(0);
        res.set_chunked_content_provider("application/zip", [enviados](size_t, httplib::DataSink& sink) {
            // Three calls send six bytes each and the fourth ends the body, which gives the 18
            // bytes compared below.
            if ((*enviados)++ == 3) {
                sink.done();
                return true;
            }
            return sink.write("pedaco", 6);
        });
    });
    srv.get("/faltando", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    const JdkInstaller inst = vendor.instalador();
    const fs::path arquivo = pasta() / "jdk-pending.zip";
    // baixarJdk is called directly here, so the folder that baixarEInstalar would provide must
    // exist beforehand.
    fs::create_directories(pasta());

    {
        Palco palco;
        CapturaLog log("JdkInstaller");
        inst.baixarJdk(QString::fromStdString(srv.base() + "/declarado"), arquivo, &palco.stage);
        EXPECT_EQ(fs::file_size(arquivo), 200 * MIB);
        const auto& r = palco.tela->rotulos;
        // Guards the indexes below: one label before the first byte, one at 0 MB with the total
        // known, and one at the end.
        ASSERT_GE(r.size(), 3u);
        EXPECT_THAT(r[0], StartsWith("Baixando Java 21..."));
        EXPECT_THAT(r[1], StartsWith("Baixando Java 21... 0 / 200 MB"));
        EXPECT_THAT(r.back(), StartsWith("Baixando Java 21... 200 / 200 MB"));
        // A declared length gives the bar a total, so it starts in its measured mode.
        EXPECT_THAT(palco.tela->indeterminado.front(), false);
        EXPECT_THAT(log.linhas(), ElementsAre("info Baixando JDK de: " + srv.base() + "/declarado",
                                              "info JDK ZIP baixado: " + arquivo.string() + " (200 MB)"));
        EXPECT_EQ(srv.registros().back().headers.find("User-Agent")->second, "Nortavo-Instalador/JdkDownloader");
    }
    {
        Palco palco;
        inst.baixarJdk(QString::fromStdString(srv.base() + "/sem-tamanho"), arquivo, &palco.stage);
        // The same path held 200 MiB a moment ago, so equality shows that the earlier content was
        // replaced as a whole and not just overwritten at the front.
        EXPECT_EQ(ler(arquivo), "pedacopedacopedaco");
        // A chunked answer declares no length. Without a total the bar runs indeterminate and the
        // labels leave out the MB figures.
        EXPECT_THAT(palco.tela->indeterminado.front(), true);
        for (const auto& r : palco.tela->rotulos)
            EXPECT_THAT(r, AllOf(StartsWith("Baixando Java 21..."), Not(HasSubstr("MB"))));
    }
    {
        Palco palco;
        try {
            inst.baixarJdk(QString::fromStdString(srv.base() + "/faltando"), arquivo, &palco.stage);
            ADD_FAILURE() << "should fail";
        } catch (const nortavo::Falha& e) {
            EXPECT_STREQ(e.what(), "Download do JDK falhou com status 404");
        }
        EXPECT_EQ(ler(arquivo), "pedacopedacopedaco");  // an earlier archive stays
        // The status is judged before the stage or the target file is touched, so a refused
        // download shows no label.
        EXPECT_THAT(palco.tela->rotulos, IsEmpty());
    }
}

TEST_F(JdkInstallerTest, InstallLayouts) {
    struct Caso {
        std::string nome;
        std::map<std::string, std::string> arquivo;
        std::string raizRelativa;  // the root that must hold release; "" for the staging folder
        bool instala;
        std::vector<std::string> noJdk, foraDoJdk;
    };
    // A single top-level folder is taken as the root and loose files beside it are ignored; with
    // none or several, the staging folder itself is the root. In the last case bin is the single
    // folder, so release is looked for in bin and the install fails, although the file lies one
    // level higher.
    const std::vector<Caso> casos = {
        {"one folder plus loose files",
         {{"zulu21/release", "JAVA_VERSION=\"21\""}, {"zulu21/bin/java", "elf"}, {"LEIAME.txt", "x"}},
         "zulu21", true, {"release", "bin/java"}, {"LEIAME.txt", "zulu21"}},
        {"two folders and release on top",
         {{"release", "J"}, {"bin/java", "elf"}, {"lib/modules", "m"}}, "", true, {"release", "bin/java", "lib/modules"}, {}},
        {"two folders without release", {{"a/release", "J"}, {"b/x", "x"}}, "", false, {}, {}},
        {"no folder at all", {{"x.txt", "x"}}, "", false, {}, {}},
        {"one folder without release", {{"release", "J"}, {"bin/java", "elf"}}, "bin", false, {}, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The cases share one fixture, so the folder is emptied before each one; an installed
        // release from an earlier case would make the installer skip the work.
        fs::remove_all(pasta());
        fs::create_directories(pasta());
        // A runtime left without its release file by an earlier failure is replaced.
        gravar(jdk() / "velho.txt", "velho");
        vendor.corpoConsulta = vendor.pacote();
        // The archive is built beside the installation folder, not in it, so the checks there see
        // just what the installer made.
        zipar(fs::path(tmp.path().toStdString()) / "zulu.zip", c.arquivo);
        vendor.arquivo = ler(fs::path(tmp.path().toStdString()) / "zulu.zip");
        mensagens.clear();
        Palco palco;
        const fs::path staging = pasta() / "jdk-staging";
        // This path appears word for word in the failure message, which shows which folder was
        // chosen as the root.
        const fs::path raiz = c.raizRelativa.empty() ? staging : staging / c.raizRelativa;
        std::string falha;
        try {
            vendor.instalador().baixarEInstalar(pasta(), &palco.stage, coletor());
        } catch (const nortavo::Falha& e) {
            falha = e.what();
        }
        if (c.instala) {
            EXPECT_EQ(falha, "");
            EXPECT_THAT(mensagens, ElementsAre("Java 21 mais recente na Azul: 21.0.5", "Extraindo Java 21...",
                                               "[OK] Java 21 (21.0.5) instalado em " + jdk().string()));
            for (const auto& f : c.noJdk) EXPECT_TRUE(fs::exists(jdk() / f)) << f;
            // Finding no zulu21 folder in jdk shows that the root itself became jdk and was not
            // placed inside it.
            for (const auto& f : c.foraDoJdk) EXPECT_FALSE(fs::exists(jdk() / f)) << f;
            EXPECT_FALSE(fs::exists(jdk() / "velho.txt"));
            EXPECT_FALSE(fs::exists(staging));
            EXPECT_FALSE(fs::exists(pasta() / "jdk-pending.zip"));
            EXPECT_THAT(palco.tela->rotulos.back(), StartsWith("Extraindo Java 21..."));
        } else {
            EXPECT_EQ(falha, "JDK extraido invalido (sem arquivo 'release'): " + raiz.string());
            EXPECT_FALSE(fs::exists(staging));
            // A bad layout removes the unpacked tree but keeps the archive. The old runtime is
            // still there because the root is checked before jdk is replaced.
            EXPECT_TRUE(fs::exists(pasta() / "jdk-pending.zip"));
            EXPECT_EQ(ler(jdk() / "velho.txt"), "velho");
        }
    }
}

TEST_F(JdkInstallerTest, CopyFallbackWhenTheMoveFails) {
    vendor.corpoConsulta = vendor.pacote("[21,0,9]");
    zipar(fs::path(tmp.path().toStdString()) / "zulu.zip",
          {{"zulu/release", "J"}, {"zulu/bin/java", "elf"}, {"zulu/lib/server/libjvm.so", "so"}});
    vendor.arquivo = ler(fs::path(tmp.path().toStdString()) / "zulu.zip");
    fs::create_directories(pasta());
    CapturaLog log("JdkInstaller");
    // Throws what a rename between two volumes would. The installer has to answer with a recursive
    // copy, then remove staging and archive as after a normal move. The stage is null in this
    // test, so installing must work without progress display.
    vendor.instalador([](const fs::path&, const fs::path&) {
              throw fs::filesystem_error("outro volume", std::make_error_code(std::errc::cross_device_link));
          }).baixarEInstalar(pasta(), nullptr, coletor());
    EXPECT_EQ(ler(jdk() / "lib/server/libjvm.so"), "so");
    EXPECT_EQ(ler(jdk() / "release"), "J");
    EXPECT_FALSE(fs::exists(pasta() / "jdk-staging"));
    EXPECT_FALSE(fs::exists(pasta() / "jdk-pending.zip"));
    EXPECT_EQ(log.comeco("warning ATOMIC_MOVE indisponivel, copiando recursivamente: ").size(), 1u);
    EXPECT_THAT(mensagens.back(), "[OK] Java 21 (21.0.9) instalado em " + jdk().string());

    // A move that leaves no release behind is not reported as an install.
    fs::remove_all(jdk());
    try {
        // This mover returns normally but leaves an empty folder, so the copy fallback does not
        // start. The check for release at the target has to notice it.
        vendor.instalador([](const fs::path&, const fs::path& para) { fs::create_directories(para); })
            .baixarEInstalar(pasta(), nullptr, coletor());
        ADD_FAILURE() << "should fail";
    } catch (const nortavo::Falha& e) {
        EXPECT_EQ(std::string(e.what()), "Falha ao instalar o JDK em " + jdk().string());
    }
    EXPECT_TRUE(fs::exists(pasta() / "jdk-pending.zip"));
    // Unlike after a bad layout, the unpacked tree stays here, since it had already passed its
    // check.
    EXPECT_TRUE(fs::exists(pasta() / "jdk-staging"));
}

TEST_F(JdkInstallerTest, UnpackingFailureKeepsArchiveAndRuntime) {
    vendor.corpoConsulta = vendor.pacote();
    // Begins with the two letters of a ZIP signature but has no archive structure behind them, so
    // the download succeeds and unpacking fails.
    vendor.arquivo = "PK isto nao e um zip";
    gravar(jdk() / "velho.txt", "velho");
    std::string falha;
    try {
        // The catch takes the general exception type because the test asks for some message, not
        // for a particular class.
        vendor.instalador().baixarEInstalar(pasta(), nullptr, coletor());
    } catch (const std::exception& e) {
        falha = e.what();
    }
    EXPECT_NE(falha, "");
    // The staging folder exists before unpacking starts and is left in place on this path. The old
    // jdk is untouched because it is replaced only after a successful unpacking.
    EXPECT_TRUE(fs::is_directory(pasta() / "jdk-staging"));
    EXPECT_EQ(ler(pasta() / "jdk-pending.zip"), "PK isto nao e um zip");
    EXPECT_EQ(ler(jdk() / "velho.txt"), "velho");
    EXPECT_THAT(mensagens, ElementsAre("Java 21 mais recente na Azul: 21.0.5", "Extraindo Java 21..."));
}

TEST(JdkInstallerTrees, CopyAndDeleteDoNotFollowLinks) {
    QTemporaryDir tmp;
    const fs::path base(tmp.path().toStdString());
    // This folder lies outside both trees and is reached only through links; its file must survive
    // each deletion below.
    gravar(base / "fora" / "segredo.txt", "fora");
    gravar(base / "origem" / "a" / "b" / "c.txt", "c");
    gravar(base / "origem" / "d.txt", "d");
    // MinGW's library makes no symbolic links on Windows: the rest runs without them.
    std::error_code semLink;
    // The overload with an error code does not throw, so a system without symbolic links still
    // runs the cases for plain files.
    fs::create_directory_symlink(base / "fora", base / "origem" / "link", semLink);
    // An older file in the target must be overwritten, not kept and not treated as an error.
    gravar(base / "destino" / "d.txt", "antigo");

    JdkInstaller::copyRecursive(base / "origem", base / "destino");
    EXPECT_EQ(ler(base / "destino" / "a" / "b" / "c.txt"), "c");
    EXPECT_EQ(ler(base / "destino" / "d.txt"), "d");
    // The link is copied as a link. Following it would put a second copy of the outside files into
    // the target.
    if (!semLink) EXPECT_TRUE(fs::is_symlink(base / "destino" / "link"));

    JdkInstaller::deleteRecursive(base / "destino");
    JdkInstaller::deleteRecursive(base / "origem");
    // Deleting a path that does not exist is no error, so the installer can call this without
    // checking first.
    JdkInstaller::deleteRecursive(base / "nao-existe");
    EXPECT_FALSE(fs::exists(base / "destino"));
    EXPECT_FALSE(fs::exists(base / "origem"));
    EXPECT_EQ(ler(base / "fora" / "segredo.txt"), "fora");

    // A link in the folder's place is removed alone.
    if (semLink) GTEST_SKIP() << "the link cases: a symbolic link could not be made here (" << semLink.message() << ")";
    fs::create_directory_symlink(base / "fora", base / "jdk");
    JdkInstaller::deleteRecursive(base / "jdk");
    // symlink_status looks at the link itself, while a plain exists follows it and would miss a
    // link left behind with its target gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / "jdk")));
    EXPECT_EQ(ler(base / "fora" / "segredo.txt"), "fora");
}
