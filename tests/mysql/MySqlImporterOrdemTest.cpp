#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CapturaLog.h"
#include "mysql/MySqlImporter.h"
#include "mysql/Textos.h"

namespace {

void escrever(const QString& caminho, const QByteArray& conteudo) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

TEST(MySqlImporterOrdem, ArquivosSqlEmOrdemDeImportacao) {
    QTemporaryDir d;
    for (const char* n : {"B.SQL", "a.sql", "flyway_schema_history.sql", "zzzz.sql", "c.txt", "d.sql.bak"})
        escrever(d.filePath(n), "");
    ASSERT_TRUE(QDir(d.path()).mkpath("sub"));
    escrever(d.filePath("sub/0.sql"), "");  // not looked into
    QStringList nomes;
    for (const auto& p : MySqlImporter::listarArquivosSql(textos::paraCaminho(d.path())))
        nomes << QString::fromStdString(p.filename().string());
    EXPECT_EQ(nomes, (QStringList{"a.sql", "B.SQL", "flyway_schema_history.sql", "zzzz.sql"}));

    CapturaLog log("nortavo.instalador.mysql.MySqlImporter");
    EXPECT_TRUE(MySqlImporter::listarArquivosSql(textos::paraCaminho(d.filePath("nao-existe"))).empty());
    ASSERT_EQ(log.textos(spdlog::level::warn).size(), 1u);
    EXPECT_TRUE(log.textos(spdlog::level::warn)[0].starts_with("[MySqlImporter] Falha ao listar arquivos SQL em " +
                                                               QDir::toNativeSeparators(d.filePath("nao-existe")).toStdString() +
                                                               ": "));
}

TEST(MySqlImporterOrdem, ComandoDeImportacaoTemDezTextos) {
    // Paths as the platform writes them.
    const QString mysql = QDir::toNativeSeparators("/usr/bin/mysql"), opcoes = QDir::toNativeSeparators("/tmp/o.cnf");
    EXPECT_EQ(MySqlImporter::buildComandoImport("/usr/bin/mysql", "h", "3306", "root", "/tmp/o.cnf", "sistema"),
              (QStringList{mysql, "--defaults-extra-file=" + opcoes, "-h", "h", "-P", "3306", "-u", "root",
                           "--default-character-set=utf8mb4", "sistema"}));
}

}  // namespace
