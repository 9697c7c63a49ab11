/*
 * Gives the whole application its look in one call: the Fusion style, a dark palette, the default
 * font and the style sheet read from the resources. The palette colours what the sheet leaves
 * alone, and the widgets inherit both.
 */
#include "Tema.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QStyleFactory>

#include "views/theme/Fontes.h"

namespace {

// Theme values with their colour functions already worked out on the dark
// background rgb(34,38,47).
const QColor FUNDO{0x22, 0x26, 0x2F};
// Alpha is the percentage of 255: 0.87 * 255 = 221.85, rounded to 222.
const QColor TEXTO{255, 255, 255, 222};          // changeAlpha(white, 87%)
const QColor TEXTO_DESATIVADO{0x6E, 0x76, 0x85};
const QColor COMPONENTE{0x2D, 0x32, 0x3E};       // lighten(background, 5%)
const QColor REALCE{0x33, 0x39, 0x47};           // lighten(background, 8%)
const QColor DESTAQUE{0x1D, 0x9E, 0x75};         // accentColor
const QColor BORDA_SUPERFICIE{0x3F, 0x4B, 0x5B}; // surfaceBorder
const QColor DICA_FUNDO{0x3F, 0x4B, 0x5B};
// 0.82 * 255 = 209.1, rounded to 209.
const QColor DICA_TEXTO{255, 255, 255, 209};     // changeAlpha(white, 82%)

QString folhaDeEstilo() {
    QFile arquivo(QStringLiteral(":/tema/tema.qss"));
    // A sheet that can't be opened gives an empty string, so the application still starts, with
    // style and palette alone.
    if (!arquivo.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(arquivo.readAll());
}

}  // namespace

QPalette Tema::paletaEscura() {
    QPalette p;
    p.setColor(QPalette::Window, FUNDO);
    p.setColor(QPalette::WindowText, TEXTO);
    p.setColor(QPalette::Base, COMPONENTE);
    p.setColor(QPalette::AlternateBase, REALCE);
    p.setColor(QPalette::Text, TEXTO);
    p.setColor(QPalette::PlaceholderText, TEXTO_DESATIVADO);
    p.setColor(QPalette::Button, REALCE);
    p.setColor(QPalette::ButtonText, TEXTO);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, DESTAQUE);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x38, 0xBD, 0xF8));
    p.setColor(QPalette::ToolTipBase, DICA_FUNDO);
    p.setColor(QPalette::ToolTipText, DICA_TEXTO);
    p.setColor(QPalette::Light, BORDA_SUPERFICIE);
    p.setColor(QPalette::Midlight, REALCE);
    p.setColor(QPalette::Mid, BORDA_SUPERFICIE);
    p.setColor(QPalette::Dark, QColor(0x16, 0x1A, 0x23));
    p.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group writes all the groups, so these Disabled entries must come after
    // the general ones or they would be overwritten.
    for (auto papel : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, papel, TEXTO_DESATIVADO);
    }
    p.setColor(QPalette::Disabled, QPalette::Button, FUNDO);
    return p;
}

void Tema::instalar(QApplication& app) {
    // The application takes ownership of the style object.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(paletaEscura());
    app.setFont(Fontes::texto(12));
    app.setStyleSheet(folhaDeEstilo());
}
