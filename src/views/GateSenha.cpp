/*
 * Asks for the access password in a modal dialog and reports whether it was given. autenticar
 * without arguments fetches the expected password and hands it to the overload, which builds the
 * dialog, runs it to its end and returns resultado. Both the Entrar button and the Enter key in
 * the field lead to the same closure, tentar, the only place where resultado turns true;
 * cancelling or closing leaves it false. The closure works on that method's locals by reference,
 * which holds because exec blocks until the dialog is finished.
 */
#include "GateSenha.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

#include "Principal.h"
#include "views/theme/Fontes.h"

namespace {

constexpr int LARGURA_MINIMA = 440;
// Used as a corner diameter: the style sheets and the mask halve it, giving a radius of 7 pixels.
constexpr int ARCO = 14;

QFont fonte(int tamanho, bool negrito = false) { return Fontes::texto(tamanho, negrito); }

QString cor(const QColor& c) { return c.name(); }

// Enter in the field runs exactly one attempt: the key is consumed here, so the
// dialog's default button does not run a second one.
class EnterNoCampo : public QObject {
public:
    // pai becomes the QObject parent and deletes this filter along with itself, so the caller
    // keeps no pointer to it.
    EnterNoCampo(QObject* pai, std::function<void()> acao) : QObject(pai), acao_(std::move(acao)) {}

protected:
    bool eventFilter(QObject* alvo, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const int tecla = static_cast<QKeyEvent*>(e)->key();
            // Qt reports the main key as Key_Return and the keypad's as Key_Enter.
            if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
                acao_();
                return true;
            }
        }
        return QObject::eventFilter(alvo, e);
    }

private:
    std::function<void()> acao_;
};

QWidget* criarCabecalho() {
    auto* cabecalho = new QFrame;
    cabecalho->setObjectName(QStringLiteral("cabecalho"));
    // Only the top corners are rounded, by 14 / 2 = 7 pixels like the panel around it; the lower
    // edge meets the body and stays square.
    cabecalho->setStyleSheet(QStringLiteral("QFrame#cabecalho { background: %1; border-top-left-radius: %2px;"
                                            " border-top-right-radius: %2px; }")
                                 .arg(cor(GateSenha::COR_TEAL))
                                 .arg(ARCO / 2));
    auto* linha = new QHBoxLayout(cabecalho);
    linha->setContentsMargins(16, 12, 16, 12);
    linha->setSpacing(10);

    auto* logo = new QLabel(QStringLiteral("N"));
    logo->setAlignment(Qt::AlignCenter);
    logo->setFont(fonte(15, true));
    logo->setFixedSize(26, 26);
    logo->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px;").arg(cor(GateSenha::COR_LOGO)));
    linha->addWidget(logo);

    auto* titulo = new QLabel(QStringLiteral("Instalador Nortavo"));
    titulo->setFont(fonte(14, true));
    titulo->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    linha->addWidget(titulo, 1);
    return cabecalho;
}

}  // namespace

bool GateSenha::autenticar() { return autenticar(Principal::getInstallPassword()); }

