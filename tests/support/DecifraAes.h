#pragma once

#include <memory>
#include <optional>

#include <QByteArray>

#include <openssl/evp.h>

// Deciphers the ERP's password layout independently of the code under test:
// Base64 of a 16-byte IV followed by AES-CBC/PKCS#5 ciphertext under the key's
// raw bytes. Empty optional when the ciphertext does not decipher.
inline std::optional<QByteArray> decifraAes(const QByteArray& chave, const QByteArray& base64) {
    const QByteArray tudo = QByteArray::fromBase64(base64);
    if (tudo.size() < 32) return std::nullopt;
    const EVP_CIPHER* cifra = chave.size() == 16   ? EVP_aes_128_cbc()
                              : chave.size() == 24 ? EVP_aes_192_cbc()
                                                   : EVP_aes_256_cbc();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const auto* dados = reinterpret_cast<const unsigned char*>(tudo.constData());
    QByteArray out(tudo.size(), Qt::Uninitialized);
    auto* destino = reinterpret_cast<unsigned char*>(out.data());
    int n = 0, fim = 0;
    if (EVP_DecryptInit_ex(ctx.get(), cifra, nullptr, reinterpret_cast<const unsigned char*>(chave.constData()),
                           dados) != 1 ||
        EVP_DecryptUpdate(ctx.get(), destino, &n, dados + 16, static_cast<int>(tudo.size() - 16)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), destino + n, &fim) != 1)
        return std::nullopt;
    out.resize(n + fim);
    return out;
}
