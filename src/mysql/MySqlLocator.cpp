/*
 * Finds the mysql client by trying folders in turn: those in PATH, then the extra ones, then the
 * fixed ones, and the first hit wins. Each folder is tried through naPasta, which gives back a
 * full path or nothing. Results are not cached, so each call reads PATH and the disk again.
 */
#include "mysql/MySqlLocator.h"

#include <QDir>
#include <QFileInfo>

#include "base/Log.h"
#include "base/Plataforma.h"
#include "mysql/Textos.h"

namespace {
spdlog::logger& logger() {
    static const auto l = nortavo::log::get("nortavo.instalador.mysql.MySqlLocator");
    return *l;
}
}  // namespace

MySqlLocator::MySqlLocator(QStringList diretoriosExtras)
    : MySqlLocator(std::move(diretoriosExtras), nortavo::plataforma::pastasFixasClienteMysql()) {}

MySqlLocator::MySqlLocator(QStringList diretoriosExtras, QStringList pastasFixas, std::optional<QString> raiz)
    : diretoriosExtras_(std::move(diretoriosExtras)), pastasFixas_(std::move(pastasFixas)), raiz_(std::move(raiz)) {}

std::optional<std::filesystem::path> MySqlLocator::localizar() const {
    if (auto achado = localizarViaPath()) {
        logger().info("[MySqlLocator] mysql.exe encontrado no PATH: {}", textos::deCaminho(*achado).toStdString());
        return achado;
    }
    // Pointers let one loop walk both lists without copying them; their order here is the order of
    // preference.
    for (const QStringList* lista : {&diretoriosExtras_, &pastasFixas_}) {
        for (const QString& pasta : *lista) {
            if (auto achado = naPasta(pasta)) {
                logger().info("[MySqlLocator] mysql.exe encontrado em dir fixo: {}",
                              textos::deCaminho(*achado).toStdString());
                return achado;
            }
        }
    }
    logger().warn("[MySqlLocator] mysql.exe nao encontrado no PATH nem nos diretorios padrao.");
    return std::nullopt;
}

std::optional<std::filesystem::path> MySqlLocator::localizarViaPath() const {
    const QString path = qEnvironmentVariable("PATH");
    if (textos::isBranco(path)) return std::nullopt;

    // With ";" as separator, "C:\a;;C:\b;" gives C:\a, an empty piece, C:\b and a final empty
    // piece. The loop below drops the final one; the one in the middle stays and is looked up as
    // the root.
    QStringList pedacos = path.split(nortavo::plataforma::separadorPath());
    while (!pedacos.isEmpty() && pedacos.last().isEmpty()) pedacos.removeLast();

    for (const QString& pedaco : pedacos) {
        const QString pasta = textos::aparar(pedaco);
        // An empty piece names the root of the current drive (or the one given); quotes are kept,
        // so a quoted piece names no folder.
        if (auto achado = naPasta(!pasta.isEmpty() ? pasta : raiz_ ? *raiz_ : nortavo::plataforma::raizDaUnidadeAtual()))
            return achado;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> MySqlLocator::naPasta(const QString& pasta) const {
    const QFileInfo candidato(QDir(pasta).filePath(nortavo::plataforma::nomeClienteMysql()));
    // A folder that happens to bear the client's name is refused as well as a missing entry.
    if (!candidato.isFile()) return std::nullopt;
    // Made absolute because a PATH entry may be relative, and the result would then depend on the
    // current folder at the time of use.
    return textos::paraCaminho(QDir::toNativeSeparators(candidato.absoluteFilePath()));
}
