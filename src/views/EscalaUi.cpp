/*
 * Copies NORTAVO_UI_SCALE, trimmed, into QT_SCALE_FACTOR, which keeps its existing value when
 * there is nothing to copy.
 */
#include "EscalaUi.h"

#include <QtGlobal>

std::optional<QByteArray> EscalaUi::fator(const QByteArray& valor) {
    const QByteArray limpo = valor.trimmed();
    if (limpo.isEmpty()) return std::nullopt;
    return limpo;
}

void EscalaUi::aplicar() {
    if (const auto f = fator(qgetenv("NORTAVO_UI_SCALE"))) qputenv("QT_SCALE_FACTOR", *f);
}
