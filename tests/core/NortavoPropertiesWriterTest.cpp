/*
 * Checks what gravar leaves in nortavo.properties, what it logs and how it fails. Each test works
 * in a temporary folder, may put an older file there first, calls gravar, then reads the result
 * either as raw text, for order and escapes, or as a table through ErpProp, for values. A fixed
 * clock makes the heading line predictable. The enciphered password differs on each run, so it is
 * checked by deciphering it with the key the writer was given.
 */
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "base/Plataforma.h"

#include "CapturaLog.h"
#include "DecifraAes.h"
#include "Direitos.h"
#include "ImpressaoQt.h"
#include "PastaImutavel.h"
#include "config/NortavoPropertiesWriter.h"

namespace fs = std::filesystem;
using Opt = std::optional<QString>;
using Tabela = ErpProp::Tabela;

namespace {

// 24 bytes long, one of the lengths AES accepts (16, 24 or 32).
const QString CHAVE = QStringLiteral("ChaveDoTesteDoGravador24");
const QString PADRAO = QStringLiteral("padrao88");
// The moment that fixo() returns, as the file's first line shows it; change both together.
const std::string CABECALHO = "#16/12/2026 20:44:53\n";

nortavo::BuildSettings settings(const QString& chave = CHAVE) {
    nortavo::BuildSettings s = nortavo::BuildSettings::doBuild();
    s.cipherKey = chave;
    s.defaultMysqlPassword = PADRAO;
    return s;
}
ErpProp::Relogio fixo() {
    const QDateTime dt(QDate(2026, 12, 16), QTime(20, 44, 53), QTimeZone("America/Sao_Paulo"));
    return [dt] { return dt; };
}

// The fixture doesn't create dir(), so a test that writes no file first also covers the making of
// the folder.
class Gravador : public ::testing::Test {
protected:
    fs::path dir() const { return fs::path(tmp_.path().toStdString()) / "Nortavo"; }
    fs::path arquivo() const { return dir() / "nortavo.properties"; }
    NortavoPropertiesWriter writer(const QString& chave = CHAVE) const {
        return NortavoPropertiesWriter(dir(), settings(chave), fixo());
    }
    // A failed ASSERT leaves only this method, and the test goes on. The file is closed on return,
    // before the writer opens it.
    void gravarArquivo(const std::string& bytes) const {
        fs::create_directories(dir());
        QFile f(arquivo());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    std::string lerArquivo() const {
        QFile f(arquivo());
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<ausente>";
    }
    Tabela lido() const { return ErpProp(dir(), fixo()).props(); }
    // Fits only what was written with CHAVE; the last test uses the build's own key and deciphers
    // for itself.
    std::optional<QByteArray> senhaDecifrada() const {
        return decifraAes(CHAVE.toUtf8(), lido().value("host.password").toLatin1());
    }

    QTemporaryDir tmp_;
    CapturaLog logWriter_{"nortavo.instalador.config.NortavoPropertiesWriter"};
    CapturaLog logProp_{"nortavo.instalador.util.ErpProp"};
};

}  // namespace

TEST_F(Gravador, FreshFolderWithEncipheredPassword) {
    testing::internal::CaptureStdout();
    // The order is host, port, user, password, database. All five have the same type, so the
    // compiler won't notice a swap; the file has its own order, with the database before the user.
    writer().gravar(QString("db.local"), QString("3307"), QString("erp"), QString("s3cret!"), QString("base"));
    const std::string console = testing::internal::GetCapturedStdout();

    const std::string texto = lerArquivo();
    // 43 Base64 characters and one "=" stand for 32 bytes: room for a 16-byte IV and one AES
    // block, which is enough for a seven-byte password. The "=" is escaped with a backslash in the
    // file.
    const QRegularExpression layout(QString::fromStdString(CABECALHO) +
                                    "host\\.name=db\\.local\nhost\\.port=3307\nhost\\.database=base\n"
                                    "host\\.user=erp\nhost\\.password=[A-Za-z0-9+/]{43}\\\\=\nnortavo\\.updated=true\n$");
    EXPECT_TRUE(layout.match(QString::fromStdString(texto)).hasMatch()) << texto;
    EXPECT_EQ(senhaDecifrada(), QByteArray("s3cret!"));

    const std::string caminho = nortavo::plataforma::textoCaminho(fs::absolute(dir()) / "nortavo.properties").toStdString();
    const auto linhas = logWriter_.linhas();
    EXPECT_EQ(linhas, (std::vector<std::string>{
                          "info [NortavoPropertiesWriter] Senha cifrada e gravada em host.password.",
                          "info [NortavoPropertiesWriter] nortavo.properties gravado em: " + caminho,
                      }));
    // The plain password must not turn up in either log or on the console.
    for (const std::string& saida : {logWriter_.texto(), logProp_.texto(), console})
        EXPECT_EQ(saida.find("s3cret!"), std::string::npos) << saida;
}

// Only an absent argument gets the default; one that is blank after trimming is stored empty.
// Trimming takes characters up to U+0020, control characters included, but not the no-break space
// U+00A0. In the last case the line break has to stay inside host.name: the whole table is
// compared, so a host.password entry made from it would fail.
TEST_F(Gravador, ArgumentsTrimmedUpToSpaceAndDefaultsOnlyWhenAbsent) {
    struct Caso {
        Opt host, port, user, database;
        QString nome, porta, usuario, banco;
    };
    const QString nbsp = QString(QChar(0xA0)) + "x" + QChar(0xA0);
    const std::vector<Caso> casos = {
        {{}, {}, {}, {}, "127.0.0.1", "3306", "root", "sistema"},
        {" h ", "\t3306\n", QString("\x01u\x1f"), " db ", "h", "3306", "u", "db"},
        {"   ", "", " ", "", "", "", "", ""},
        {"a b", nbsp, "root", "s\u00e9", "a b", nbsp, "root", "s\u00e9"},
        {"evil\nhost.password=x", {}, {}, {}, "evil\nhost.password=x", "3306", "root", "sistema"},
    };
    for (const auto& c : casos) {
        // Starts each case without a file, so no value of the case before can pass for a default.
        fs::remove_all(dir());
        writer().gravar(c.host, c.port, c.user, std::nullopt, c.database);
        EXPECT_EQ(lido(), (Tabela{{"host.name", c.nome},
                                  {"host.port", c.porta},
                                  {"host.user", c.usuario},
                                  {"host.database", c.banco},
                                  {"nortavo.updated", "true"}}))
            << lerArquivo();
    }
}

// An absent or empty password and the exact default leave the stored one alone; anything else is
// enciphered. Unlike the other arguments it isn't trimmed: three spaces count as a password, and "
// x  " must come back with its spaces. Case matters too, so the default in capitals is enciphered.
TEST_F(Gravador, PasswordRule) {
    struct Caso {
        Opt senha;
        bool cifra;
    };
    const std::vector<Caso> casos = {
        {std::nullopt, false}, {QString(""), false},   {PADRAO, false},
        {QString("PADRAO88"), true}, {QString("  x  "), true}, {QString("   "), true},
    };
    const NortavoPropertiesWriter w = writer();
    for (const auto& c : casos) {
        const std::string nome = c.senha ? "[" + c.senha->toStdString() + "]" : "<absent>";
        EXPECT_EQ(w.deveCifrarSenha(c.senha.value_or("")), c.cifra) << nome;
        // An older password tells "kept" from "written". The file holds it with escapes, and it
        // reads back as "ANTIGO==".
        gravarArquivo("host.password=ANTIGO\\=\\=\n");
        // A capture for this case alone, since the counts below are per case and the fixture's
        // capture lasts for the whole test.
        CapturaLog log("nortavo.instalador.config.NortavoPropertiesWriter");
        writer().gravar(std::nullopt, std::nullopt, std::nullopt, c.senha, std::nullopt);
        if (c.cifra) {
            EXPECT_EQ(senhaDecifrada(), c.senha->toUtf8()) << nome;
        } else {
            EXPECT_EQ(lido().value("host.password"), QString("ANTIGO==")) << nome;
        }
        EXPECT_EQ(log.comeco("info [NortavoPropertiesWriter] Senha padrao ou vazia").size(), c.cifra ? 0u : 1u);
        EXPECT_EQ(log.comeco("info [NortavoPropertiesWriter] Senha cifrada e gravada em host.password.").size(),
                  c.cifra ? 1u : 0u);
        EXPECT_EQ(log.texto().find(PADRAO.toStdString()), std::string::npos) << log.texto();
        EXPECT_EQ(log.texto().find("PADRAO88"), std::string::npos) << log.texto();
    }
}

// The keys the writer sets come first in a fixed order, then nortavo.dev, then a blank line and
// the remaining keys by name, whatever their order was before. The default password is passed so
// that OLD stays.
TEST_F(Gravador, KeysTheWriterNeverSetsKeepTheirPlaces) {
    gravarArquivo("nortavo.usuario=joao\nzz.outra=1\nnortavo.empresa=ACME\nnortavo.dev=true\nhost.password=OLD\n");
    writer().gravar(QString("srv"), std::nullopt, std::nullopt, PADRAO, std::nullopt);
    EXPECT_EQ(lerArquivo(), CABECALHO +
                                "host.name=srv\nhost.port=3306\nhost.database=sistema\nhost.user=root\n"
                                "host.password=OLD\nnortavo.updated=true\nnortavo.dev=true\n"
                                "\n"
                                "nortavo.empresa=ACME\nnortavo.usuario=joao\nzz.outra=1\n");
}

TEST_F(Gravador, CipherFailureStopsBeforeTheFinalSave) {
    gravarArquivo("host.password=ANTIGO\nnortavo.empresa=ACME\nnortavo.usuario=joao\n");
    testing::internal::CaptureStderr();
    try {
        // The key has 5 bytes, which AES doesn't accept. By then the other values and
        // nortavo.updated are already in the file, since they are saved before the password is
        // enciphered.
        writer("curta").gravar(std::nullopt, std::nullopt, std::nullopt, QString("s3cret!"), std::nullopt);
        ADD_FAILURE() << "no failure raised";
    } catch (const nortavo::Falha& e) {
        EXPECT_STREQ(e.what(), "Falha ao cifrar senha: Tamanho de chave AES invalido: 5 bytes");
    }
    const std::string erro = testing::internal::GetCapturedStderr();
    EXPECT_EQ(erro.find("s3cret!"), std::string::npos) << erro;
    // The last successful set wrote the default order; host.password is untouched.
    EXPECT_EQ(lerArquivo(), CABECALHO +
                                "host.name=127.0.0.1\nhost.port=3306\nhost.database=sistema\nhost.user=root\n"
                                "host.password=ANTIGO\nnortavo.updated=true\nnortavo.usuario=joao\n"
                                "nortavo.empresa=ACME\n");
    EXPECT_TRUE(logWriter_.comeco("info [NortavoPropertiesWriter] nortavo.properties gravado em").empty());
}

TEST_F(Gravador, MalformedFileIsRaisedBeforeAnythingIsWritten) {
    // "Z" is no hexadecimal digit, so the escape can't be read. The valid first line must also
    // stay as it is, although a new host is passed.
    const std::string ruim = "host.name=x\nnortavo.empresa=\\u00Z1\n";
    gravarArquivo(ruim);
    EXPECT_THROW(writer().gravar(QString("h"), {}, {}, QString("s3cret!"), {}), ErpProp::FormatoInvalido);
    EXPECT_EQ(lerArquivo(), ruim);
}

TEST_F(Gravador, FolderThatCannotBeWritten) {
    fs::create_directories(dir());
    PastaImutavel trava(dir());
    // Without the right to lock the folder the writes would succeed, so the test is skipped. The
    // lock has to stay in scope until the checks are done.
    if (!trava.ativa()) PULAR_SEM_DIREITO(trava.falta());
    EXPECT_THROW(writer().gravar({}, {}, {}, QString("s3cret!"), {}), nortavo::IoError);
    EXPECT_EQ(logProp_.comeco("error Falha ao iniciar propriedades em").size(), 1u) << logProp_.texto();
    // Six logged errors show that the first failed save doesn't end gravar, although the call as a
    // whole still throws.
    EXPECT_EQ(logProp_.comeco("error Erro ao salvar propriedades em").size(), 6u) << logProp_.texto();
    EXPECT_TRUE(logWriter_.comeco("info [NortavoPropertiesWriter] nortavo.properties gravado em").empty());
    EXPECT_FALSE(fs::exists(arquivo()));
}

TEST_F(Gravador, TwiceWithTheBuildSettingsGivesTheSameEntries) {
    const nortavo::BuildSettings build = nortavo::BuildSettings::doBuild();
    // No settings or clock are given, so the defaults are used. The tables are compared rather
    // than the text, because the heading isn't fixed here.
    NortavoPropertiesWriter w(dir());
    EXPECT_FALSE(w.deveCifrarSenha(build.defaultMysqlPassword));
    w.gravar(QString("h"), QString("1"), QString("u"), QString("senha"), QString("d"));
    Tabela primeira = lido();
    w.gravar(QString("h"), QString("1"), QString("u"), QString("senha"), QString("d"));
    Tabela segunda = lido();
    ASSERT_NE(primeira.value("host.password"), segunda.value("host.password"));  // a fresh IV each time
    for (const Tabela& t : {primeira, segunda})
        EXPECT_EQ(decifraAes(build.cipherKey.toUtf8(), t.value("host.password").toLatin1()), QByteArray("senha"));
    // The two enciphered texts differ by design; with them removed, everything else must be equal.
    primeira.remove("host.password");
    segunda.remove("host.password");
    EXPECT_EQ(primeira, segunda);
}
