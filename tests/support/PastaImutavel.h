#pragma once

#include <filesystem>
#include <string>

#include <QProcess>
#include <QString>

// Makes a folder immutable with chattr +i, which stops writes even for root
// (the tests run as root, so permission bits would not). Undone on destruction.
// It needs CAP_LINUX_IMMUTABLE; a case that cannot have it ends with
// PULAR_SEM_DIREITO(falta()) (Direitos.h).
class PastaImutavel {
public:
    explicit PastaImutavel(const std::filesystem::path& pasta) : pasta_(pasta) { ativa_ = chattr("+i", &falta_); }
    ~PastaImutavel() {
        if (ativa_) chattr("-i", nullptr);
    }
    PastaImutavel(const PastaImutavel&) = delete;
    PastaImutavel& operator=(const PastaImutavel&) = delete;

    // False when the fault could not be set up (no right, no chattr, a file system without it).
    bool ativa() const { return ativa_; }
    // Why not, naming the right it needs; empty when active.
    const std::string& falta() const { return falta_; }

private:
    bool chattr(const char* modo, std::string* falta) const {
        QProcess p;
        p.start(QStringLiteral("chattr"), {QString::fromLatin1(modo), QString::fromStdString(pasta_.string())});
        const bool terminou = p.waitForFinished(10000);
        if (terminou && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
        if (falta) {
            const QString motivo = terminou ? QString::fromLocal8Bit(p.readAllStandardError()).trimmed() : p.errorString();
            *falta = "chattr " + std::string(modo) + " refused (needs CAP_LINUX_IMMUTABLE) on " + pasta_.string() +
                     ": " + motivo.toStdString();
        }
        return false;
    }

    std::filesystem::path pasta_;
    bool ativa_ = false;
    std::string falta_;
};
