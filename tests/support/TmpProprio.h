#pragma once

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

// A test with its own temporary folder as the process's temporary folder
// (TMPDIR; TMP and TEMP on Windows), so the option files a run leaves behind
// are its own to count; those variables and PATH are restored afterwards.
class TmpProprio : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(dir_.path()).mkpath("tmp"));
        for (const char* nome : VARIAVEIS) antes_.push_back(qgetenv(nome));
        pathAntes_ = qgetenv("PATH");
        usarComoTemporaria(tmp());
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(VARIAVEIS); ++i) qputenv(VARIAVEIS[i], antes_[i]);
        qputenv("PATH", pathAntes_);
    }

    QString tmp() const { return dir_.path() + "/tmp"; }
    QStringList deixadosEmTmp() const { return QDir(tmp()).entryList(QDir::Files | QDir::Hidden); }
    // A temporary folder that does not exist.
    void semPastaTemporaria() { usarComoTemporaria(dir_.path() + "/nao-existe"); }

    QTemporaryDir dir_;

private:
    static constexpr const char* VARIAVEIS[] = {"TMPDIR", "TMP", "TEMP"};
    static void usarComoTemporaria(const QString& pasta) {
        for (const char* nome : VARIAVEIS) qputenv(nome, QDir::toNativeSeparators(pasta).toLocal8Bit());
    }

    std::vector<QByteArray> antes_;
    QByteArray pathAntes_;
};
