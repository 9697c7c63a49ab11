#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include "base/Falha.h"

// The ERP's configuration file nortavo.properties in the installation folder:
// read at construction (or created when missing), changed one key at a time,
// always rewritten whole through nortavo.properties.tmp and an atomic rename,
// so the ERP reading it sees the old file or the new one, never a mix.
class ErpProp {
public:
    using Tabela = QHash<QString, QString>;
    // The clock of the date lines; tests pass a fixed time in a fixed zone.
    using Relogio = std::function<QDateTime()>;

    // A "\u" escape without four hex digits. Not an I/O failure: it is never
    // absorbed, so a damaged file is not silently rewritten.
    class FormatoInvalido : public nortavo::Falha {
    public:
        using Falha::Falha;
    };

    // Order that each set() writes the file in.
    static const QStringList ORDEM_PADRAO;

    // I/O failures while reading or creating the file are logged, not raised;
    // a FormatoInvalido of an existing file is raised.
    explicit ErpProp(const std::filesystem::path& dir, Relogio relogio = {});

    // Puts the entry and rewrites the file in ORDEM_PADRAO; an I/O failure of
    // that save is logged and the entry stays in memory.
    void set(const QString& key, const QString& value);

    // Merges the keys only the file has, writes the ordered layout and replaces
    // the file. Throws IoError or FormatoInvalido; the file is then unchanged.
    void saveOrdered(const QStringList& order);

    std::optional<QString> get(const QString& key) const;
    Tabela props() const;
    const std::filesystem::path& file() const { return file_; }

    // Position of key in order (its first occurrence), if any.
    static std::optional<qsizetype> indexOf(const QStringList& order, const QString& key);
    // Appends text escaped for the file; keys escape every space, values only a leading one.
    static void writeEscaped(QByteArray& out, const QString& text, bool isKey);
    // Sort order of an ordered save: positions in order first, then the
    // remaining keys case-insensitively, ties broken by UTF-16 units.
    static bool vemAntes(const QStringList& order, const QString& a, const QString& b);

private:
    void init();
    void load();
    void save();
    void writeEntry(QByteArray& out, const QString& key, const QString& value, const char* fimLinha) const;
    void substituir(const QByteArray& conteudo);

    std::filesystem::path file_;
    std::filesystem::path tmp_;
    Tabela props_;
    Relogio relogio_;
    mutable std::recursive_mutex lock_;
};
