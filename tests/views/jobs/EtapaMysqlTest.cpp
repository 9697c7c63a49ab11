#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

#include "CapturaLog.h"
#include "DialogosTeste.h"
#include "JanelaEtapas.h"
#include "MariaDbTeste.h"
#include "mysql/MySqlDetector.h"
#include "mysql/ProcessRunner.h"
#include "views/jobs/JobMysqlInstalador.h"

namespace fs = std::filesystem;

namespace {

const std::string LOGGER = "nortavo.instalador.views.FrmInstalador";
const QColor ERRO(0xF8, 0x71, 0x71), SUCESSO(0x4A, 0xDE, 0x80);

nortavo::BuildSettings settings(const QString& senhaPadrao) {
    nortavo::BuildSettings s = nortavo::BuildSettings::doBuild();
    s.defaultMysqlPassword = senhaPadrao;
    return s;
}

// --- connection check ------------------------------------------------------

TEST(EtapaMysql, FormularioAparadoSenhaEResultadoNoCardENoRodape) {
    const auto& s = MariaDbTeste::servidor();
    Ambiente amb;
    amb.standins(s.porta);
    struct Caso {
        const char* nome;
        QString host, porta, usuario, banco;
        std::optional<QString> senhaCustom;  // the box ticked with this text
        QString senhaPadrao;
        QString senhaUsada;
        QString status;  // empty: "MySQL 8 conectado"
    };
    const QString sp = QStringLiteral(" \t");
    const QString acessoNegado = QStringLiteral("Falha: Acesso negado: usuario ou senha incorretos.");
    // The first row surrounds each field with blanks and sets a wrong default password, so it
    // passes only if the fields are trimmed and the typed password wins. In the second row three
    // typed blanks count as no password, and the default is used.
    const Caso casos[] = {
        {"aparadoComSenhaDigitada", sp + s.host + sp, sp + s.porta + " ", "\t" + s.usuario + "  ", " banco\t",
         "  " + s.senha + "\t", "padraoErrada", s.senha, {}},
        {"senhaDigitadaEmBrancoUsaAPadrao", s.host, s.porta, s.usuario, "sistema", QStringLiteral("   "), s.senha,
         s.senha, {}},
        {"semACaixaUsaAPadrao", s.host, s.porta, s.usuario, "sistema", std::nullopt, s.senha, s.senha, {}},
        {"senhaErrada", s.host, s.porta, s.usuario, "sistema", QStringLiteral("errada"), s.senha, "errada",
         acessoNegado},
        {"semACaixaPadraoErrada", s.host, s.porta, s.usuario, "sistema", std::nullopt, "padraoErrada",
         "padraoErrada", acessoNegado},
        {"portaSemServidor", s.host, "1", s.usuario, "sistema", std::nullopt, s.senha, s.senha,
         "Falha: Nao foi possivel conectar ao MySQL. Verifique se o servico esta rodando e a porta esta correta."},
    };
    QTemporaryDir pasta;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        DialogosTeste dialogos;
        JanelaEtapas j(dialogos, settings(c.senhaPadrao), pasta.path().toStdString());
        j.irParaEtapa(2);
        j.preencher(c.host, c.porta, c.usuario, c.banco, c.senhaCustom);
        // A password left in the field counts only while the box is ticked.
        if (!c.senhaCustom) j.campoSenha()->setText(s.senha + "x");
        verificarConexao(j);

        const bool sucesso = c.status.isEmpty();
        EXPECT_EQ(j.statusMysql()->text(), sucesso ? QStringLiteral("MySQL 8 conectado") : c.status);
        EXPECT_EQ(j.corStatusMysql(), sucesso ? SUCESSO : ERRO);
        EXPECT_EQ(j.validado(), sucesso);
        EXPECT_EQ(j.primario()->text(), QStringLiteral("Instalar"));
        EXPECT_EQ(j.primario()->isEnabled(), sucesso);
        const DadosConexao d = j.dados();
        // The connection data is stored for failing rows too, trimmed and with the password that
        // was actually tried.
        EXPECT_EQ(d.host, c.host.trimmed());
        EXPECT_EQ(d.porta, c.porta.trimmed());
        EXPECT_EQ(d.usuario, c.usuario.trimmed());
        EXPECT_EQ(d.database, c.banco.trimmed());
        EXPECT_EQ(d.senha, c.senhaUsada);
    }
}

