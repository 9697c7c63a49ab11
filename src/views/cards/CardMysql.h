/*
 * Exposes the connection card's controls as public pointers, which the constructor and its two row
 * builders fill in; the card itself reacts only to its password checkbox.
 */
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Step 2: the MySQL 8 installer and the connection form.
class CardMysql : public QWidget {
public:
    explicit CardMysql(QWidget* parent = nullptr);

    QPushButton* btnBaixarMysql = nullptr;
    QLineEdit* txtMysqlHost = nullptr;
    QLineEdit* txtMysqlPort = nullptr;
    QLineEdit* txtMysqlUsuario = nullptr;
    QLineEdit* txtMysqlDatabase = nullptr;
    QCheckBox* chkSenhaCustom = nullptr;
    // Shown only while chkSenhaCustom is ticked; it holds txtMysqlSenha.
    QWidget* pnlSenhaCustom = nullptr;
    QLineEdit* txtMysqlSenha = nullptr;
    QLabel* lblMysqlStatus = nullptr;
    QPushButton* btnVerificarMysql = nullptr;

private:
    QWidget* criarFormulario();
    QWidget* criarLinhaSenha();
    void senhaCustomAlterada(bool marcada);
};
