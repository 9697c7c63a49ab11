#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <QTemporaryDir>

#include "ArquivosTeste.h"
#include "CapturaLog.h"
#include "ServidorTeste.h"
#include "base/Falha.h"
#include "core/DownloadService.h"
#include "core/InstaladorConfig.h"
#include "exceptions/ExcecaoInstalador.h"
#include "remote/ClienteApi.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

const std::string LOGGER = "nortavo.instalador.core.DownloadService";
using Relato = std::pair<int64_t, std::string>;

// Collects the listener's reports, merging the chunks of one file.
class Ouvinte : public DownloadService::ProgressListener {
public:
    void onProgress(int64_t bytes, const QString& label) override {
        const std::string l = label.toStdString();
        if (bytes > 0 && !relatos.empty() && relatos.back().second == l && ultimoFoiPedaco)
            relatos.back().first += bytes;
        else
            relatos.emplace_back(bytes, l);
        ultimoFoiPedaco = l.rfind("Baixando", 0) == 0 && l.find("(ja atualizado)") == std::string::npos;
    }
    std::vector<Relato> relatos;

private:
    bool ultimoFoiPedaco = false;
};

// The release service as far as the download needs it: folder listings,
// files by remote path, the base-database archive, and paths that fail.
class ServicoTeste {
public:
    ServicoTeste() {
        srv.get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            if (req.path == "/api/v1/installer/folder") {
                const std::string dir = req.get_param_value("directory");
                pedidos.push_back("list " + dir);
                if (pastasComFalha.count(dir)) {
                    res.status = 500;
                    res.set_content("indisponivel", "text/plain");
                    return;
                }
                res.set_content(pastas[dir], "application/json");
                return;
            }
            const std::string caminho =
                req.path == "/api/v1/installer/banco-base" ? "banco-base" : req.get_param_value("filePath");
            pedidos.push_back(caminho);
            if (falhas.count(caminho) || !arquivos.count(caminho)) {
                res.status = 404;
                res.set_content("nao encontrado", "text/plain");
                return;
            }
            if (quedas[caminho] > 0) {
                // Declares the whole file, sends its first half and drops the connection.
                --quedas[caminho];
                const std::string metade = arquivos[caminho].substr(0, arquivos[caminho].size() / 2);
                res.set_content_provider(arquivos[caminho].size(), "application/octet-stream",
                                         [metade](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                             if (offset < metade.size())
                                                 sink.write(metade.data() + offset, metade.size() - offset);
                                             return offset < metade.size();
                                         });
                return;
            }
            res.set_content(arquivos[caminho], "application/octet-stream");
        });
    }

    std::shared_ptr<ClienteApi> cliente() {
        ClienteApi::Limites l;
        l.backoff = milliseconds(5);
        return std::make_shared<ClienteApi>(QString::fromStdString(srv.base() + "/api/v1"), QString("tk"), l);
    }
    std::vector<std::string> pedidosFeitos() {
        std::lock_guard lock(m);
        return pedidos;
    }
    void limparPedidos() {
        std::lock_guard lock(m);
        pedidos.clear();
    }

    std::map<std::string, std::string> pastas, arquivos;
    std::set<std::string> falhas, pastasComFalha;
    std::map<std::string, int> quedas;  // downloads of a path still to be dropped mid-body

private:
    std::mutex m;
    std::vector<std::string> pedidos;
    ServidorTeste srv;
};

class DownloadServiceTest : public testing::Test {
protected:
    void SetUp() override {
        instalacao = fs::path(tmp.path().toStdString()) / "Nortavo";
        dump = InstaladorConfig::tmpDumpDir(instalacao);
        libs = InstaladorConfig::libsDir(instalacao);
    }
    DownloadService servico() { return DownloadService(remoto.cliente(), instalacao, dump); }

    // Runs f, expecting an ExcecaoInstalador whose cause is set; returns its message.
    template <typename F>
    std::string excecaoDe(F&& f) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::string msg;
        try {
            f();
        } catch (const ExcecaoInstalador& e) {
            msg = e.what();
            EXPECT_TRUE(e.causa()) << msg;
        }
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return msg;
    }

    QTemporaryDir tmp;
    fs::path instalacao, dump, libs;
    ServicoTeste remoto;
};

}  // namespace

