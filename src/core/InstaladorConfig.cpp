#include "InstaladorConfig.h"

#include "base/Plataforma.h"
#include "base/PropriedadesInicio.h"

namespace fs = std::filesystem;

fs::path InstaladorConfig::basePath() {
    const auto prop = nortavo::propriedades::valor(QStringLiteral("nortavo.instalador.basePath"));
    const QString valor = (prop && !prop->trimmed().isEmpty()) ? *prop : nortavo::plataforma::pastaInstalacaoPadrao();
    return fs::absolute(fs::path(valor.toStdU16String())).lexically_normal();
}

fs::path InstaladorConfig::libsDir(const fs::path& pasta) { return pasta / "lib"; }

fs::path InstaladorConfig::tmpDumpDir(const fs::path& pasta) { return pasta / ".instalador-tmp" / "dump"; }
