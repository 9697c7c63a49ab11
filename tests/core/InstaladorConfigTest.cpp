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
    const std::vector<Caso> casos = {
        {std::nullopt, padrao},
        {QString(), padrao},
        {QStringLiteral("   "), padrao},
        {QStringLiteral("/srv/Apps/ERP/../ERP2"), "/srv/Apps/ERP2"},
        {QStringLiteral("/srv/./erp/"), "/srv/erp/"},
        {QStringLiteral("erp"), cwd / "erp"},
        {QStringLiteral(" erp"), cwd / " erp"},  // a leading space stays part of the path
    };
    for (const auto& c : casos) {
        definir(PROP, c.valor);
        EXPECT_EQ(InstaladorConfig::basePath(), c.esperado) << (c.valor ? c.valor->toStdString() : "<unset>");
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
