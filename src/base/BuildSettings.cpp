/*
 * Gathers the BuildConfig constants into one value; the initializers are positional and all
 * QString, so a swapped pair would still compile.
 */
#include "BuildSettings.h"

#include "BuildConfig.h"

namespace nortavo {

BuildSettings BuildSettings::doBuild() {
    using namespace nortavo::build;
    return BuildSettings{
        QString::fromUtf8(RELEASE_BASE_URL),     QString::fromUtf8(METADATA_HOST),
        QString::fromUtf8(MYSQL_PACKAGE_BASE_URL), QString::fromUtf8(MYSQL_PACKAGE_SHA256),
        QString::fromUtf8(FALLBACK_PASSWORD),    QString::fromUtf8(DEFAULT_MYSQL_PASSWORD),
        QString::fromUtf8(CIPHER_KEY),
    };
}

}  // namespace nortavo
