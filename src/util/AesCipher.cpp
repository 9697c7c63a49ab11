/*
 * Turns a key text and a password into Base64 of IV plus AES-CBC ciphertext. `encrypt` makes the
 * IV text from random bytes, `cifrar` picks the cipher by key length and runs OpenSSL, and the
 * helpers report failure by throwing. `encrypt` catches those exceptions, so its caller sees
 * either `text` or `error` filled.
 */
#include "AesCipher.h"

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "base/FalhaAnexada.h"

namespace {

struct LiberaCtx {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Takes the oldest error in OpenSSL's per-thread queue, then empties the queue so that a later
// failure does not report a leftover.
[[noreturn]] void falhaOpenSsl(const char* etapa) {
    char buf[256] = "erro desconhecido";
    if (const unsigned long e = ERR_get_error()) ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    throw std::runtime_error(std::string(etapa) + ": " + buf);
}

// The length is in UTF-8 bytes, not characters: a 16-character key with one "ç" has 17 bytes and
// is rejected.
const EVP_CIPHER* cifraPara(qsizetype bytesChave) {
    switch (bytesChave) {
        case 16: return EVP_aes_128_cbc();
        case 24: return EVP_aes_192_cbc();
        case 32: return EVP_aes_256_cbc();
        default:
            throw std::invalid_argument("Tamanho de chave AES invalido: " + std::to_string(bytesChave) + " bytes");
    }
}

// `iv` must hold 16 bytes, since EVP receives no length for it.
QByteArray cifrar(const QByteArray& chave, const QByteArray& iv, const QByteArray& claro) {
    const EVP_CIPHER* cifra = cifraPara(chave.size());
    std::unique_ptr<EVP_CIPHER_CTX, LiberaCtx> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) falhaOpenSsl("EVP_CIPHER_CTX_new");
    // EVP's default padding is PKCS#7, which for 16-byte blocks is PKCS#5.
    if (EVP_EncryptInit_ex(ctx.get(), cifra, nullptr, reinterpret_cast<const unsigned char*>(chave.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1)
        falhaOpenSsl("EVP_EncryptInit_ex");
    // Padding adds 1 to 16 bytes, so one extra block is enough: 5 bytes become 16, and 16 become
    // 32.
    QByteArray out(claro.size() + EVP_CIPHER_block_size(cifra), Qt::Uninitialized);
    auto* destino = reinterpret_cast<unsigned char*>(out.data());
    int n = 0, fim = 0;
    if (EVP_EncryptUpdate(ctx.get(), destino, &n, reinterpret_cast<const unsigned char*>(claro.constData()),
                          static_cast<int>(claro.size())) != 1)
        falhaOpenSsl("EVP_EncryptUpdate");
    if (EVP_EncryptFinal_ex(ctx.get(), destino + n, &fim) != 1) falhaOpenSsl("EVP_EncryptFinal_ex");
    out.resize(n + fim);
    return out;
}

}  // namespace

QString AesCipher::bytesToHex(const QByteArray& bytes) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    QString s;
    s.reserve(bytes.size() * 2);
    for (const char b : bytes) {
        // Without the unsigned cast, a byte such as 0xA7 could be negative and index outside HEX.
        const auto v = static_cast<unsigned char>(b);
        s.append(QLatin1Char(HEX[v >> 4])).append(QLatin1Char(HEX[v & 0xF]));
    }
    return s;
}

AesCipher AesCipher::encrypt(const QString& keyText, const QString& plain) {
    AesCipher r;
    try {
        // RAND_bytes draws from OpenSSL's CSPRNG, seeded by the operating system.
        QByteArray aleatorio(8, Qt::Uninitialized);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(aleatorio.data()), 8) != 1) falhaOpenSsl("RAND_bytes");
        // Set before enciphering, so `iv` stays filled when a later step fails.
        r.iv = bytesToHex(aleatorio);
        const QByteArray iv = r.iv->toUtf8();  // the ERP takes the hex text itself as the 16-byte IV
        const QByteArray cifrado = cifrar(keyText.toUtf8(), iv, plain.toUtf8());
        r.text = QString::fromLatin1((iv + cifrado).toBase64());
    } catch (const std::exception& e) {
        // The failure's trace in the log's own form (type, message, causes); never
        // the key or the password.
        std::cerr << "[AesCipher] Falha ao cifrar: " << nortavo::log::FalhaAnexada::texto(e) << std::endl;
        r.text.reset();
        r.error = QString::fromStdString(e.what());
    }
    return r;
}
