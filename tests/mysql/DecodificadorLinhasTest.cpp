#include <gtest/gtest.h>

#include "ImpressaoQt.h"
#include "mysql/DecodificadorLinhas.h"

namespace {

QStringList decodificar(const QList<QByteArray>& pedacos) {
    DecodificadorLinhas d;
    QStringList linhas;
    for (const QByteArray& p : pedacos) linhas += d.adicionar(p);
    return linhas + d.terminar();
}

// Whatever the cut, the pieces of a stream give the same lines as the whole.
TEST(DecodificadorLinhas, CorteEmQualquerPontoDaMesmaSaida) {
    const QByteArray fluxo("a\r\n\xC3\xA7\xE2\x82\xAC\r\rb\xF0\x9F\x98\x80\xFF\nc\xE2\x82\n\xC3");
    // Qt writes one U+FFFD per byte of a malformed sequence.
    const QChar ruim(0xFFFD);
    const QStringList esperado{"a",
                               QString::fromUtf8("\xC3\xA7\xE2\x82\xAC"),
                               "",
                               QString("b") + QString::fromUtf8("\xF0\x9F\x98\x80") + ruim,
                               QString("c") + ruim + ruim,
                               QString(ruim)};
    ASSERT_EQ(decodificar({fluxo}), esperado);
    for (qsizetype i = 0; i <= fluxo.size(); ++i) {
        for (qsizetype j = i; j <= fluxo.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "cortes em " << i << " e " << j);
            EXPECT_EQ(decodificar({fluxo.first(i), fluxo.mid(i, j - i), fluxo.mid(j)}), esperado);
        }
    }
}

}  // namespace
