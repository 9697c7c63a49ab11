#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// Enciphers the database password the way the ERP deciphers it: AES-CBC with
// PKCS#5 padding, the key text's bytes as the key, and the IV as 16 upper-case
// hex characters (8 random bytes) stored in front of the ciphertext, all in
// Base64. Never throws: a failure comes back in `error`.
class AesCipher {
public:
    std::optional<QString> text;   // Base64 of IV text + ciphertext; absent after a failure
    std::optional<QString> iv;     // the 16-character IV text, once made
    std::optional<QString> error;  // the failure's message; absent after success

    static AesCipher encrypt(const QString& keyText, const QString& plain);
    static QString bytesToHex(const QByteArray& bytes);

    QString toString() const { return text.value_or(QString()); }
};
