#pragma once

#include <QWidget>

#include "views/cards/BarraCard.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The layout shared by the download and the import cards: title, description,
// progress bar, status label, log and the button that starts the job.
class CardProgresso : public QWidget {
public:
    struct Textos {
        QString titulo;
        QString descricao;
        QString botao;
    };

    explicit CardProgresso(const Textos& textos, QWidget* parent = nullptr);

    BarraCard* barra = nullptr;
    QLabel* lblEta = nullptr;
    QPlainTextEdit* log = nullptr;
    QPushButton* btnIniciar = nullptr;
};
