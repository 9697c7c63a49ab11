#include <QDir>
#include <gtest/gtest.h>

#include "base/PropriedadesInicio.h"
#include "core/InstaladorConfig.h"

namespace fs = std::filesystem;
using nortavo::propriedades::definir;

namespace {
const QString PROP = QStringLiteral("nortavo.instalador.basePath");

struct Caso {
    std::optional<QString> valor;
    fs::path esperado;
};

class BasePath : public ::testing::Test {
protected:
    void TearDown() override { definir(PROP, std::nullopt); }
};
}  // namespace

TEST_F(BasePath, PropertyCases) {
    const fs::path cwd = fs::current_path();
    const fs::path padrao = fs::path(QDir::homePath().toStdString()) / "Nortavo";
    const fs::path raiz = cwd.root_path();
    const auto sobRaiz = [&](const char* resto) {
        return QString::fromStdU16String(raiz.generic_u16string()) + QString::fromUtf8(resto);
    };
    const std::vector<Caso> casos = {
        {std::nullopt, padrao},
        {QString(), padrao},
        {QStringLiteral("   "), padrao},
        {QStringLiteral("/srv/Apps/ERP/../ERP2"), "/srv/Apps/ERP2"},
        {QStringLiteral("erp"), cwd / "erp"},
        {QStringLiteral(" erp"), cwd / " erp"},  // a leading space stays part of the path
        // No trailing separator after normalisation; a root folder keeps its one.
        {sobRaiz("srv/./erp/"), raiz / "srv" / "erp"},
        {sobRaiz("srv/erp//"), raiz / "srv" / "erp"},
        {sobRaiz("srv/erp/."), raiz / "srv" / "erp"},
        {sobRaiz("srv/erp/sub/.."), raiz / "srv" / "erp"},
        {QStringLiteral("erp/"), cwd / "erp"},
        {sobRaiz(""), raiz},
        {sobRaiz("srv/.."), raiz},
    };
    for (const auto& c : casos) {
        definir(PROP, c.valor);
        const fs::path obtido = InstaladorConfig::basePath();
        // Compared as text too: path equality does not always see a trailing separator.
        EXPECT_EQ(obtido.native(), c.esperado.native()) << (c.valor ? c.valor->toStdString() : "<unset>");
        EXPECT_EQ(obtido, c.esperado) << (c.valor ? c.valor->toStdString() : "<unset>");
    }
}

TEST_F(BasePath, CommandLineProperty) {
    nortavo::propriedades::carregar({"prog", "-Dnortavo.instalador.basePath=/opt/nortavo", "-Doutra=x"});
    EXPECT_EQ(InstaladorConfig::basePath(), fs::path("/opt/nortavo"));
    EXPECT_EQ(nortavo::propriedades::valor("outra"), QString("x"));
    definir("outra", std::nullopt);
}

TEST(InstaladorConfigPaths, DerivedFolders) {
    const fs::path pasta = "/srv/Nortavo";
    EXPECT_EQ(InstaladorConfig::libsDir(pasta), fs::path("/srv/Nortavo/lib"));
    EXPECT_EQ(InstaladorConfig::tmpDumpDir(pasta), fs::path("/srv/Nortavo/.instalador-tmp/dump"));
    EXPECT_EQ(InstaladorConfig::tmpDumpDir(pasta).parent_path(), fs::path("/srv/Nortavo/.instalador-tmp"));
}
