/*
 * Answers the modal password dialog of GateSenha::autenticar from inside its own event loop, then
 * checks the result it returns. Each case gives autenticarCom an expected password and a callback,
 * which finds the field, buttons and error label by object name, types and presses, and reads
 * their state while the call is still blocked. What must outlive the dialog goes into locals that
 * are checked after the return. A blank expected password is the odd case: there the callback must
 * not run.
 */
#include <functional>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "ImpressaoQt.h"
#include "views/GateSenha.h"

namespace {

const QString ESPERADA = QStringLiteral("Senha123x");
const QString MSG_ERRO = QStringLiteral("Senha incorreta. Tente novamente.");

// Runs autenticar() while `agir` drives the dialog from inside its event loop.
// A dialog still open after `agir` is closed by a safety timer, so a faulty
// build fails instead of hanging. The driver lives only as long as this call:
// where no dialog (and no event loop) comes, its pending timer goes with it
// instead of firing in a later case over this one's destroyed arguments.
bool autenticarCom(const QString& esperada, std::function<void(QDialog&)> agir, bool* mostrado = nullptr) {
    // Cleared before anything runs, so a call that opens no dialog reports false whatever the
    // caller's variable held.
    if (mostrado) *mostrado = false;
    QObject vida;
    // Has to be queued before autenticar, which blocks while its dialog is open. The captures by
    // reference hold because the callback runs inside that call.
    QTimer::singleShot(0, &vida, [&] {
        QDialog* d = nullptr;
        (void)QTest::qWaitFor([&] { return (d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }, 30000);
        if (!d) return;
        if (mostrado) *mostrado = true;
        agir(*d);
        // The dialog is the timer's context object, so if it is destroyed within the 3 seconds the
        // reject never runs on a dead pointer.
        if (d->isVisible()) QTimer::singleShot(3000, d, [d] { d->reject(); });
    });
    return GateSenha::autenticar(esperada);
}

QLineEdit* campo(QDialog& d) { return d.findChild<QLineEdit*>(QStringLiteral("txtSenha")); }
QPushButton* botao(QDialog& d, const char* nome) { return d.findChild<QPushButton*>(QString::fromLatin1(nome)); }
QLabel* lblErro(QDialog& d) { return d.findChild<QLabel*>(QStringLiteral("lblErro")); }

void digitar(QDialog& d, const QString& texto) { campo(d)->setText(texto); }

}  // namespace

TEST(GateSenha, WrongAttemptsKeepTheDialogOpenUntilTheExactPassword) {
    // Each entry misses ESPERADA in its own way, such as a blank at one end, another case, one
    // character short or one too many. Trimming, case folding or a prefix comparison would let one
    // of them in.
    const std::vector<QString> erradas{QString(), QStringLiteral(" Senha123x"), QStringLiteral("Senha123x "),
                                       QStringLiteral("senha123x"), QStringLiteral("SENHA123X"), QStringLiteral("Senha123"),
                                       QStringLiteral("x"),         QStringLiteral("Senha123xy"), QStringLiteral("\t"),
                                       QStringLiteral("123")};
    bool layoutOk = false;
    const bool r = autenticarCom(ESPERADA, [&](QDialog& d) {
        // Width is the larger of 440 and the size hint: a hint of 400 gives 440, a hint of 500
        // gives 500.
        layoutOk = d.windowTitle() == QStringLiteral("Instalador Nortavo") && d.isModal() &&
                   (d.windowFlags() & Qt::FramelessWindowHint) && d.width() >= 440 &&
                   d.width() == std::max(440, d.sizeHint().width()) && campo(d)->echoMode() == QLineEdit::Password &&
                   campo(d)->height() == 32 && botao(d, "btnEntrar")->isDefault() &&
                   botao(d, "btnEntrar")->property("class").toString() == QStringLiteral("primary") &&
                   lblErro(d)->text() == QStringLiteral(" ") && d.focusWidget() == campo(d);
        for (const QString& errada : erradas) {
            digitar(d, errada);
            // click() does not move the focus, so it is put on the button by hand. Otherwise the
            // field would simply have kept it and the focus check below would prove nothing.
            botao(d, "btnEntrar")->setFocus();
            botao(d, "btnEntrar")->click();
            EXPECT_TRUE(d.isVisible()) << errada.toStdString();
            EXPECT_EQ(lblErro(d)->text(), MSG_ERRO);
            EXPECT_EQ(campo(d)->selectedText(), errada) << "content selected, so typing replaces it";
            EXPECT_EQ(d.focusWidget(), campo(d));
        }
        // Typing after a rejection replaces the selected content.
        QTest::keyClicks(campo(d), ESPERADA);
        // The last rejected text was "123"; had it not been selected, the field would now read
        // "123Senha123x".
        EXPECT_EQ(campo(d)->text(), ESPERADA);
        botao(d, "btnEntrar")->click();
    });
    EXPECT_TRUE(layoutOk);
    EXPECT_TRUE(r);
}

TEST(GateSenha, EnterInTheFieldRunsOneAttempt) {
    bool abertoAposErrada = false;
    QString erroAposErrada;
    const bool r = autenticarCom(ESPERADA, [&](QDialog& d) {
        digitar(d, QStringLiteral("errada"));
        QTest::keyClick(campo(d), Qt::Key_Return);
        // Read between the two attempts, because the right password then closes the dialog.
        abertoAposErrada = d.isVisible();
        erroAposErrada = lblErro(d)->text();
        digitar(d, ESPERADA);
        QTest::keyClick(campo(d), Qt::Key_Enter);
    });
    EXPECT_TRUE(abertoAposErrada);
    EXPECT_EQ(erroAposErrada, MSG_ERRO);
    EXPECT_TRUE(r);
}

TEST(GateSenha, EscapeCancelOrCloseAnswerFalseWhateverHoldsTheFocus) {
    // Keys are sent straight to the named widget, so a case does not depend on what holds the
    // focus when the dialog opens.
    const std::vector<std::pair<const char*, std::function<void(QDialog&)>>> casos{
        {"Escape in the field", [](QDialog& d) { QTest::keyClick(campo(d), Qt::Key_Escape); }},
        {"Escape on Entrar", [](QDialog& d) { QTest::keyClick(botao(d, "btnEntrar"), Qt::Key_Escape); }},
        {"Escape on Cancelar", [](QDialog& d) { QTest::keyClick(botao(d, "btnCancelar"), Qt::Key_Escape); }},
        {"Cancelar pressed", [](QDialog& d) { botao(d, "btnCancelar")->click(); }},
        {"window closed", [](QDialog& d) { d.close(); }},
    };
    for (const auto& [nome, agir] : casos) {
        bool fechou = false;
        const bool r = autenticarCom(ESPERADA, [&](QDialog& d) {
            digitar(d, ESPERADA);  // even with the right password typed
            agir(d);
            // Read before the safety timer of autenticarCom can act, so a dialog that only that
            // timer closes counts as a failure.
            fechou = !d.isVisible();
        });
        EXPECT_FALSE(r) << nome;
        EXPECT_TRUE(fechou) << nome;
    }
}

TEST(GateSenha, BlankExpectedPasswordLetsInWithoutADialog) {
    for (const QString& esperada : {QString(), QStringLiteral(""), QStringLiteral("   "), QStringLiteral("\t ")}) {
        // Starts as true, so the false expected below can only come from autenticarCom.
        bool mostrado = true;
        EXPECT_TRUE(autenticarCom(esperada, [](QDialog& d) { d.reject(); }, &mostrado));
        EXPECT_FALSE(mostrado);
    }
}