// A later check that can't pass closes the step again, whatever made it fail.
TEST(EtapaMysql, ChecagemSeguinteQueFalhaFechaAEtapa) {
    const auto& s = MariaDbTeste::servidor();
    Ambiente amb;
    QTemporaryDir pasta;
    DialogosTeste dialogos;
    JanelaEtapas j(dialogos, settings(s.senha), pasta.path().toStdString());
    j.irParaEtapa(2);
    j.preencher(s, "sistema");
    amb.standins(s.porta);
    verificarConexao(j);
    ASSERT_TRUE(j.validado());

    // The service no longer answers: no login is tried.
    CapturaLog detector("nortavo.instalador.mysql.MySqlDetector");
    amb.standins("1");
    verificarConexao(j);
    EXPECT_EQ(j.statusMysql()->text(),
              QStringLiteral("MySQL 8 nao detectado. Instale e inicie o servico MySQL80 e tente novamente."));
    EXPECT_EQ(j.corStatusMysql(), ERRO);
    EXPECT_FALSE(j.validado());
    EXPECT_FALSE(j.primario()->isEnabled());
    // This capture began after the first successful check, so a validation entry could only come
    // from the second one, which must stop before the login.
    EXPECT_TRUE(detector.comeco("info [MySqlDetector] Validando conexao").empty());
    // Called directly because the disabled button would ignore a click: the method itself has to
    // refuse the step.
    j.avancarEtapa();
    EXPECT_EQ(j.cardVisivel(), QStringLiteral("MYSQL"));

    amb.standins(s.porta);
    verificarConexao(j);
    // The step must be open again first, otherwise the wrong password below would close nothing.
    EXPECT_TRUE(j.validado());
    j.preencher(s.host, s.porta, s.usuario, "sistema", QStringLiteral("errada"));
    verificarConexao(j);
    EXPECT_EQ(j.statusMysql()->text(), QStringLiteral("Falha: Acesso negado: usuario ou senha incorretos."));
    EXPECT_FALSE(j.primario()->isEnabled());
}

TEST(EtapaMysql, DefeitoNoTopoDoJobViraFalhaNoCard) {
    const struct {
        // The text of the thrown exception; an empty one is shown as null, on the label and in the
        // log.
        std::string lancada;
        QString mostrada;
    } casos[] = {{"defeito de teste", "defeito de teste"}, {"", "null"}};
    QTemporaryDir pasta;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.lancada);
        CapturaLog log(LOGGER);
        DialogosTeste dialogos;
        JanelaEtapas j(dialogos, settings("x"), pasta.path().toStdString());
        // This runner reports the service as running and throws std::logic_error on a client run
        // that is not a USE probe, so detection passes and the job meets an exception it has to
        // turn into a status.
        j.usarRunner(std::make_shared<RunnerComDefeito>(c.lancada));
        j.irParaEtapa(2);
        // Starts as passed: the click has to clear the flag, and the fault must not bring it back.
        j.setValidado(true);
        verificarConexao(j);
        EXPECT_EQ(j.statusMysql()->text(), QStringLiteral("Falha: ") + c.mostrada);
        EXPECT_EQ(j.corStatusMysql(), ERRO);
        EXPECT_FALSE(j.validado());
        EXPECT_FALSE(j.primario()->isEnabled());
        EXPECT_EQ(log.comeco("error "),
                  std::vector<std::string>{"error [FrmInstalador] Falha inesperada na verificacao do MySQL: " +
                                           c.mostrada.toStdString()});
    }
}

}  // namespace
