#include "TrilhaLateral.h"

#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

#include "views/painted/BadgeEtapa.h"
#include "views/theme/FabricaWidgets.h"
#include "views/theme/Paleta.h"

const QColor TrilhaLateral::COR_SUB{0x64, 0x6E, 0x7D};
const QColor TrilhaLateral::COR_LINHA_ATUAL{0x16, 0x1C, 0x26};
const QColor TrilhaLateral::COR_TITULO_FUTURO{0x5A, 0x64, 0x73};
const QColor TrilhaLateral::COR_FUTURO{0x46, 0x50, 0x5F};

namespace {

// The rows' colours by the state in their "etapa" property, in the trail's own
// style sheet. Under a style sheet each polish of a widget first puts back the
// palette it had at its previous polish; the rows are polished once while the
// window is put together and again at its first show, so palette colours set
// in between were lost. Style sheet rules are applied anew at every polish.
QString folhaDeEstilo() {
    return QStringLiteral("#linhaEtapa { background-color: %1; }"
                          "#linhaEtapa[etapa=\"atual\"] { background-color: %2; }"
                          "#nomeEtapa { color: %3; }"
                          "#nomeEtapa[etapa=\"atual\"] { color: %4; }"
                          "#nomeEtapa[etapa=\"futura\"] { color: %5; }"
                          "#subEtapa { color: %6; }"
                          "#subEtapa[etapa=\"atual\"] { color: %3; }"
                          "#subEtapa[etapa=\"futura\"] { color: %7; }")
        .arg(Paleta::COR_LATERAL.name(), TrilhaLateral::COR_LINHA_ATUAL.name(), Paleta::COR_MUTED.name(),
             Paleta::COR_TEXTO.name(), TrilhaLateral::COR_TITULO_FUTURO.name(), TrilhaLateral::COR_SUB.name(),
             TrilhaLateral::COR_FUTURO.name());
}

// Sets the state and has the style sheet's rules for it applied now.
void definirEstado(QWidget* w, const char* estado) {
    w->setProperty("etapa", QString::fromLatin1(estado));
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

}  // namespace

TrilhaLateral::TrilhaLateral(const QStringList& nomes, const QStringList& subtitulos, QWidget* parent)
    : PainelBorda(Paleta::COR_LATERAL, Paleta::COR_BORDA_LATERAL, Qt::RightEdge, parent) {
    setFixedWidth(LARGURA);
    setStyleSheet(folhaDeEstilo());
    auto* coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(0, 20, 1, 20);  // 1 keeps the rows off the right-hand rule
    coluna->setSpacing(0);
    for (int i = 0; i < ETAPAS; ++i) {
        coluna->addWidget(criarItemEtapa(i, nomes.value(i), subtitulos.value(i)));
    }
    coluna->addStretch(1);
}

QWidget* TrilhaLateral::criarItemEtapa(int i, const QString& nome, const QString& subtitulo) {
    auto* linha = new QWidget;
    linha->setObjectName(QStringLiteral("linhaEtapa"));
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
    titulo->setObjectName(QStringLiteral("nomeEtapa"));
    sub->setObjectName(QStringLiteral("subEtapa"));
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
    for (int k = 0; k < ETAPAS; ++k) {
        BadgeEtapa* badge = lblEtapaCircle[k];
        const char* estado = k < i ? "feita" : k == i ? "atual" : "futura";
        if (k < i) {
            badge->setProperty("bg", Paleta::COR_TEAL);
            badge->setProperty("fg", Paleta::COR_TEAL);
            badge->setProperty("preenchido", true);
        } else {
            badge->setProperty("bg", QVariant());
            badge->setProperty("fg", k == i ? Paleta::COR_TEAL : COR_FUTURO);
            badge->setProperty("preenchido", false);
        }
        definirEstado(lblEtapaNome[k], estado);
        definirEstado(lblEtapaSub[k], estado);
        badge->update();
        definirEstado(pnlEtapaItem[k], estado);
    }
}
