#pragma once

#include <optional>

#include <QString>

class QWidget;

// What the window asks of the user and of the process: modal questions and
// messages, the directory chooser, and the exit. The window receives one, so
// tests answer for the user and see the exit instead of losing the process.
class Dialogos {
public:
    virtual ~Dialogos() = default;

    // Yes/no question with the warning icon; true only for yes.
    virtual bool confirmar(QWidget* pai, const QString& titulo, const QString& mensagem) = 0;
    // Message with the warning icon, returns when closed.
    virtual void avisar(QWidget* pai, const QString& titulo, const QString& mensagem) = 0;
    // Message with the error icon, returns when closed.
    virtual void erro(QWidget* pai, const QString& titulo, const QString& mensagem) = 0;
    // Folder chooser started at `inicial`; the chosen folder's absolute path, or
    // nothing when cancelled.
    virtual std::optional<QString> escolherPasta(QWidget* pai, const QString& titulo, const QString& inicial) = 0;
    // Ends the process with exit status 0 (the only status the installer uses).
    // The real one does not return; a test's one does, so callers return after it.
    virtual void encerrarProcesso() = 0;
};
