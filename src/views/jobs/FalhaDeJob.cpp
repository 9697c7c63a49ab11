/*
 * Turns a captured exception into text for the card and a line in the log. Both functions rethrow
 * the pointer to find out its type, so it must not be null.
 */
#include "views/jobs/FalhaDeJob.h"

#include <string>

#include <spdlog/spdlog.h>

#include "base/Log.h"

namespace falhaDeJob {

QString mensagem(std::exception_ptr falha) {
    try {
        std::rethrow_exception(falha);
    } catch (const std::exception& e) {
        return *e.what() ? QString::fromUtf8(e.what()) : QStringLiteral("null");
    } catch (...) {
        return QStringLiteral("null");
    }
}

QString registrar(spdlog::logger& logger, std::string_view prefixo, std::exception_ptr falha) {
    try {
        std::rethrow_exception(falha);
    } catch (const std::exception& e) {
        // The outer handler keeps the exception alive while mensagem rethrows it once more, and e
        // stays valid for the log call after that.
        const QString texto = mensagem(falha);
        // An exception with an empty message is logged as the prefix followed by "null", the same
        // text the card gets.
        nortavo::log::comFalha(logger, spdlog::level::err, std::string(prefixo) + texto.toStdString(), e);
        return texto;
    } catch (...) {
        // Not a std::exception: nothing to attach and no message to show.
        logger.error("{}null", prefixo);
        return QStringLiteral("null");
    }
}

}  // namespace falhaDeJob
