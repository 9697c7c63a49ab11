#pragma once

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A test with its own temporary folder as TMPDIR, so the option files a run
// leaves behind are its own to count; TMPDIR and PATH are restored afterwards.
class TmpProprio : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(dir_.path()).mkpath("tmp"));
        tmpAntes_ = qgetenv("TMPDIR");
        pathAntes_ = qgetenv("PATH");
        qputenv("TMPDIR", tmp().toLocal8Bit());
    }
    void TearDown() override {
        qputenv("TMPDIR", tmpAntes_);
        qputenv("PATH", pathAntes_);
    }

    QString tmp() const { return dir_.path() + "/tmp"; }
    QStringList deixadosEmTmp() const { return QDir(tmp()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir_;

private:
    QByteArray tmpAntes_;
    QByteArray pathAntes_;
};
