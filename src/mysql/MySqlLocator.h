#pragma once

#include <filesystem>
#include <optional>

#include <QStringList>

// Finds the MySQL command-line client. Searches again on every call (no
// cache), so a client installed while the wizard is open is found next time.
class MySqlLocator {
public:
    explicit MySqlLocator(QStringList diretoriosExtras = {});
    // Tests put folders of their own in place of the platform's fixed list.
    MySqlLocator(QStringList diretoriosExtras, QStringList pastasFixas);

    // PATH first, then the extra folders, then the fixed folders.
    std::optional<std::filesystem::path> localizar() const;
    std::optional<std::filesystem::path> localizarViaPath() const;

private:
    std::optional<std::filesystem::path> naPasta(const QString& pasta) const;

    QStringList diretoriosExtras_;
    QStringList pastasFixas_;
};
