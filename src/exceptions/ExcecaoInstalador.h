#pragma once

#include <exception>
#include <string>

#include "base/Falha.h"

// The installer's own failure: a message for the user plus the failure behind it.
class ExcecaoInstalador : public nortavo::Falha {
public:
    ExcecaoInstalador(const std::string& mensagem, std::exception_ptr causa)
        : nortavo::Falha(mensagem, std::move(causa)) {}
};
