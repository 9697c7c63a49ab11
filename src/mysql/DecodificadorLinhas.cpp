#include "mysql/DecodificadorLinhas.h"

namespace {

// Where a UTF-8 sequence that the piece cuts off begins (the size when none).
// Qt's stateful decoder drops the byte that follows such a sequence, so
// pieces are split at whole sequences and decoded on their own.
qsizetype inicioIncompleto(const QByteArray& bytes) {
    const qsizetype n = bytes.size();
    for (qsizetype i = n - 1; i >= 0 && i >= n - 3; --i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        if ((b & 0xC0) == 0x80) continue;  // continuation byte
        if (b < 0xC0) return n;
        const qsizetype tamanho = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return n - i < tamanho ? i : n;
    }
    return n;
}

}  // namespace

QStringList DecodificadorLinhas::adicionar(QByteArrayView bytes) {
    pendente_.append(bytes);
    const qsizetype corte = inicioIncompleto(pendente_);
    QStringList linhas;
    separar(QString::fromUtf8(QByteArrayView(pendente_).first(corte)), linhas);
    pendente_.remove(0, corte);
    return linhas;
}

QStringList DecodificadorLinhas::terminar() {
    QStringList linhas;
    separar(QString::fromUtf8(std::exchange(pendente_, QByteArray())), linhas);  // a cut-off sequence: U+FFFD
    if (!linha_.isEmpty()) linhas.append(std::exchange(linha_, QString()));
    return linhas;
}

void DecodificadorLinhas::separar(const QString& texto, QStringList& linhas) {
    for (QChar c : texto) {
        const bool eraCr = std::exchange(depoisDeCr_, false);
        if (c == u'\n') {
            if (!eraCr) linhas.append(std::exchange(linha_, QString()));
        } else if (c == u'\r') {
            linhas.append(std::exchange(linha_, QString()));
            depoisDeCr_ = true;
        } else {
            linha_.append(c);
        }
    }
}
