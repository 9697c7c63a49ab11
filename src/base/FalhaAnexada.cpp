/*
 * Renders an exception and its causes as text and keeps that text reachable for the current thread
 * while a line is logged. Each object remembers the pointer it replaced, so nested scopes must end
 * in reverse order.
 */
#include "FalhaAnexada.h"

#include <typeinfo>

#include "base/Falha.h"
#include "base/Plataforma.h"

namespace nortavo::log {
namespace {

thread_local const std::string* anexadaAtual = nullptr;

std::string linha(const std::exception& falha) {
    std::string texto = plataforma::nomeTipo(typeid(falha));
    const std::string mensagem = falha.what();
    if (!mensagem.empty()) texto += ": " + mensagem;
    return texto;
}

std::exception_ptr causaDe(const std::exception& falha) {
    // A cause stored in Falha wins over a nested exception.
    if (const auto* propria = dynamic_cast<const Falha*>(&falha); propria && propria->causa())
        return propria->causa();
    if (const auto* aninhada = dynamic_cast<const std::nested_exception*>(&falha))
        return aninhada->nested_ptr();
    return nullptr;
}

}  // namespace

FalhaAnexada::FalhaAnexada(const std::exception& falha) : texto_(texto(falha)), anterior_(anexadaAtual) {
    anexadaAtual = &texto_;
}

FalhaAnexada::~FalhaAnexada() { anexadaAtual = anterior_; }

const std::string* FalhaAnexada::atual() { return anexadaAtual; }

std::string FalhaAnexada::texto(const std::exception& falha) {
    std::string texto = linha(falha);
    // Rethrowing is the only portable way to look inside an exception_ptr. A cause that isn't a
    // std::exception ends the chain.
    for (std::exception_ptr causa = causaDe(falha); causa;) {
        try {
            std::rethrow_exception(causa);
        } catch (const std::exception& c) {
            texto += "\nCaused by: " + linha(c);
            causa = causaDe(c);
        } catch (...) {
            texto += "\nCaused by: (not a std::exception)";
            causa = nullptr;
        }
    }
    return texto;
}

}  // namespace nortavo::log
