#pragma once

#include <filesystem>
#include <optional>

#include <QString>
#include <QStringList>

// Finds the MySQL command-line client. Searches again on every call (no
// cache), so a client installed while the wizard is open is found next time.
class MySqlLocator {
public:
    explicit MySqlLocator(QStringList diretoriosExtras = {});
    // Tests put folders of their own in place of the platform's fixed list and of
    // the root folder an empty PATH piece names (by default the current drive's).
    MySqlLocator(QStringList diretoriosExtras, QStringList pastasFixas, std::optional<QString> raiz = std::nullopt);

    // PATH first, then the extra folders, then the fixed folders.
    std::optional<std::filesystem::path> localizar() const;
    std::optional<std::filesystem::path> localizarViaPath() const;

private:
    std::optional<std::filesystem::path> naPasta(const QString& pasta) const;

    QStringList diretoriosExtras_;
    QStringList pastasFixas_;
    std::optional<QString> raiz_;
};
