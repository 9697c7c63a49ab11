#include <gtest/gtest.h>

#include <optional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "mysql/MySqlLocator.h"
#include "mysql/Textos.h"

namespace {

// Sets PATH for one test and puts the original back.
class PathDoTeste {
public:
    explicit PathDoTeste(const std::optional<QString>& valor) : antes_(qgetenv("PATH")), tinha_(qEnvironmentVariableIsSet("PATH")) {
        if (valor) qputenv("PATH", valor->toLocal8Bit());
        else qunsetenv("PATH");
    }
    ~PathDoTeste() {
        if (tinha_) qputenv("PATH", antes_);
        else qunsetenv("PATH");
    }

private:
    QByteArray antes_;
    bool tinha_;
};

class MySqlLocatorTest : public testing::Test {
protected:
    // Folders a..e; b, c and e hold the client, d holds a folder named like it.
    void SetUp() override {
        for (const char* p : {"a", "b", "c", "d", "e"}) ASSERT_TRUE(QDir(raiz_.path()).mkpath(p));
        for (const char* p : {"b", "c", "e"}) {
            QFile f(pasta(p) + "/mysql");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(pasta("d")).mkdir("mysql"));
    }

    QString pasta(const char* nome) const { return raiz_.path() + "/" + nome; }
    std::filesystem::path cliente(const char* nome) const { return textos::paraCaminho(pasta(nome) + "/mysql"); }

    QTemporaryDir raiz_;
};

TEST_F(MySqlLocatorTest, OrdemDaBuscaNoPath) {
    struct Caso {
        const char* nome;
        std::optional<QString> path;
        std::optional<const char*> achado;  // folder of the expected match, or none
    };
    const Caso casos[] = {
        {"primeiroNoPathGanha", pasta("a") + ":" + pasta("c") + ":" + pasta("b"), "c"},
        {"pastaComONomeNaoServe", pasta("d") + ":" + pasta("e"), "e"},
        {"pedacoComEspacosApara", "  " + pasta("a") + ": \t" + pasta("b") + "  ", "b"},
        {"aspasNaoSaoRemovidas", "\"" + pasta("b") + "\"", std::nullopt},
        {"semCliente", pasta("a") + ":" + pasta("d") + ":", std::nullopt},
        {"pathVazio", QString(""), std::nullopt},
        {"pathEmBranco", QString("  "), std::nullopt},
        {"semPath", std::nullopt, std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        PathDoTeste path(c.path);
        const auto achado = MySqlLocator().localizarViaPath();
        if (c.achado) EXPECT_EQ(achado, cliente(*c.achado));
        else EXPECT_EQ(achado, std::nullopt);
    }
}

TEST_F(MySqlLocatorTest, PathAntesDosExtrasEDosFixos) {
    const MySqlLocator locator({pasta("a"), pasta("e")}, {pasta("d"), pasta("c"), pasta("b")});
    {
        PathDoTeste path(pasta("b"));
        EXPECT_EQ(locator.localizar(), cliente("b"));
    }
    {
        PathDoTeste path(std::nullopt);
        EXPECT_EQ(locator.localizar(), cliente("e"));  // the extras come before the fixed list
    }
    {
        PathDoTeste path(pasta("a"));
        EXPECT_EQ(MySqlLocator({}, {pasta("d"), pasta("c"), pasta("b")}).localizar(), cliente("c"));
        EXPECT_EQ(MySqlLocator({}, {pasta("a"), pasta("d")}).localizar(), std::nullopt);
    }
}

TEST_F(MySqlLocatorTest, SemCacheEntreChamadas) {
    PathDoTeste path(pasta("a"));
    const MySqlLocator locator({}, {});
    EXPECT_EQ(locator.localizar(), std::nullopt);
    QFile f(pasta("a") + "/mysql");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(locator.localizar(), cliente("a"));
}

TEST_F(MySqlLocatorTest, PedacoRelativoViraCaminhoAbsoluto) {
    const QString antes = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(raiz_.path()));
    PathDoTeste path(QString("a:b"));
    const auto achado = MySqlLocator().localizarViaPath();
    QDir::setCurrent(antes);
    ASSERT_TRUE(achado);
    EXPECT_TRUE(achado->is_absolute());
    EXPECT_EQ(QFileInfo(textos::deCaminho(*achado)).canonicalFilePath(),
              QFileInfo(pasta("b") + "/mysql").canonicalFilePath());
}

// An empty piece names the root folder; one at the end of PATH is dropped.
TEST_F(MySqlLocatorTest, PedacoVazioApontaParaARaiz) {
    QFile naRaiz("/mysql");
    if (naRaiz.exists()) GTEST_SKIP() << "/mysql ja existe";
    if (!naRaiz.open(QIODevice::WriteOnly)) GTEST_SKIP() << "sem permissao para criar /mysql";
    naRaiz.close();
    const auto achadoMeio = [&] { PathDoTeste p(pasta("a") + "::" + pasta("b")); return MySqlLocator().localizarViaPath(); }();
    const auto achadoInicio = [&] { PathDoTeste p(":" + pasta("b")); return MySqlLocator().localizarViaPath(); }();
    const auto achadoFim = [&] { PathDoTeste p(pasta("a") + "::"); return MySqlLocator().localizarViaPath(); }();
    naRaiz.remove();
    EXPECT_EQ(achadoMeio, std::filesystem::path("/mysql"));
    EXPECT_EQ(achadoInicio, std::filesystem::path("/mysql"));
    EXPECT_EQ(achadoFim, std::nullopt);
}

}  // namespace