TEST_F(DownloadServiceTest, FullRunInOrderWithSkipRules) {
    remoto.arquivos = {{"sistema/Nortavo-Plus.zip", "erp-novo"},
                       {"sistema/lib/a.jar", "AAAA-remoto"},
                       {"sistema/lib/LIB.JAR", "maiusculo"},
                       {"sistema/lib/zero.jar", "nao deve vir"},
                       {"sistema/lib/novo0.jar", ""},
                       {"sistema/lib/neg.jar", "negativo"},
                       {"sistema/lib/../x.jar", "fora"},
                       {"banco-base", "banco-novo"}};
    remoto.pastas["sistema/lib"] = R"([
        {"name":"a.jar","size":11},
        {"name":"README.txt","size":4},
        {"name":"../x.jar","size":4},
        {"name":"sub\\y.jar","size":4},
        {"name":"C:y.jar","size":4},
        {"name":"LIB.JAR","size":9},
        {"name":"zero.jar","size":0},
        {"name":"novo0.jar","size":0},
        {"name":"neg.jar","size":-1}])";
    // Complete copies on disk: the archives are fetched all the same; a library
    // of the listed size is kept even though its content differs.
    gravar(instalacao / "Nortavo-Plus.zip", "erp-novo");
    gravar(libs / "a.jar", "local-11-by");
    gravar(libs / "zero.jar", "");
    gravar(libs / "neg.jar", "negativo");

    CapturaLog log(LOGGER);
    Ouvinte ouvinte;
    testing::internal::CaptureStdout();
    servico().baixarTudo(&ouvinte);
    testing::internal::GetCapturedStdout();

    EXPECT_THAT(remoto.pedidosFeitos(),
                ElementsAre("sistema/Nortavo-Plus.zip", "list sistema/lib", "sistema/lib/LIB.JAR",
                            "sistema/lib/novo0.jar", "sistema/lib/neg.jar", "banco-base"));
    EXPECT_THAT(ouvinte.relatos, ElementsAre(Relato{8, "Baixando ERP..."},
                                             Relato{11, "Lib ja atualizada: a.jar"},
                                             Relato{0, "Ignorando (nao e lib): README.txt"},
                                             Relato{0, "Ignorando (nao e lib): ../x.jar"},
                                             Relato{0, "Ignorando (nao e lib): sub\\y.jar"},
                                             Relato{0, "Ignorando (nao e lib): C:y.jar"},
                                             Relato{9, "Baixando lib: LIB.JAR"},
                                             Relato{0, "Baixando lib: zero.jar (ja atualizado)"},
                                             Relato{8, "Baixando lib: neg.jar"},
                                             Relato{10, "Baixando banco base..."}));
    EXPECT_EQ(ler(libs / "a.jar"), "local-11-by");
    EXPECT_EQ(ler(libs / "LIB.JAR"), "maiusculo");
    EXPECT_TRUE(fs::exists(libs / "novo0.jar"));
    EXPECT_FALSE(fs::exists(instalacao / "x.jar"));
    EXPECT_FALSE(fs::exists(instalacao.parent_path() / "x.jar"));
    EXPECT_EQ(ler(dump.parent_path() / "banco-base.zip"), "banco-novo");
    EXPECT_TRUE(fs::is_directory(dump));

    const std::string abs = fs::absolute(instalacao / "Nortavo-Plus.zip").string();
    EXPECT_TRUE(log.contem("info [DownloadService] Baixando: sistema/Nortavo-Plus.zip -> " + abs));
    EXPECT_TRUE(log.contem("info [DownloadService] Download concluido: Nortavo-Plus.zip (8 bytes)"));
    EXPECT_TRUE(log.contem("info [DownloadService] Lib ja atualizada, pulando: a.jar"));
    EXPECT_TRUE(log.contem("info [DownloadService] Ignorando arquivo nao-lib na pasta de libs: ../x.jar"));
    EXPECT_TRUE(log.contem("info [DownloadService] Arquivo ja atualizado, pulando: zero.jar"));

    // A second run fetches the two archives again and only what is not up to date.
    remoto.limparPedidos();
    servico().baixarTudo(nullptr);
    EXPECT_THAT(remoto.pedidosFeitos(), ElementsAre("sistema/Nortavo-Plus.zip", "list sistema/lib",
                                                    "sistema/lib/neg.jar", "banco-base"));
}

