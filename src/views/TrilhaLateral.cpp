/*
 * Builds the side column of steps and recolours it as the wizard moves between them. The
 * constructor makes one row per step through criarItemEtapa, which also stores the row, badge,
 * title and subtitle in arrays under the step's index. atualizarTrilha later works on those arrays
 * alone, so no row is rebuilt when the step changes.
 */
#include "TrilhaLateral.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

#include "views/BadgeEtapa.h"
#include "views/FabricaWidgets.h"
#include "views/Paleta.h"

const QColor TrilhaLateral::COR_SUB{0x64, 0x6E, 0x7D};
const QColor TrilhaLateral::COR_LINHA_ATUAL{0x16, 0x1C, 0x26};
const QColor TrilhaLateral::COR_TITULO_FUTURO{0x5A, 0x64, 0x73};
const QColor TrilhaLateral::COR_FUTURO{0x46, 0x50, 0x5F};

TrilhaLateral::TrilhaLateral(const QStringList& nomes, const QStringList& subtitulos, QWidget* parent)
    : PainelBorda(Paleta::COR_LATERAL, Paleta::COR_BORDA_LATERAL, Qt::RightEdge, parent) {
    setFixedWidth(LARGURA);
    auto* coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(0, 20, 1, 20);  // 1 keeps the rows off the right-hand rule
    coluna->setSpacing(0);
    for (int i = 0; i < ETAPAS; ++i) {
        // value(i) gives an empty string past the end of a list, so a list that is too short
        // yields blank texts rather than a crash.
        coluna->addWidget(criarItemEtapa(i, nomes.value(i), subtitulos.value(i)));
    }
    coluna->addStretch(1);
}

QWidget* TrilhaLateral::criarItemEtapa(int i, const QString& nome, const QString& subtitulo) {
    auto* linha = new QWidget;
    FabricaWidgets::corFundo(linha, Paleta::COR_LATERAL);
    linha->setFixedHeight(ALTURA_LINHA);

    auto* grade = new QGridLayout(linha);
    grade->setContentsMargins(16, 8, 12, 8);
    grade->setHorizontalSpacing(10);
    grade->setVerticalSpacing(1);
    grade->setColumnMinimumWidth(0, 28);
    grade->setColumnStretch(1, 1);
    grade->setRowStretch(0, 1);
    grade->setRowStretch(3, 1);

    auto* badge = new BadgeEtapa(i);
    auto* titulo = FabricaWidgets::label(nome, 12, true, Paleta::COR_MUTED);
    auto* sub = FabricaWidgets::label(subtitulo, 10, false, COR_SUB);
    // Rows 0 and 3 are empty stretch rows that centre the two lines.
    grade->addWidget(badge, 0, 0, 4, 1, Qt::AlignCenter);
    grade->addWidget(titulo, 1, 1);
    grade->addWidget(sub, 2, 1);

    pnlEtapaItem[i] = linha;
    lblEtapaCircle[i] = badge;
    lblEtapaNome[i] = titulo;
    lblEtapaSub[i] = sub;
    return linha;
}

void TrilhaLateral::atualizarTrilha(int i) {
    // Rows before i are done, row i is current and later rows are still ahead: with i = 2, rows 0
    // and 1 are done. An i equal to ETAPAS would show each row as done. Each branch sets the same
    // three badge properties and both text colours, so stepping back leaves nothing over from an
    // earlier state.
    for (int k = 0; k < ETAPAS; ++k) {
        BadgeEtapa* badge = lblEtapaCircle[k];
        QColor titulo;
        QColor sub;
        QColor fundo = Paleta::COR_LATERAL;
        if (k < i) {
            badge->setProperty("bg", Paleta::COR_TEAL);
            badge->setProperty("fg", Paleta::COR_TEAL);
            badge->setProperty("preenchido", true);
            titulo = Paleta::COR_MUTED;
            sub = COR_SUB;
        } else if (k == i) {
            badge->setProperty("bg", QVariant());
            badge->setProperty("fg", Paleta::COR_TEAL);
            badge->setProperty("preenchido", false);
            titulo = Paleta::COR_TEXTO;
            sub = Paleta::COR_MUTED;
            fundo = COR_LINHA_ATUAL;
        } else {
            badge->setProperty("bg", QVariant());
            badge->setProperty("fg", COR_FUTURO);
            badge->setProperty("preenchido", false);
            titulo = COR_TITULO_FUTURO;
            sub = COR_FUTURO;
        }
        FabricaWidgets::corTexto(lblEtapaNome[k], titulo);
        FabricaWidgets::corTexto(lblEtapaSub[k], sub);
        FabricaWidgets::corFundo(pnlEtapaItem[k], fundo);
        // The repaint is asked for explicitly, as setting a property does not by itself schedule
        // one.
        badge->update();
        pnlEtapaItem[k]->update();
    }
}
