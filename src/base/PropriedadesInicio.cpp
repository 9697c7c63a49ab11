/*
 * Keeps the start-up properties in one process-wide map, filled from the "-D" arguments and read
 * or changed under a single mutex.
 */
#include "PropriedadesInicio.h"

#include <map>
#include <mutex>

namespace nortavo::propriedades {
namespace {
std::mutex m;
std::map<QString, QString>& tabela() {
    static std::map<QString, QString> t;
    return t;
}
}  // namespace

void carregar(const QStringList& argumentos) {
    for (const QString& a : argumentos) {
        if (!a.startsWith(QLatin1String("-D"))) continue;
        // For "-Dporta=3306" igual is 7, so the name is mid(2, 5), "porta". Without "=", the rest
        // is the name and the value is present but empty.
        const qsizetype igual = a.indexOf(QLatin1Char('='));
        const QString nome = a.mid(2, igual < 0 ? -1 : igual - 2);
        if (nome.isEmpty()) continue;
        definir(nome, igual < 0 ? QString() : a.mid(igual + 1));
    }
}

std::optional<QString> valor(const QString& nome) {
    std::lock_guard lock(m);
    auto it = tabela().find(nome);
    if (it == tabela().end()) return std::nullopt;
    return it->second;
}

void definir(const QString& nome, std::optional<QString> v) {
    std::lock_guard lock(m);
    if (v) tabela()[nome] = *v;
    else tabela().erase(nome);
}

}  // namespace nortavo::propriedades