// Downloads dropped mid-body and retried by the client count each file's bytes
// once, so the bar that adds them up matches the files.
TEST_F(DownloadServiceTest, RetriedDownloadsReportEachFileOnce) {
    const std::string erp(5448, 'e'), lib(3001, 'l'), banco(2000, 'b');
    remoto.arquivos = {{"sistema/Nortavo-Plus.zip", erp}, {"sistema/lib/a.jar", lib}, {"banco-base", banco}};
    remoto.pastas["sistema/lib"] = R"([{"name":"a.jar","size":3001}])";
    remoto.quedas = {{"sistema/Nortavo-Plus.zip", 1}, {"sistema/lib/a.jar", 2}, {"banco-base", 1}};

    struct Somas : DownloadService::ProgressListener {
        void onProgress(int64_t bytes, const QString& label) override {
            porLabel[label.toStdString()] += bytes;
            ++chamadas[label.toStdString()];
        }
        std::map<std::string, int64_t> porLabel;
        std::map<std::string, int> chamadas;
    } somas;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    servico().baixarTudo(&somas);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    int retentativas = 0;  // one per dropped transfer
    for (auto i = err.find("[ClienteApi] Falha ao baixar (tentativa "); i != std::string::npos;
         i = err.find("[ClienteApi] Falha ao baixar (tentativa ", i + 1))
        ++retentativas;
    EXPECT_EQ(retentativas, 4) << err;
    EXPECT_EQ(somas.porLabel, (std::map<std::string, int64_t>{{"Baixando ERP...", 5448},
                                                              {"Baixando lib: a.jar", 3001},
                                                              {"Baixando banco base...", 2000}}));
    for (const auto& [label, n] : somas.chamadas) EXPECT_GE(n, 2) << label;  // both attempts refreshed it
    EXPECT_EQ(ler(instalacao / "Nortavo-Plus.zip"), erp);
    EXPECT_EQ(ler(libs / "a.jar"), lib);
    EXPECT_EQ(ler(dump.parent_path() / "banco-base.zip"), banco);
}

TEST_F(DownloadServiceTest, EstimateOfTotalBytes) {
    remoto.pastas["sistema"] = R"([{"name":"Nortavo-Plus.zip","size":100},{"name":"NORTAVO-PLUS.ZIP","size":50},
        {"name":"nortavo-plus.zip","size":-5},{"name":"outro.zip","size":7},{"name":"lib","size":0}])";
    remoto.pastas["sistema/lib"] = R"([{"name":"a.jar","size":10},{"name":"B.JAR","size":20},
        {"name":"leia.txt","size":1000},{"name":"c.jar","size":-3}])";
    EXPECT_EQ(servico().calcularTotalBytes(), 180);

    struct Caso {
        std::set<std::string> falhas;
        std::vector<std::string> pedidos;
    };
    for (const Caso& c : {Caso{{"sistema"}, {"list sistema"}},
                          Caso{{"sistema/lib"}, {"list sistema", "list sistema/lib"}}}) {
        remoto.pastasComFalha = c.falhas;
        remoto.limparPedidos();
        CapturaLog log(LOGGER);
        EXPECT_EQ(servico().calcularTotalBytes(), 0);
        EXPECT_EQ(remoto.pedidosFeitos(), c.pedidos);
        EXPECT_THAT(log.linhas(),
                    ElementsAre("warning [DownloadService] Nao foi possivel estimar o total de bytes: "
                                "Erro HTTP ao listar pasta remota: 500 - indisponivel"));
    }
}

TEST_F(DownloadServiceTest, SecondOfThreeLibrariesFails) {
    remoto.arquivos = {{"sistema/Nortavo-Plus.zip", "erp"},
                       {"sistema/lib/a.jar", "a"},
                       {"sistema/lib/c.jar", "c"},
                       {"banco-base", "banco"}};
    remoto.falhas = {"sistema/lib/b.jar"};
    remoto.pastas["sistema/lib"] = R"([{"name":"a.jar","size":1},{"name":"b.jar","size":1},{"name":"c.jar","size":1}])";

    const std::string msg = excecaoDe([&] { servico().baixarTudo(nullptr); });
    EXPECT_EQ(msg, "Falha ao baixar sistema/lib/b.jar: Erro HTTP ao baixar arquivo: 404 - nao encontrado");
    EXPECT_EQ(ler(libs / "a.jar"), "a");
    EXPECT_FALSE(fs::exists(libs / "c.jar"));
    EXPECT_FALSE(fs::exists(dump.parent_path() / "banco-base.zip"));
    const auto pedidos = remoto.pedidosFeitos();
    EXPECT_EQ(std::count(pedidos.begin(), pedidos.end(), "sistema/lib/c.jar"), 0);
    EXPECT_EQ(std::count(pedidos.begin(), pedidos.end(), "banco-base"), 0);
}

