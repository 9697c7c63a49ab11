/*
 * Answers the window's questions with modal Qt dialogs that block until closed, and ends the
 * process through one static routine that cleans up by hand.
 */
#include "DialogosQt.h"

#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include <spdlog/spdlog.h>

#include "base/ArquivosSensiveis.h"

bool DialogosQt::confirmar(QWidget* pai, const QString& titulo, const QString& mensagem) {
    QMessageBox caixa(QMessageBox::Warning, titulo, mensagem, QMessageBox::Yes | QMessageBox::No, pai);
    // Closing the box without choosing does not return Yes, so it counts as no.
    return caixa.exec() == QMessageBox::Yes;
}

void DialogosQt::avisar(QWidget* pai, const QString& titulo, const QString& mensagem) {
    QMessageBox::warning(pai, titulo, mensagem);
}

void DialogosQt::erro(QWidget* pai, const QString& titulo, const QString& mensagem) {
    QMessageBox::critical(pai, titulo, mensagem);
}

std::optional<QString> DialogosQt::escolherPasta(QWidget* pai, const QString& titulo, const QString& inicial) {
    const QString escolhida = QFileDialog::getExistingDirectory(pai, titulo, inicial, QFileDialog::ShowDirsOnly);
    // Qt reports a cancelled chooser as an empty string.
    if (escolhida.isEmpty()) return std::nullopt;
    return QDir(escolhida).absolutePath();
}

void DialogosQt::encerrarProcesso() { encerrar(); }

void DialogosQt::encerrar() {
    // A job may still hold a password file; nothing unwinds it after _Exit.
    nortavo::arquivosSensiveis::apagarTodos();
    // `_Exit` flushes nothing, so the loggers go first and then the C streams they may have
    // written to.
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
    std::fflush(nullptr);
    std::_Exit(0);
}
