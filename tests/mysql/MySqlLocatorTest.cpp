#include <gtest/gtest.h>

#include <optional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ImpressaoQt.h"
#include "base/Plataforma.h"
#include "mysql/MySqlLocator.h"
#include "mysql/Textos.h"

namespace {

using nortavo::plataforma::nomeClienteMysql;

// The host's PATH separator and client name ("mysql.exe" and ";" on Windows).
const QString SEP = QString(nortavo::plataforma::separadorPath());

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
            QFile f(pasta(p) + "/" + nomeClienteMysql());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(pasta("d")).mkdir(nomeClienteMysql()));
    }

    QString pasta(const char* nome) const { return raiz_.path() + "/" + nome; }
    // As the locator names it: the platform's separators.
    std::filesystem::path cliente(const char* nome) const {
        return textos::paraCaminho(QDir::toNativeSeparators(pasta(nome) + "/" + nomeClienteMysql()));
    }

    QTemporaryDir raiz_;
};

TEST_F(MySqlLocatorTest, OrdemDaBuscaNoPath) {
    struct Caso {
        const char* nome;
        std::optional<QString> path;
        std::optional<const char*> achado;  // folder of the expected match, or none
    };
    const Caso casos[] = {
        {"primeiroNoPathGanha", pasta("a") + SEP + pasta("c") + SEP + pasta("b"), "c"},
        {"pastaComONomeNaoServe", pasta("d") + SEP + pasta("e"), "e"},
        {"pedacoComEspacosApara", "  " + pasta("a") + SEP + " \t" + pasta("b") + "  ", "b"},
        {"aspasNaoSaoRemovidas", "\"" + pasta("b") + "\"", std::nullopt},
        {"semCliente", pasta("a") + SEP + pasta("d") + SEP, std::nullopt},
        {"separadoresDoSistema", QDir::toNativeSeparators(pasta("a") + SEP + pasta("e")), "e"},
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
    QFile f(pasta("a") + "/" + nomeClienteMysql());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(locator.localizar(), cliente("a"));
}

TEST_F(MySqlLocatorTest, PedacoRelativoViraCaminhoAbsoluto) {
    const QString antes = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(raiz_.path()));
    PathDoTeste path("a" + SEP + "b");
    const auto achado = MySqlLocator().localizarViaPath();
    QDir::setCurrent(antes);
    ASSERT_TRUE(achado);
    EXPECT_TRUE(achado->is_absolute());
    EXPECT_EQ(QFileInfo(textos::deCaminho(*achado)).canonicalFilePath(),
              QFileInfo(pasta("b") + "/" + nomeClienteMysql()).canonicalFilePath());
}

// An empty piece names the root folder (of the current drive on Windows); one
// at the end of PATH is dropped. The locator is given its root: e, with the client.
TEST_F(MySqlLocatorTest, PedacoVazioApontaParaARaiz) {
    struct Caso {
        const char* nome;
        QString path;
        std::optional<const char*> achado;
    };
    const Caso casos[] = {
        {"noMeio", pasta("a") + SEP + SEP + pasta("b"), "e"},
        {"noInicio", SEP + pasta("b"), "e"},
        {"noFimNaoConta", pasta("a") + SEP + SEP, std::nullopt},
    };
    const MySqlLocator locator({}, {}, pasta("e"));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        PathDoTeste path(c.path);
        const auto achado = locator.localizarViaPath();
        if (c.achado) EXPECT_EQ(achado, cliente(*c.achado));
        else EXPECT_EQ(achado, std::nullopt);
    }

    // The root the locator uses by default.
    if (nortavo::plataforma::isWindows()) {
        const QString antes = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(QStringLiteral("C:/windows")));
        const QString raiz = nortavo::plataforma::raizDaUnidadeAtual();
        QDir::setCurrent(antes);
        EXPECT_EQ(raiz, QStringLiteral("C:/"));
    } else {
        EXPECT_EQ(nortavo::plataforma::raizDaUnidadeAtual(), QStringLiteral("/"));
    }
}

// The client in one of the platform's fixed folders, when PATH has none.
TEST_F(MySqlLocatorTest, PastasFixasDaPlataforma) {
    PathDoTeste path(pasta("a"));
    if (nortavo::plataforma::isWindows()) {
        // Wine's C: drive is the test prefix's own: the folder can be made there.
        const QString ultima = QStringLiteral("C:\\Program Files (x86)\\MySQL\\MySQL Server 8.0\\bin");
        const bool criada = !QDir(ultima).exists() && QDir().mkpath(ultima);
        if (!criada) GTEST_SKIP() << "nao foi possivel criar " << ultima.toStdString();
        QFile f(ultima + "\\" + nomeClienteMysql());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        const auto achado = MySqlLocator().localizar();
        QDir(ultima).removeRecursively();
        EXPECT_EQ(achado, std::filesystem::path(L"C:\\Program Files (x86)\\MySQL\\MySQL Server 8.0\\bin\\mysql.exe"));
    } else {
        // Nothing is written to the machine's folders: the default locator finds
        // what one given them finds (PlataformaTest checks the list itself).
        EXPECT_EQ(MySqlLocator().localizar(),
                  MySqlLocator({}, {"/usr/bin", "/usr/local/bin", "/usr/local/mysql/bin"}).localizar());
    }
}

}  // namespace