bool GateSenha::autenticar(const QString& esperada) {
    // A blank expected password means there is no gate: true comes back without a dialog. The
    // trimming serves this test only; the later comparison uses esperada as given, so spaces
    // around it must be typed too.
    if (esperada.trimmed().isEmpty()) return true;

    bool resultado = false;
    QDialog dialogo(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    dialogo.setModal(true);
    dialogo.setWindowTitle(QStringLiteral("Instalador Nortavo"));

    auto* externo = new QVBoxLayout(&dialogo);
    externo->setContentsMargins(0, 0, 0, 0);
    auto* painel = new QFrame;
    painel->setObjectName(QStringLiteral("painelGate"));
    painel->setStyleSheet(QStringLiteral("QFrame#painelGate { background: %1; border: 1px solid %2; border-radius: %3px; }")
                              .arg(cor(COR_DARK), cor(COR_BORDA))
                              .arg(ARCO / 2));
    externo->addWidget(painel);

    auto* colunas = new QVBoxLayout(painel);
    colunas->setContentsMargins(1, 1, 1, 1);  // inside the 1-pixel border
    colunas->setSpacing(0);
    colunas->addWidget(criarCabecalho());

    auto* corpo = new QWidget;
    auto* linhas = new QVBoxLayout(corpo);
    linhas->setContentsMargins(24, 22, 24, 18);
    linhas->setSpacing(0);

    auto* prompt = new QLabel(QStringLiteral("Informe a senha de acesso para iniciar a instalacao:"));
    prompt->setFont(fonte(13));
    prompt->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cor(COR_MUTED)));
    linhas->addWidget(prompt);
    linhas->addSpacing(10);

    auto* campo = new QLineEdit;
    campo->setObjectName(QStringLiteral("txtSenha"));
    campo->setEchoMode(QLineEdit::Password);
    campo->setFixedHeight(32);
    linhas->addWidget(campo);
    linhas->addSpacing(4);

    // The space keeps one line of height reserved, so the layout does not move when the message
    // appears.
    auto* erro = new QLabel(QStringLiteral(" "));
    erro->setObjectName(QStringLiteral("lblErro"));
    erro->setFont(fonte(12));
    erro->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cor(COR_ERRO)));
    linhas->addWidget(erro);
    linhas->addSpacing(14);

    auto* botoes = new QHBoxLayout;
    botoes->setContentsMargins(0, 0, 0, 0);
    botoes->setSpacing(8);
    botoes->addWidget(new QLabel, 1);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    cancelar->setCursor(Qt::PointingHandCursor);
    auto* entrar = new QPushButton(QStringLiteral("Entrar"));
    entrar->setObjectName(QStringLiteral("btnEntrar"));
    entrar->setProperty("class", QStringLiteral("primary"));
    entrar->setMinimumWidth(96);
    entrar->setCursor(Qt::PointingHandCursor);
    botoes->addWidget(cancelar);
    botoes->addWidget(entrar);
    linhas->addLayout(botoes);
    colunas->addWidget(corpo);

    // Compares the text exactly, case included. On a mismatch the dialog stays open and the field
    // gets the focus back with its text selected, so the next keystroke replaces it.
    const auto tentar = [&] {
        if (campo->text() == esperada) {
            resultado = true;
            dialogo.accept();
            return;
        }
        erro->setText(QStringLiteral("Senha incorreta. Tente novamente."));
        campo->selectAll();
        campo->setFocus();
    };
    QObject::connect(entrar, &QPushButton::clicked, &dialogo, tentar);
    campo->installEventFilter(new EnterNoCampo(campo, tentar));
    // Escape reaches QDialog from any child that does not use it, which rejects.
    QObject::connect(cancelar, &QPushButton::clicked, &dialogo, &QDialog::reject);
    // Serves Enter when the focus is outside the field, since the filter consumes it inside; while
    // Cancelar has the focus, Qt makes that button the default instead.
    entrar->setDefault(true);
    campo->setFocus();

    dialogo.adjustSize();
    // Widens a narrow dialog and leaves a wide one alone: 390 becomes 440, 470 stays. This has to
    // come before the mask, which is cut from the final size.
    dialogo.resize(std::max(dialogo.width(), LARGURA_MINIMA), dialogo.height());
    QPainterPath contorno;
    contorno.addRoundedRect(QRectF(dialogo.rect()), ARCO / 2.0, ARCO / 2.0);
    dialogo.setMask(QRegion(contorno.toFillPolygon().toPolygon()));
    if (QScreen* tela = QGuiApplication::primaryScreen()) {
        QRect r = dialogo.frameGeometry();
        r.moveCenter(tela->availableGeometry().center());
        dialogo.move(r.topLeft());
    }

    dialogo.exec();
    return resultado;
}
