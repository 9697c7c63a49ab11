/*
 * Turns the configured or platform default folder into an absolute, normalised installation path,
 * and derives the library and dump folders from whichever path the caller passes, creating nothing
 * on disk.
 */
#include "InstaladorConfig.h"

#include "base/Plataforma.h"
#include "base/PropriedadesInicio.h"

namespace fs = std::filesystem;

fs::path InstaladorConfig::basePath() {
    const auto prop = nortavo::propriedades::valor(QStringLiteral("nortavo.instalador.basePath"));
    // A blank property counts as unset, but an accepted value is used untrimmed.
    const QString valor = (prop && !prop->trimmed().isEmpty()) ? *prop : nortavo::plataforma::pastaInstalacaoPadrao();
    fs::path pasta = fs::absolute(fs::path(valor.toStdU16String())).lexically_normal();
    // lexically_normal keeps a trailing separator ("/srv/erp/"); a root keeps its one.
    if (!pasta.has_filename() && pasta.has_relative_path()) pasta = pasta.parent_path();
    return pasta;
}

fs::path InstaladorConfig::libsDir(const fs::path& pasta) { return pasta / "lib"; }

fs::path InstaladorConfig::tmpDumpDir(const fs::path& pasta) { return pasta / ".instalador-tmp" / "dump"; }
