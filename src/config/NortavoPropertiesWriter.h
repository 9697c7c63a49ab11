#pragma once

#include <filesystem>
#include <optional>

#include <QString>
#include <QStringList>

#include "base/BuildSettings.h"
#include "util/ErpProp.h"

// Writes the database connection of the MySQL step into the ERP's
// nortavo.properties, with the password enciphered unless it is empty or the
// default MySQL password of the build.
class NortavoPropertiesWriter {
public:
    // Order of the final save; nortavo.usuario and nortavo.empresa are left to
    // the second block on purpose.
    static const QStringList ORDEM;

    explicit NortavoPropertiesWriter(std::filesystem::path dir,
                                     const nortavo::BuildSettings& settings = nortavo::BuildSettings::doBuild(),
                                     ErpProp::Relogio relogio = {});

    // Absent texts take the defaults; throws nortavo::Falha when the password
    // cannot be enciphered, IoError when the final save fails, and
    // ErpProp::FormatoInvalido when the existing file is malformed.
    void gravar(const std::optional<QString>& host, const std::optional<QString>& port,
                const std::optional<QString>& user, const std::optional<QString>& password,
                const std::optional<QString>& database);

    bool deveCifrarSenha(const QString& password) const;
    QString cifrarSenha(const QString& password) const;

private:
    std::filesystem::path dir_;
    QString senhaPadrao_;
    QString chaveCifra_;
    ErpProp::Relogio relogio_;
};
