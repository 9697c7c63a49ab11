#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// Step 0: where the ERP is installed.
class CardPasta : public QWidget {
public:
    // `pasta` is shown as given; the caller passes it in the platform's separators.
    explicit CardPasta(const QString& pasta, QWidget* parent = nullptr);

    QLineEdit* txtPasta = nullptr;
    QPushButton* btnProcurar = nullptr;
    QLabel* lblPastaStatus = nullptr;
};
