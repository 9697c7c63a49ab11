#pragma once

#include <filesystem>

#include <QProcess>
#include <QString>

// Makes a folder immutable with chattr +i, which stops writes even for root
// (the tests run as root, so permission bits would not). Undone on destruction.
class PastaImutavel {
public:
    explicit PastaImutavel(const std::filesystem::path& pasta) : pasta_(pasta) { ativa_ = chattr("+i"); }
    ~PastaImutavel() {
        if (ativa_) chattr("-i");
    }
    PastaImutavel(const PastaImutavel&) = delete;
    PastaImutavel& operator=(const PastaImutavel&) = delete;

    // False when the fault could not be set up (no chattr, a file system without it).
    bool ativa() const { return ativa_; }

private:
    bool chattr(const char* modo) const {
        QProcess p;
        p.start(QStringLiteral("chattr"), {QString::fromLatin1(modo), QString::fromStdString(pasta_.string())});
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    std::filesystem::path pasta_;
    bool ativa_ = false;
};
