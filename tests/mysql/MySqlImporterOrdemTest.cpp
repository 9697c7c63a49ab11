/*
 * Checks the parts of the importer that need no server: which files of a folder are picked for
 * import, how the client's command line is built, and how a long error text is shortened. The
 * first works on a temporary folder and also reads the log; the other two compare returned values
 * only.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CapturaLog.h"
#include "ImpressaoQt.h"
#include "mysql/MySqlImporter.h"
#include "mysql/Textos.h"

namespace {

void escrever(const QString& caminho, const QByteArray& conteudo) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

// The extension is matched without regard to case, so B.SQL counts, while d.sql.bak does not. Case
// is ignored in the order too: by plain character codes B.SQL would come before a.sql.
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
    // A folder that can't be listed gives an empty list and one warning, not an exception, so a
    // caller can't tell it from a folder without SQL files.
    EXPECT_TRUE(MySqlImporter::listarArquivosSql(textos::paraCaminho(d.filePath("nao-existe"))).empty());
    ASSERT_EQ(log.textos(spdlog::level::warn).size(), 1u);
    EXPECT_TRUE(log.textos(spdlog::level::warn)[0].starts_with("[MySqlImporter] Falha ao listar arquivos SQL em " +
                                                               QDir::toNativeSeparators(d.filePath("nao-existe")).toStdString() +
                                                               ": "));
}

TEST(MySqlImporterOrdem, ComandoDeImportacaoTemDezTextos) {
    // Paths as the platform writes them.
    const QString mysql = QDir::toNativeSeparators("/usr/bin/mysql"), opcoes = QDir::toNativeSeparators("/tmp/o.cnf");
    // The database name is joined to --database= rather than passed as a bare argument, so a name
    // beginning with dashes can't be read as an option.
    EXPECT_EQ(MySqlImporter::buildComandoImport("/usr/bin/mysql", "h", "3306", "root", "/tmp/o.cnf", "sistema"),
              (QStringList{mysql, "--defaults-extra-file=" + opcoes, "-h", "h", "-P", "3306", "-u", "root",
                           "--default-character-set=utf8mb4", "--database=sistema"}));
}

TEST(MySqlImporterErro, TextoDoClienteLimitadoGuardaInicioLinhaErroEFim) {
    const qsizetype L = MySqlImporter::TRECHO_ERRO;
    // The count in the mark is in UTF-16 units, as QString counts, so an omitted emoji adds 2.
    const auto marca = [](qsizetype n) { return QStringLiteral("\n[... %1 caracteres omitidos ...]\n").arg(n); };
    const QString a(L, 'a'), b(L, 'b'), c(L, 'c'), meio(50'000, 'm');
    const QString erro1 = "ERROR 1 (1) at line 1: primeiro", erro2 = "ERROR 2 (2) at line 9: ultimo";
    const QString erroLongo = "ERROR 1064 (42000): near '" + QString(3 * L, 'n') + "'";
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    // Its emoji takes the units L - 1 and L of the line.
    const QString erroComEmoji = "ERROR 1064 (42000): " + QString(L - 21, 'n') + emoji + QString(100, 'n');
    struct Caso {
        const char* nome;
        QString entrada;
        QString saida;
    };
    // A long text keeps its beginning, its last error line and its end, each at most L units. In
    // ultimoErroNoMeio erro1 has 31 units, so the first mark counts 31 + 1 + 50000 + 1 - L; the
    // line break after erro2 belongs to the second mark. In erroNoFim the error already lies in
    // the end piece and isn't repeated. In linhaPertoDoCorte the first piece would take 99 b's; it
    // stops after the line break instead, and the end piece drops 100 d's and a line break, so 200
    // + 50000 + 101 units are omitted.
    const Caso casos[] = {
        {"curtoFicaInteiro", a + b + c, a + b + c},
        {"semLinhaDeErro", a + meio + c, a + marca(meio.size()) + c},
        {"erroNoFim", a + meio + "\n\n" + erro2, a + marca(meio.size() + 2 + erro2.size() - L) + (meio + "\n\n" + erro2).right(L)},
        {"ultimoErroNoMeio", erro1 + "\n" + meio + "\n" + erro2 + "\n" + meio + "\n",
         (erro1 + "\n" + meio).left(L) + marca(erro1.size() + 1 + meio.size() + 1 - L) + erro2 +
             marca(1 + meio.size() + 1 - L) + (meio + "\n").right(L)},
        {"linhaDeErroEnorme", a + meio + "\n" + erroLongo + "\n" + meio,
         a + marca(meio.size() + 1) + erroLongo.left(L) + marca(erroLongo.size() - L + 1 + meio.size() - L) +
             meio.right(L)},
        // A character outside the BMP across a cut stays whole, out of the piece.
        {"emojiNoCorteDoInicio", a.left(L - 1) + emoji + meio + c, a.left(L - 1) + marca(2 + meio.size()) + c},
        {"emojiNoCorteDoFim", a + meio + emoji + c.left(L - 1), a + marca(meio.size() + 2) + c.left(L - 1)},
        {"emojiNoCorteDaLinhaDeErro", a + meio + "\n" + erroComEmoji + "\n" + meio,
         a + marca(meio.size() + 1) + erroComEmoji.left(L - 1) +
             marca(erroComEmoji.size() - (L - 1) + 1 + meio.size() - L) + meio.right(L)},
        // A line start near a cut is where the piece ends or begins.
        {"linhaPertoDoCorte", QString(L - 100, 'a') + "\n" + QString(200, 'b') + meio + QString(100, 'd') + "\n" +
                                  QString(L - 101, 'c'),
         QString(L - 100, 'a') + "\n" + marca(200 + meio.size() + 101) + QString(L - 101, 'c')},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString r = MySqlImporter::resumirErroCliente(c.entrada);
        EXPECT_EQ(r.size(), c.saida.size());
        // Compared inside EXPECT_TRUE so that a failure prints 200 units from each end, not two
        // very long strings.
        EXPECT_TRUE(r == c.saida) << r.left(200).toStdString() << " ... " << r.right(200).toStdString();
    }
}

}  // namespace
