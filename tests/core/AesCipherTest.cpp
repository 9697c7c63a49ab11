/*
 * Checks the AES encryption helper by deciphering its output with two independent means, a
 * test-side function and the openssl command. The Base64 text is expected to hold a 16-character
 * hex IV followed by the CBC ciphertext, and the key's UTF-8 bytes are the AES key. Failures come
 * back as a result with an error and a trace on standard error, not as an exception.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "DecifraAes.h"
#include "ImpressaoQt.h"
#include "util/AesCipher.h"

namespace {
const QString CHAVE = QStringLiteral("ChaveDeTesteCom24Bytes!!");
}

TEST(AesCipher, DeciphersBackWithKeyTextAndLeadingHexIv) {
    struct Caso {
        QString senha;
        int tamanho;  // characters of the Base64 text
        int iguais;   // "=" padding characters
    };
    // Padding fills up to the next 16-byte block and adds a whole block when the text already ends
    // on one. Empty text: 16 IV + 16 cipher = 32 bytes, 44 Base64 characters with one "=". 16
    // bytes: 16 + 32 = 48, giving 64 with none. 32 bytes: 16 + 48 = 64, giving 88 with two.
    const std::vector<Caso> casos = {
        {"", 44, 1},
        {"a", 44, 1},
        {"devsenha", 44, 1},
        {"123456789012345", 44, 1},
        {"1234567890123456", 64, 0},
        {QString(31, 'x'), 64, 0},
        {QString(32, 'x'), 88, 2},
        {QString(47, 'x'), 88, 2},
        {QString::fromUtf8("ãããããããã"), 64, 0},  // 8 characters but 16 UTF-8 bytes
        {QString::fromUtf8("  com espaços 😀 "), 64, 0},
    };
    const QRegularExpression hex(QStringLiteral("^[0-9A-F]{16}$"));
    for (const auto& c : casos) {
        const AesCipher r = AesCipher::encrypt(CHAVE, c.senha);
        // The checks below dereference both optionals, so the test must stop here when either is
        // absent.
        ASSERT_TRUE(r.text && r.iv) << c.senha.toStdString() << ": " << r.error.value_or("?").toStdString();
        EXPECT_FALSE(r.error);
        EXPECT_EQ(r.toString(), *r.text);
        EXPECT_EQ(r.text->size(), c.tamanho) << c.senha.toStdString();
        EXPECT_EQ(r.text->count('='), c.iguais) << c.senha.toStdString();
        EXPECT_TRUE(hex.match(*r.iv).hasMatch()) << r.iv->toStdString();
        const QByteArray bytes = QByteArray::fromBase64(r.text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // The IV's characters are themselves the 16 bytes, not the 8 bytes they would decode to.
        EXPECT_EQ(bytes.left(16), r.iv->toLatin1());
        EXPECT_EQ(decifraAes(CHAVE.toUtf8(), r.text->toLatin1()), c.senha.toUtf8()) << c.senha.toStdString();
    }
}

TEST(AesCipher, FreshIvEachCall) {
    const AesCipher a = AesCipher::encrypt(CHAVE, "mesma"), b = AesCipher::encrypt(CHAVE, "mesma");
    EXPECT_NE(a.text, b.text);
    EXPECT_NE(a.iv, b.iv);
    EXPECT_EQ(decifraAes(CHAVE.toUtf8(), b.text->toLatin1()), QByteArray("mesma"));
}

TEST(AesCipher, KeyOfTheWrongLengthGivesAnErrorResult) {
    // Lengths 0 and 5, both neighbours of 24, and one above 32.
    for (const QString& chave : {QString(), QString("curta"), QString(23, 'k'), QString(25, 'k'), QString(33, 'k')}) {
        testing::internal::CaptureStderr();
        const AesCipher r = AesCipher::encrypt(chave, "segredo-unico");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(r.text) << chave.size();
        EXPECT_EQ(r.toString(), QString());
        ASSERT_TRUE(r.error);
        EXPECT_TRUE(r.error->contains(QString::number(chave.toUtf8().size()))) << r.error->toStdString();
        EXPECT_EQ(r.iv.value_or("").size(), 16);  // the IV was made before the key was refused
        // The trace in the log's form: the failure's type, then its message.
        EXPECT_EQ(err, "[AesCipher] Falha ao cifrar: std::invalid_argument: " + r.error->toStdString() + "\n");
        EXPECT_EQ(err.find("segredo-unico"), std::string::npos);
    }
    // The other two AES key sizes are accepted and decipher with their own variant.
    for (const int n : {16, 32}) {
        const QString chave(n, 'k');
        const AesCipher r = AesCipher::encrypt(chave, "x");
        ASSERT_TRUE(r.text) << n;
        EXPECT_EQ(decifraAes(chave.toUtf8(), r.text->toLatin1()), QByteArray("x"));
    }
}

TEST(AesCipher, BytesToHex) {
    EXPECT_EQ(AesCipher::bytesToHex(QByteArray()), QString());
    // The leading 00 must keep both digits, and bytes from 80 up must not be sign-extended.
    EXPECT_EQ(AesCipher::bytesToHex(QByteArray::fromHex("00017f80abcdeff0ff")), QString("00017F80ABCDEFF0FF"));
}

// Once, with the OpenSSL command-line tool as the independent decipherer.
TEST(AesCipher, OpensslCommandLineDeciphers) {
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty()) GTEST_SKIP() << "openssl command not installed";
    const QString senha = QString::fromUtf8("Senha-ção 123");
    const AesCipher r = AesCipher::encrypt(CHAVE, senha);
    ASSERT_TRUE(r.text);
    const QByteArray bytes = QByteArray::fromBase64(r.text->toLatin1());
    QProcess p;
    // Both arguments are hex of raw bytes, so an IV character "0" is passed as 30. The 24-byte key
    // calls for the 192-bit variant.
    p.start(openssl, {"enc", "-d", "-aes-192-cbc", "-K", QString::fromLatin1(CHAVE.toUtf8().toHex()), "-iv",
                      QString::fromLatin1(bytes.left(16).toHex())});
    ASSERT_TRUE(p.waitForStarted());
    p.write(bytes.mid(16));
    // openssl handles the last block only at end of input; with the channel open it would wait
    // until the timeout below.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.readAllStandardOutput(), senha.toUtf8());
}
