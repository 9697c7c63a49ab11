#include <QDir>
#include <gtest/gtest.h>

#include "base/Plataforma.h"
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
    // The host's default (C:/Nortavo on Windows) and an absolute root of its form.
    const bool windows = nortavo::plataforma::isWindows();
    const fs::path padrao = windows ? fs::path("C:/Nortavo") : fs::path(QDir::homePath().toStdString()) / "Nortavo";
    const QString raiz = windows ? QStringLiteral("C:/") : QStringLiteral("/");
    const std::vector<Caso> casos = {
        {std::nullopt, padrao},
        {QString(), padrao},
        {QStringLiteral("   "), padrao},
        {raiz + "srv/Apps/ERP/../ERP2", (raiz + "srv/Apps/ERP2").toStdString()},
        {raiz + "srv/./erp/", (raiz + "srv/erp/").toStdString()},
        {QStringLiteral("erp"), cwd / "erp"},
        {QStringLiteral(" erp"), cwd / " erp"},  // a leading space stays part of the path
    };
    for (const auto& c : casos) {
        definir(PROP, c.valor);
        // In the platform's separators, as the result has them.
        EXPECT_EQ(InstaladorConfig::basePath(), c.esperado.lexically_normal())
            << (c.valor ? c.valor->toStdString() : "<unset>");
    }
}

TEST_F(BasePath, CommandLineProperty) {
    const std::string raiz = nortavo::plataforma::isWindows() ? "C:/" : "/";
    nortavo::propriedades::carregar({"prog", QString::fromStdString("-Dnortavo.instalador.basePath=" + raiz + "opt/nortavo"), "-Doutra=x"});
    EXPECT_EQ(InstaladorConfig::basePath(), fs::path(raiz + "opt/nortavo").lexically_normal());
    EXPECT_EQ(nortavo::propriedades::valor("outra"), QString("x"));
    definir("outra", std::nullopt);
}

TEST(InstaladorConfigPaths, DerivedFolders) {
    const fs::path pasta = "/srv/Nortavo";
    EXPECT_EQ(InstaladorConfig::libsDir(pasta), fs::path("/srv/Nortavo/lib"));
    EXPECT_EQ(InstaladorConfig::tmpDumpDir(pasta), fs::path("/srv/Nortavo/.instalador-tmp/dump"));
    EXPECT_EQ(InstaladorConfig::tmpDumpDir(pasta).parent_path(), fs::path("/srv/Nortavo/.instalador-tmp"));
}
