#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <QString>

#include "views/Dialogos.h"

// Answers the window's questions for the user and records what was asked; the
// exit is only counted, so the test process lives on.
class DialogosTeste : public Dialogos {
public:
    struct Chamada {
        QWidget* pai;
        QString titulo;
        QString mensagem;
    };

    std::deque<bool> respostas;  // answers to confirmar(), in order; "no" when empty
    std::optional<QString> pastaEscolhida;

    std::vector<Chamada> perguntas, avisos, erros, escolhas;
    int encerramentos = 0;

    bool confirmar(QWidget* pai, const QString& titulo, const QString& mensagem) override {
        perguntas.push_back({pai, titulo, mensagem});
        if (respostas.empty()) return false;
        const bool r = respostas.front();
        respostas.pop_front();
        return r;
    }
    void avisar(QWidget* pai, const QString& titulo, const QString& mensagem) override {
        avisos.push_back({pai, titulo, mensagem});
    }
    void erro(QWidget* pai, const QString& titulo, const QString& mensagem) override {
        erros.push_back({pai, titulo, mensagem});
    }
    std::optional<QString> escolherPasta(QWidget* pai, const QString& titulo, const QString& inicial) override {
        escolhas.push_back({pai, titulo, inicial});
        return pastaEscolhida;
    }
    void encerrarProcesso() override { ++encerramentos; }
};
