#pragma once

#include "views/cards/CardProgresso.h"

// Step 3: creating the database and importing the base database.
class CardImport : public CardProgresso {
public:
    explicit CardImport(QWidget* parent = nullptr);

    QProgressBar* barImport = nullptr;
    QLabel* lblImportEta = nullptr;
    QPlainTextEdit* logImport = nullptr;
    QPushButton* btnIniciarImport = nullptr;
};
