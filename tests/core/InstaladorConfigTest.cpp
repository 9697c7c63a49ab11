/*
 * Checks how InstaladorConfig turns the property nortavo.instalador.basePath into an absolute,
 * normalised folder, and which subfolders it derives from a given one. The tests put the property
 * into a store shared by the whole process, through definir or a -D argument passed to carregar,
 * and then call basePath. Because the store outlives a test, the fixture removes the property
 * afterwards.
 */
#include <QDir>
#include <gtest/gtest.h>

#include "ImpressaoQt.h"
#include "base/Plataforma.h"
#include "base/PropriedadesInicio.h"
#include "core/InstaladorConfig.h"

namespace fs = std::filesystem;
using nortavo::propriedades::definir;

namespace {
const QString PROP = QStringLiteral("nortavo.instalador.basePath");

struct Caso {
    // nullopt means that the property is not set, which differs from a null or blank string,
    // though these lead to the same default.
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
    // The host's default (C:/Nortavo on Windows) and the root of the current drive.
    const bool windows = nortavo::plataforma::isWindows();
    const fs::path padrao = windows ? fs::path("C:/Nortavo") : fs::path(QDir::homePath().toStdString()) / "Nortavo";
    const fs::path raiz = cwd.root_path();
    // Joins the root and the given text as plain characters, so that dots and doubled slashes
    // reach basePath unresolved; fs::path operators are kept for the expected side.
    const auto sobRaiz = [&](const char* resto) {
        return QString::fromStdU16String(raiz.generic_u16string()) + QString::fromUtf8(resto);
    };
    const std::vector<Caso> casos = {
        {std::nullopt, padrao},
        {QString(), padrao},
        {QStringLiteral("   "), padrao},
        {sobRaiz("srv/Apps/ERP/../ERP2"), raiz / "srv" / "Apps" / "ERP2"},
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
        // In the platform's separators, as the result has them.
        const fs::path esperado = c.esperado.lexically_normal();
        const fs::path obtido = InstaladorConfig::basePath();
        // Compared as text too: path equality does not always see a trailing separator.
        EXPECT_EQ(obtido.native(), esperado.native()) << (c.valor ? c.valor->toStdString() : "<unset>");
        EXPECT_EQ(obtido, esperado) << (c.valor ? c.valor->toStdString() : "<unset>");
    }
}

TEST_F(BasePath, CommandLineProperty) {
    const std::string raiz = nortavo::plataforma::isWindows() ? "C:/" : "/";
    // The first entry takes the place of the program name; the property arguments follow it.
    nortavo::propriedades::carregar({"prog", QString::fromStdString("-Dnortavo.instalador.basePath=" + raiz + "opt/nortavo"), "-Doutra=x"});
    EXPECT_EQ(InstaladorConfig::basePath(), fs::path(raiz + "opt/nortavo").lexically_normal());
    EXPECT_EQ(nortavo::propriedades::valor("outra"), QString("x"));
    // TearDown removes PROP alone, so this second property has to be removed here.
    definir("outra", std::nullopt);
}

TEST(InstaladorConfigPaths, DerivedFolders) {
    const fs::path pasta = "/srv/Nortavo";
    EXPECT_EQ(InstaladorConfig::libsDir(pasta), fs::path("/srv/Nortavo/lib"));
    EXPECT_EQ(InstaladorConfig::tmpDumpDir(pasta), fs::path("/srv/Nortavo/.instalador-tmp/dump"));
    // With a trailing separator on the dump folder, parent_path would return the dump folder
    // itself, so this also rules one out.
    EXPECT_EQ(InstaladorConfig::tmpDumpDir(pasta).parent_path(), fs::path("/srv/Nortavo/.instalador-tmp"));
}
