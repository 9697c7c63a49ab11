/*
 * Builds the proportional and monospaced fonts from the platform's family lists, sized in pixels
 * rather than points; the mono font is never bold.
 */
#include "Fontes.h"

#include "base/Plataforma.h"

namespace {

QFont fonte(const QStringList& familias, int tamanho, bool negrito) {
    QFont f;
    f.setFamilies(familias);
    f.setPixelSize(tamanho);
    f.setBold(negrito);
    return f;
}

}  // namespace

QFont Fontes::texto(int tamanho, bool negrito) {
    return fonte(nortavo::plataforma::familiasTexto(), tamanho, negrito);
}

QFont Fontes::mono(int tamanho) { return fonte(nortavo::plataforma::familiasMonoespacadas(), tamanho, false); }
