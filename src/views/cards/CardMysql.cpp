/*
 * Builds the MySQL card as one column of rows and keeps its password row in step with a checkbox.
 * The constructor gets the form and the password row from two helpers, which also fill the public
 * field pointers, and connects the checkbox last. Widgets are made without a parent and get one
 * when their row joins the card's layout. The two buttons are only created here; no click handler
 * is attached to them.
 */
#include "CardMysql.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "views/cards/ColunaCard.h"
#include "views/painted/TextoQuebrado.h"
#include "views/theme/FabricaWidgets.h"
#include "views/theme/Fontes.h"
#include "views/theme/Paleta.h"

namespace {

// Right-aligned, so that a caption ends next to its field whatever its length.
QLabel* rotulo(const QString& texto) {
    QLabel* l = FabricaWidgets::labelCampo(texto);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

}  // namespace

CardMysql::CardMysql(QWidget* parent) : QWidget(parent) {
    FabricaWidgets::corFundo(this, Paleta::COR_CONTEUDO);
    ColunaCard coluna(this, QMargins(28, 28, 28, 28), 8);

    coluna.adicionar(FabricaWidgets::labelTitulo(QStringLiteral("Conexao com o MySQL 8")));
    coluna.adicionar(
        FabricaWidgets::labelDesc(QStringLiteral("Instale o MySQL 8 e verifique a conexao para continuar.")), 2);
    btnBaixarMysql = FabricaWidgets::criarBotaoOutline(QStringLiteral("Baixar instalador do MySQL 8"));
    // This gap of 16 replaces the usual row gap of 8 instead of adding to it.
    coluna.adicionarComGap(btnBaixarMysql, 12 + 4, Qt::AlignLeft);
    coluna.adicionar(criarFormulario());

    chkSenhaCustom = new QCheckBox(QStringLiteral("Usar uma senha diferente da conexao padrao"));
    chkSenhaCustom->setFont(Fontes::texto(12));
    FabricaWidgets::corTexto(chkSenhaCustom, Paleta::COR_MUTED);
    coluna.adicionar(chkSenhaCustom, 0, Qt::AlignLeft);

    // Must exist before the connection below, whose handler uses both the panel and the password
    // field.
    pnlSenhaCustom = criarLinhaSenha();
    coluna.adicionar(pnlSenhaCustom);

    // The package status is longer than the card is wide. Two lines kept
    // whatever the status, so one that wraps moves nothing below it.
    auto* status = FabricaWidgets::linhaStatus(QStringLiteral(" "), Paleta::COR_MUTED);
    status->setLinhasReservadas(2);
    // The public pointer is a plain QLabel, so the reserved lines have to be set through the more
    // specific pointer first.
    lblMysqlStatus = status;
    coluna.adicionar(lblMysqlStatus);

    btnVerificarMysql = FabricaWidgets::criarBotaoPrimario(QStringLiteral("Verificar conexao"));
    coluna.adicionar(btnVerificarMysql, 4, Qt::AlignLeft);
    coluna.fechar();

    // With the card as the context object the connection ends when the card is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(chkSenhaCustom, &QCheckBox::toggled, this,
                     [this](bool marcada) { senhaCustomAlterada(marcada); });
}

QWidget* CardMysql::criarFormulario() {
    auto* form = new QWidget;
    auto* grade = new QGridLayout(form);
    grade->setContentsMargins(0, 0, 0, 0);
    grade->setHorizontalSpacing(8);
    grade->setVerticalSpacing(6);
    // The same 80 as in the password row, so that the fields of both grids start at the same x.
    grade->setColumnMinimumWidth(0, 80);
    grade->setColumnMinimumWidth(2, 50);
    // Columns 1 and 3 share spare width in the ratio 2 to 100; the caption columns 0 and 2 have
    // stretch 0.
    grade->setColumnStretch(1, 2);
    grade->setColumnStretch(3, 100);

    txtMysqlHost = FabricaWidgets::criarTextField(QStringLiteral("127.0.0.1"));
    txtMysqlPort = FabricaWidgets::criarTextField(QStringLiteral("3306"));
    txtMysqlUsuario = FabricaWidgets::criarTextField(QStringLiteral("root"));
    txtMysqlDatabase = FabricaWidgets::criarTextField(QStringLiteral("sistema"));

    // The short fields keep at least their natural width; extra width goes almost all to the last column.
    grade->setColumnMinimumWidth(1, txtMysqlHost->sizeHint().width());
    grade->addWidget(rotulo(QStringLiteral("Host")), 0, 0);
    grade->addWidget(txtMysqlHost, 0, 1);
    grade->addWidget(rotulo(QStringLiteral("Porta")), 0, 2);
    grade->addWidget(txtMysqlPort, 0, 3);
    grade->addWidget(rotulo(QStringLiteral("Usuario")), 1, 0);
    grade->addWidget(txtMysqlUsuario, 1, 1);
    grade->addWidget(rotulo(QStringLiteral("Banco")), 1, 2);
    grade->addWidget(txtMysqlDatabase, 1, 3);
    return form;
}

QWidget* CardMysql::criarLinhaSenha() {
    auto* linha = new QWidget;
    auto* grade = new QGridLayout(linha);
    grade->setContentsMargins(0, 0, 0, 0);
    grade->setHorizontalSpacing(8);
    grade->setColumnMinimumWidth(0, 80);
    grade->setColumnStretch(1, 1);

    txtMysqlSenha = new QLineEdit;
    txtMysqlSenha->setEchoMode(QLineEdit::Password);
    FabricaWidgets::estilizarCampo(txtMysqlSenha);
    grade->addWidget(rotulo(QStringLiteral("Senha")), 0, 0);
    grade->addWidget(txtMysqlSenha, 0, 1);

    // Hidden until the box is ticked, but its height stays reserved so the
    // status line and the button below never move.
    QSizePolicy politica = linha->sizePolicy();
    politica.setRetainSizeWhenHidden(true);
    // sizePolicy() returned a copy, so the change takes effect only once it is set back.
    linha->setSizePolicy(politica);
    linha->hide();
    return linha;
}

void CardMysql::senhaCustomAlterada(bool marcada) {
    pnlSenhaCustom->setVisible(marcada);
    // Unticking drops what was typed, so ticking again starts from an empty field.
    if (!marcada) txtMysqlSenha->clear();
}
