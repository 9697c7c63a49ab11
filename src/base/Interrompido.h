#pragma once

#include "base/Falha.h"

namespace nortavo {

// The worker was asked to stop while the calling thread waited. Not an I/O
// failure: callers that turn I/O failures into results treat it on its own.
class Interrompido : public Falha {
public:
    explicit Interrompido(const std::string& mensagem = "Espera interrompida") : Falha(mensagem) {}
};

}  // namespace nortavo
