#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Ambiente.h"
#include "ImpressaoQt.h"
#include "MariaDbTeste.h"
#include "base/BuildSettings.h"
#include "base/Plataforma.h"
#include "mysql/MySqlDetector.h"
#include "mysql/MySqlImporter.h"
#include "mysql/MySqlLocator.h"
#include "mysql/ProcessRunner.h"
#include "views/FrmInstalador.h"
#include "views/jobs/DadosConexao.h"

// The real window with its protected state in reach, for the tests that drive
// the MySQL and import steps through their buttons.
class JanelaEtapas : public FrmInstalador {
public:
    JanelaEtapas(Dialogos& d, nortavo::BuildSettings s, std::filesystem::path pasta) : FrmInstalador(d, std::move(s)) {
        pastaInstalacao = std::move(pasta);
    }

    // Types the connection form, as the user would.
    void preencher(const QString& host, const QString& porta, const QString& usuario, const QString& banco,
                   std::optional<QString> senhaCustom) {
        txtMysqlHost->setText(host);
        txtMysqlPort->setText(porta);
        txtMysqlUsuario->setText(usuario);
        txtMysqlDatabase->setText(banco);
        chkSenhaCustom->setChecked(senhaCustom.has_value());
        if (senhaCustom) txtMysqlSenha->setText(*senhaCustom);
    }
    void preencher(const MariaDbTeste& s, const QString& banco) {
        preencher(s.host, s.porta, s.usuario, banco, s.senha);
    }
    DadosConexao dados() const { return {dbHost, dbPort, dbUsuario, dbSenha, dbDatabase}; }
    void definirDados(const DadosConexao& d) {
        dbHost = d.host;
        dbPort = d.porta;
        dbUsuario = d.usuario;
        dbSenha = d.senha;
        dbDatabase = d.database;
    }

    // Both MySQL services over the given runner, in place of the real one.
    void usarRunner(std::shared_ptr<ProcessRunner> runner) {
        mysqlDetector = std::make_shared<MySqlDetector>(runner, std::make_shared<MySqlLocator>());
        mysqlImporter = std::make_shared<MySqlImporter>(runner, std::make_shared<MySqlLocator>());
    }

    bool validado() const { return mysqlValidado; }
    void setValidado(bool v) { mysqlValidado = v; }
    bool iniciado() const { return importIniciado; }
    bool concluido() const { return importConcluido; }

    QPushButton* primario() const { return btnAvancar; }
    QLineEdit* campoSenha() const { return txtMysqlSenha; }
    QLabel* statusMysql() const { return lblMysqlStatus; }
    QColor corStatusMysql() const { return lblMysqlStatus->palette().color(QPalette::WindowText); }
    QPushButton* verificar() const { return btnVerificarMysql; }
    QPushButton* baixarMysql() const { return btnBaixarMysql; }
    QPushButton* iniciarImportBotao() const { return btnIniciarImport; }
    QPlainTextEdit* logDoImport() const { return logImport; }
    QProgressBar* barraImport() const { return barImport; }
    QLabel* statusImport() const { return lblImportEta; }
};

// Answers the service query as running and a database probe ("USE ...") as a
// missing database; every other client run fails with a fault that the MySQL
// services do not turn into an answer, as a programming fault would.
class RunnerComDefeito : public ProcessRunner {
public:
    explicit RunnerComDefeito(std::string mensagem) : mensagem_(std::move(mensagem)) {}
    ProcessResult run(const QStringList& command, int) override {
        if (command.value(0).endsWith(QStringLiteral("sc"))) return {0, QStringLiteral("STATE : 4 RUNNING"), {}};
        if (command.last().startsWith(QStringLiteral("USE "))) return {1, {}, QStringLiteral("ERROR 1049")};
        throw std::logic_error(mensagem_);
    }

private:
    std::string mensagem_;
};

// Runs the event loop until the condition holds (a minute at most).
inline bool ate(const std::function<bool()>& condicao) {
    return QTest::qWaitFor(condicao, int(std::chrono::milliseconds(std::chrono::minutes(1)).count()));
}

// Presses "Verificar conexao" and waits for its last follow-up, however long the
// check takes (CTest's time-out bounds the test): the follow-up that ends the
// check (result or missing service) enables the button again, and the footer
// refresh it posts is delivered before the test looks.
inline void verificarConexao(JanelaEtapas& j) {
    j.verificar()->click();
    EXPECT_FALSE(j.verificar()->isEnabled());
    EXPECT_FALSE(j.validado());
    EXPECT_EQ(j.statusMysql()->text(), QStringLiteral("Verificando servico MySQL..."));
    EXPECT_EQ(j.corStatusMysql(), QColor(0xA0, 0xAA, 0xB9));
    while (!j.verificar()->isEnabled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(&j);
}
