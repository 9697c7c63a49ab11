#pragma once

#include <QWidget>

#include "views/painted/RotuloCaminho.h"

class IconeSucesso;
class QLabel;
class QPushButton;

// Step 4: the success icon, the summary of folder and database, and the launch button.
class CardFim : public QWidget {
public:
    explicit CardFim(QWidget* parent = nullptr);

    IconeSucesso* icone = nullptr;
    QLabel* lblTitulo = nullptr;
    QWidget* pnlResumo = nullptr;
    RotuloCaminho* lblResumoPasta = nullptr;
    QLabel* lblResumoBanco = nullptr;
    QPushButton* btnAbrirErp = nullptr;

private:
    QWidget* criarResumo();
};
