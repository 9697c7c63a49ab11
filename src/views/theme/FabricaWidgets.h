#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class RotuloCaminho;
class TextoQuebrado;

// The small widgets every wizard card is made of, so titles, descriptions,
// fields, buttons and logs look the same on every card. Each call returns a new
// widget and adds it nowhere.
class FabricaWidgets {
public:
    static QLabel* labelTitulo(const QString& texto);
    static QLabel* labelDesc(const QString& texto);   // wraps at the label's width
    static QLabel* labelCampo(const QString& texto);
    static QLabel* labelHint(const QString& texto);   // "  " + texto
    static QLineEdit* criarTextField(const QString& texto);
    static void estilizarCampo(QLineEdit* campo);
    static QPlainTextEdit* criarAreaLog();
    // A status or message line (plain 12) that wraps onto the lines its text needs.
    static TextoQuebrado* linhaStatus(const QString& texto, const QColor& cor);
    // A path on one line (plain 12), shortened in the middle where it doesn't fit.
    static RotuloCaminho* linhaCaminho(const QString& caminho, const QColor& cor);

    // Buttons of the theme's two style classes, "primary" and "outline-neutral".
    static QPushButton* criarBotaoPrimario(const QString& texto);
    static QPushButton* criarBotaoOutline(const QString& texto);

    // The colour of a widget's own text (labels, check boxes).
    static void corTexto(QWidget* widget, const QColor& cor);
    // An opaque background painted from the widget's palette.
    static void corFundo(QWidget* widget, const QColor& cor);
    static QLabel* label(const QString& texto, int tamanho, bool negrito, const QColor& cor);
};
