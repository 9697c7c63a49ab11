/*
 * Makes the wizard's labels, fields, log area and buttons with their fonts, colours and style
 * properties already set. Labels and lines go through one template that fixes plain text, font and
 * colour, and buttons go through one helper that sets a class and a minimum width. Labels get
 * their look from font and palette, while buttons, fields and the log also carry a dynamic
 * property for the style sheet to match. The widgets are created without a parent, so the caller
 * must place them in a layout or parent that will own them.
 */
#include "FabricaWidgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>

#include "views/painted/RotuloCaminho.h"
#include "views/painted/TextoQuebrado.h"
#include "views/theme/Fontes.h"
#include "views/theme/Paleta.h"

namespace {

const QColor COR_TITULO{0xF0, 0xF5, 0xFF};
const QColor COR_DESC{0x8C, 0x96, 0xA5};
const QColor COR_HINT{0x64, 0x6E, 0x7D};

QPushButton* botao(const QString& texto, const char* classe, int larguraMinima) {
    auto* b = new QPushButton(texto);
    b->setProperty("class", QString::fromLatin1(classe));
    b->setMinimumWidth(larguraMinima);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Plain text in the theme's font at that size and in that colour.
template <class Rotulo>
Rotulo* texto(Rotulo* l, int tamanho, bool negrito, const QColor& cor) {
    // QLabel guesses the format by default, so a text or path containing tags would be rendered as
    // markup.
    l->setTextFormat(Qt::PlainText);
    l->setFont(Fontes::texto(tamanho, negrito));
    FabricaWidgets::corTexto(l, cor);
    return l;
}

}  // namespace

void FabricaWidgets::corTexto(QWidget* widget, const QColor& cor) {
    QPalette p = widget->palette();
    // The Disabled group is left out, so a disabled widget keeps the theme's greyed text.
    for (auto grupo : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(grupo, QPalette::WindowText, cor);
        p.setColor(grupo, QPalette::Text, cor);
        p.setColor(grupo, QPalette::ButtonText, cor);
    }
    widget->setPalette(p);
}

void FabricaWidgets::corFundo(QWidget* widget, const QColor& cor) {
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, cor);
    widget->setPalette(p);
    // Without this a child widget doesn't paint its Window colour and the parent shows through.
    widget->setAutoFillBackground(true);
}

QLabel* FabricaWidgets::label(const QString& texto, int tamanho, bool negrito, const QColor& cor) {
    // The leading :: is needed because the parameter texto hides the template of the same name.
    return ::texto(new QLabel(texto), tamanho, negrito, cor);
}

QLabel* FabricaWidgets::labelTitulo(const QString& texto) { return label(texto, 16, true, COR_TITULO); }

QLabel* FabricaWidgets::labelDesc(const QString& texto) {
    QLabel* l = label(texto, 12, false, COR_DESC);
    l->setWordWrap(true);
    return l;
}

QLabel* FabricaWidgets::labelCampo(const QString& texto) { return label(texto, 12, false, COR_DESC); }

QLabel* FabricaWidgets::labelHint(const QString& texto) {
    return label(QStringLiteral("  ") + texto, 11, false, COR_HINT);
}

TextoQuebrado* FabricaWidgets::linhaStatus(const QString& texto, const QColor& cor) {
    return ::texto(new TextoQuebrado(texto), 12, false, cor);
}

RotuloCaminho* FabricaWidgets::linhaCaminho(const QString& caminho, const QColor& cor) {
    return ::texto(new RotuloCaminho(caminho), 12, false, cor);
}

QLineEdit* FabricaWidgets::criarTextField(const QString& texto) {
    auto* campo = new QLineEdit(texto);
    estilizarCampo(campo);
    return campo;
}

void FabricaWidgets::estilizarCampo(QLineEdit* campo) {
    // Colours, line and inset come from the theme's rule for this property.
    campo->setProperty("campo", true);
    campo->setFont(Fontes::texto(13));
}

QPlainTextEdit* FabricaWidgets::criarAreaLog() {
    auto* area = new QPlainTextEdit;
    area->setProperty("log", true);
    area->setReadOnly(true);
    area->setFont(Fontes::mono(11));
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The horizontal scroll bar is off, so a long path without spaces must break inside the word
    // to stay readable.
    area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Inner margin 8 above and below, 10 at the sides (2 of them from the theme's padding).
    area->document()->setDocumentMargin(8);
    return area;
}

QPushButton* FabricaWidgets::criarBotaoPrimario(const QString& texto) { return botao(texto, "primary", 100); }

QPushButton* FabricaWidgets::criarBotaoOutline(const QString& texto) {
    return botao(texto, "outline-neutral", 92);
}
