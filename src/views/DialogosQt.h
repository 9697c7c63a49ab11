#pragma once

#include "views/Dialogos.h"

// The real dialogs (QMessageBox, QFileDialog) and the real process exit.
class DialogosQt : public Dialogos {
public:
    bool confirmar(QWidget* pai, const QString& titulo, const QString& mensagem) override;
    void avisar(QWidget* pai, const QString& titulo, const QString& mensagem) override;
    void erro(QWidget* pai, const QString& titulo, const QString& mensagem) override;
    std::optional<QString> escolherPasta(QWidget* pai, const QString& titulo, const QString& inicial) override;
    void encerrarProcesso() override;

    // Flushes the log and the standard streams, then ends the process without
    // running static destructors (the worker thread may still be running).
    [[noreturn]] static void encerrar();
};