TEST_F(DownloadServiceTest, FailuresBeforeAnyDownload) {
    remoto.arquivos = {{"sistema/Nortavo-Plus.zip", "erp"}};
    remoto.pastas["sistema/lib"] = "[]";
    struct Caso {
        std::string nome;
        std::function<void()> preparar;
        std::string mensagem;
    };
    const std::vector<Caso> casos = {
        {"installation folder is a file", [&] { gravar(instalacao, "x"); }, "Falha ao preparar diretorios para download"},
        {"library listing fails", [&] { remoto.pastasComFalha = {"sistema/lib"}; },
         "Falha ao listar bibliotecas remotas"},
        {"lib is a file", [&] { gravar(libs, "x"); }, "Falha ao criar diretorio de libs: " + libs.string()},
        {"ERP archive missing", [&] { remoto.arquivos.clear(); },
         "Falha ao baixar sistema/Nortavo-Plus.zip: Erro HTTP ao baixar arquivo: 404 - nao encontrado"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        fs::remove_all(instalacao);
        remoto.pastasComFalha.clear();
        remoto.arquivos = {{"sistema/Nortavo-Plus.zip", "erp"}};
        c.preparar();
        EXPECT_EQ(excecaoDe([&] { servico().baixarTudo(nullptr); }), c.mensagem);
        EXPECT_FALSE(fs::exists(dump.parent_path() / "banco-base.zip"));
    }
}

namespace {
struct Contador : ZipUtil::Progress {
    void add(int64_t bytes, const QString&) override { total += bytes; }
    int64_t total = 0;
};
}  // namespace

TEST_F(DownloadServiceTest, ExtractsBothArchives) {
    const fs::path erp = instalacao / "Nortavo-Plus.zip";
    const fs::path banco = dump.parent_path() / "banco-base.zip";
    Contador progresso;

    // Neither archive: nothing happens.
    fs::create_directories(instalacao);
    servico().extrairArtefatos(progresso);
    EXPECT_FALSE(fs::exists(dump));

    zipar(erp, {{"Nortavo.exe", "MZ-erp"}, {"config/app.cfg", "cfg"}});
    zipar(banco, {{"01-schema.sql", "CREATE TABLE mdfe (id INT);"}, {"02-dados.sql", "INSERT"}});
    gravar(dump / "00-antigo.sql", "antigo");
    CapturaLog log(LOGGER);
    servico().extrairArtefatos(progresso);
    EXPECT_EQ(ler(instalacao / "Nortavo.exe"), "MZ-erp");
    EXPECT_EQ(ler(instalacao / "config" / "app.cfg"), "cfg");
    EXPECT_FALSE(fs::exists(erp));
    EXPECT_EQ(ler(dump / "01-schema.sql"), "CREATE TABLE mdfe (id INT);");
    EXPECT_EQ(ler(dump / "00-antigo.sql"), "antigo");
    EXPECT_TRUE(fs::exists(banco));
    EXPECT_EQ(progresso.total, 6 + 3 + 27 + 6);
    EXPECT_THAT(log.linhas(), ElementsAre("info [DownloadService] Extraindo ERP: " + erp.string(),
                                          "info [DownloadService] Extraindo banco base: " + banco.string()));

    // A broken ERP archive stays, and the base-database archive is not reached.
    gravar(erp, "isto nao e um zip");
    fs::remove_all(dump);
    const std::string msg = excecaoDe([&] { servico().extrairArtefatos(progresso); });
    EXPECT_THAT(msg, StartsWith("Falha ao extrair artefatos: "));
    EXPECT_GT(msg.size(), std::string("Falha ao extrair artefatos: ").size());
    EXPECT_TRUE(fs::exists(erp));
    EXPECT_FALSE(fs::exists(dump));
}

TEST_F(DownloadServiceTest, RemovesTheTemporaryFolder) {
    const fs::path temp = dump.parent_path();
    const fs::path fora = fs::path(tmp.path().toStdString()) / "fora";
    gravar(fora / "guardado.txt", "fica");
    gravar(dump / "01.sql", "x");
    gravar(dump / "sub" / "02.sql", "y");
    gravar(temp / "banco-base.zip", "z");
    // MinGW's library makes no symbolic links on Windows: the rest runs without one.
    std::error_code semLink;
    fs::create_directory_symlink(fora, dump / "link-para-fora", semLink);

    {
        CapturaLog log(LOGGER);
        DownloadService::limparTemp(instalacao);
        EXPECT_FALSE(fs::exists(temp));
        EXPECT_EQ(ler(fora / "guardado.txt"), "fica");
        EXPECT_THAT(log.linhas(), ElementsAre("info [DownloadService] Pasta temporaria removida: " + temp.string()));
    }
    {
        CapturaLog log(LOGGER);
        DownloadService::limparTemp(instalacao);
        DownloadService::limparTemp(std::nullopt);
        EXPECT_TRUE(log.linhas().empty());
    }
    if (semLink) GTEST_SKIP() << "the link case: a symbolic link could not be made here (" << semLink.message() << ")";
}
