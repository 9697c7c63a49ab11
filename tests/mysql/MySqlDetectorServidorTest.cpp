/*
 * Runs the connection check of MySqlDetector against a real database server and compares its
 * result with the exact message a user would see. One test covers success, a wrong password and a
 * closed port; the other creates a user for each awkward password and logs in as that user. Both
 * also require that no file stays in the test's temporary folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CapturaLog.h"
#include "ImpressaoQt.h"
#include "MariaDbTeste.h"
#include "SocketTeste.h"
#include "TmpProprio.h"
#include "mysql/DefaultProcessRunner.h"
#include "mysql/MySqlDetector.h"

// Kept outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup, in
// the namespace of the printed type.
void PrintTo(const MySqlDetector::ResultadoConexao& r, std::ostream* os) { *os << r.toString().toStdString(); }

namespace {

const QString MSG_RECUSADA =
    "Nao foi possivel conectar ao MySQL. Verifique se o servico esta rodando e a porta esta correta.";
const QString MSG_NEGADO = "Acesso negado: usuario ou senha incorretos.";

QString portaFechada() { return QString::number(socket_teste::portaFechada()); }

QString literalSql(const QString& s) {
    QString r = s;
    r.replace("\\", "\\\\").replace("'", "\\'").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t");
    return "'" + r + "'";
}

// Against the real server; each test gets its own temporary folder, so what it
// leaves there is its own.
class MySqlDetectorTest : public TmpProprio {
protected:
    MySqlDetector detector() {
        return MySqlDetector(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>(QStringList{}, QStringList{}));
    }

    CapturaLog log_{"nortavo.instalador.mysql.MySqlDetector"};
};

TEST_F(MySqlDetectorTest, ConexaoComOServidor) {
    const auto& s = MariaDbTeste::servidor();
    struct Caso {
        const char* nome;
        QString porta;
        QString senha;
        MySqlDetector::ResultadoConexao esperado;
    };
    const Caso casos[] = {
        {"sucesso", s.porta, s.senha, {true, "Conexao validada com sucesso."}},
        {"senhaErrada", s.porta, s.senha + "x", {false, MSG_NEGADO}},
        {"portaFechada", portaFechada(), s.senha, {false, MSG_RECUSADA}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(detector().validarConexao(s.host, c.porta, s.usuario, c.senha), c.esperado);
        EXPECT_EQ(deixadosEmTmp(), QStringList{});
    }
    EXPECT_TRUE(log_.algumaContem("[MySqlDetector] Validando conexao: 127.0.0.1:" + s.porta.toStdString() +
                                  " usuario=root"));
    // The last log line belongs to the last case, so reordering the table breaks this. The port is
    // read back from the table because a second portaFechada() call may give another number.
    EXPECT_EQ(log_.textos(spdlog::level::info).back(), "[MySqlDetector] Validando conexao: 127.0.0.1:" +
                                                           casos[2].porta.toStdString() + " usuario=root");
    // The wrong password contains the right one, so this one search covers both.
    EXPECT_FALSE(log_.algumaContem(s.senha.toStdString()));
}

TEST_F(MySqlDetectorTest, SenhasDificeisChegamIntactasAoServidor) {
    const auto& s = MariaDbTeste::servidor();
    const QString senhas[] = {
        "",          "aspas\"no meio\"",    "barra\\invertida\\",  "#comeca com cerquilha", "ponto;e;virgula",
        "  espacos nas pontas  ", "quebra\nde linha", "tab\tcr\r",  QString::fromUtf8("ação€ü"), "'simples' e \\n literal",
    };
    int i = 0;
    for (const QString& senha : senhas) {
        SCOPED_TRACE(senha.toStdString());
        // At most 23 characters, within MySQL's limit of 32 for user names; the counter keeps
        // names distinct even if the cut removes what differs.
        const QString usuario = MariaDbTeste::nomeBanco("nt").left(20) + "_" + QString::number(++i);
        s.executar("CREATE USER '" + usuario + "'@'127.0.0.1' IDENTIFIED BY " + literalSql(senha) + ";");
        EXPECT_EQ(detector().validarConexao(s.host, s.porta, usuario, senha),
                  (MySqlDetector::ResultadoConexao{true, "Conexao validada com sucesso."}));
        // If trailing blanks were lost on the way, this login would succeed.
        if (!senha.isEmpty())
            EXPECT_EQ(detector().validarConexao(s.host, s.porta, usuario, senha + " ").mensagem, MSG_NEGADO);
        s.executar("DROP USER '" + usuario + "'@'127.0.0.1';");
    }
    EXPECT_EQ(deixadosEmTmp(), QStringList{});
}

}  // namespace
