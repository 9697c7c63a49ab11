#pragma once

#include "views/cards/CardProgresso.h"

// Step 1: download of the ERP, its libraries and the base database.
class CardDownload : public CardProgresso {
public:
    explicit CardDownload(QWidget* parent = nullptr);

    QProgressBar* barDownload = nullptr;
    QLabel* lblDownloadEta = nullptr;
    QPlainTextEdit* logDownload = nullptr;
    QPushButton* btnIniciarDownload = nullptr;
};
