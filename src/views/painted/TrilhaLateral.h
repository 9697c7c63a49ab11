#pragma once

#include <array>

#include <QStringList>

#include "views/painted/PainelBorda.h"

class BadgeEtapa;
class QLabel;

// The column of the five steps at the window's left: a badge, a title and a
// subtitle per row, restyled as done, current or future for the open step.
class TrilhaLateral : public PainelBorda {
public:
    static constexpr int ETAPAS = 5;
    static constexpr int LARGURA = 190;
    static constexpr int ALTURA_LINHA = 62;

    TrilhaLateral(const QStringList& nomes, const QStringList& subtitulos, QWidget* parent = nullptr);

    // Restyles all five rows for the open step i (0 to 4).
    void atualizarTrilha(int i);

    std::array<QWidget*, ETAPAS> pnlEtapaItem{};
    std::array<BadgeEtapa*, ETAPAS> lblEtapaCircle{};
    std::array<QLabel*, ETAPAS> lblEtapaNome{};
    std::array<QLabel*, ETAPAS> lblEtapaSub{};

    static const QColor COR_SUB;
    static const QColor COR_LINHA_ATUAL;
    static const QColor COR_TITULO_FUTURO;
    static const QColor COR_FUTURO;

private:
    QWidget* criarItemEtapa(int i, const QString& nome, const QString& subtitulo);
};
