#include "views/FalhaDeJob.h"

#include <string>

#include <spdlog/spdlog.h>

#include "base/Log.h"

namespace falhaDeJob {

QString registrar(spdlog::logger& logger, std::string_view prefixo, std::exception_ptr falha) {
    try {
        std::rethrow_exception(falha);
    } catch (const std::exception& e) {
        const std::string mensagem = *e.what() ? e.what() : "null";
        nortavo::log::comFalha(logger, spdlog::level::err, std::string(prefixo) + mensagem, e);
        return QString::fromStdString(mensagem);
    } catch (...) {
        // Not a std::exception: nothing to attach and no message to show.
        logger.error("{}null", prefixo);
        return QStringLiteral("null");
    }
}

}  // namespace falhaDeJob
