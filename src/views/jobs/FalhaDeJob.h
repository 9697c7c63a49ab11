#pragma once

#include <exception>
#include <string_view>

#include <QString>

namespace spdlog {
class logger;
}

// What every job of the window does with a failure that reaches its top: one
// error line with the failure attached (its message after `prefixo`), and the
// message for the card, "null" when the failure carries none.
namespace falhaDeJob {

// The failure's message for the card; "null" when it has none.
QString mensagem(std::exception_ptr falha);

QString registrar(spdlog::logger& logger, std::string_view prefixo, std::exception_ptr falha);

}  // namespace falhaDeJob
