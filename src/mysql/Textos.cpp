/*
 * Trims and tests text, and converts between QString and filesystem paths through UTF-16, so names
 * outside ASCII don't depend on a narrow code page.
 */
#include "mysql/Textos.h"

#include <QDir>

namespace textos {

QString aparar(const QString& s) {
    qsizetype inicio = 0;
    qsizetype fim = s.size();
    while (inicio < fim && s.at(inicio).unicode() <= 0x20) ++inicio;
    while (fim > inicio && s.at(fim - 1).unicode() <= 0x20) --fim;
    // For blank-only text inicio has reached fim, which gives an empty string.
    return s.mid(inicio, fim - inicio);
}

bool isBranco(const QString& s) {
    for (QChar c : s)
        if (!c.isSpace()) return false;
    return true;
}

QString deCaminho(const std::filesystem::path& p) {
    return QDir::toNativeSeparators(QString::fromStdU16String(p.u16string()));
}

std::filesystem::path paraCaminho(const QString& s) { return std::filesystem::path(s.toStdU16String()); }

}  // namespace textos
