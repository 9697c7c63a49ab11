#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "base/ArquivosSensiveis.h"

namespace fs = std::filesystem;
using namespace nortavo;

namespace {

// Each case starts as a new process does and leaves none of its registrations
// or its shut-down to the cases after it, whatever their order.
class ArquivosSensiveis : public ::testing::Test {
protected:
    void SetUp() override { arquivosSensiveis::reiniciar(); }
    void TearDown() override { arquivosSensiveis::reiniciar(); }
};

}  // namespace

TEST_F(ArquivosSensiveis, ExitDeletesOnlyWhatIsStillRegistered) {
    QTemporaryDir dir;
    const fs::path base = dir.path().toStdString();
    const fs::path emUso = base / "opcoes-em-uso.cnf", liberado = base / "opcoes-liberado.cnf";
    for (const auto& p : {emUso, liberado}) std::ofstream(p) << "[client]\npassword=\"x\"\n";

    arquivosSensiveis::registrar(emUso);
    arquivosSensiveis::registrar(liberado);
    arquivosSensiveis::esquecer(liberado);
    EXPECT_TRUE(arquivosSensiveis::algumEmUso());
    arquivosSensiveis::apagarTodos();
    EXPECT_FALSE(arquivosSensiveis::algumEmUso());

    EXPECT_FALSE(fs::exists(emUso));
    EXPECT_TRUE(fs::exists(liberado));
    arquivosSensiveis::apagarTodos();  // nothing left registered: harmless
    EXPECT_TRUE(fs::exists(liberado));
}

// Once the exit's clean-up has run, a file made later can't outlive the
// process either: registering it deletes it.
TEST_F(ArquivosSensiveis, AfterTheCleanUpANewFileIsDeletedAtOnce) {
    QTemporaryDir dir;
    const fs::path tardio = fs::path(dir.path().toStdString()) / "opcoes-tardio.cnf";
    arquivosSensiveis::apagarTodos();
    std::ofstream(tardio) << "[client]\npassword=\"x\"\n";
    EXPECT_FALSE(arquivosSensiveis::registrar(tardio));
    EXPECT_FALSE(fs::exists(tardio));
}
