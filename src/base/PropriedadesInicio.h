#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// Start-up properties: name=value pairs given on the command line as
// "-Dname=value", fixed for the life of the process.
namespace nortavo::propriedades {

void carregar(const QStringList& argumentos);
std::optional<QString> valor(const QString& nome);
// Tests set or clear one property directly.
void definir(const QString& nome, std::optional<QString> valor);

}  // namespace nortavo::propriedades
