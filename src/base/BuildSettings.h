#pragma once

#include <QString>

namespace nortavo {

// The settings of the build as one value, so tests (and the end-to-end run)
// can point the installer at other servers and secrets.
struct BuildSettings {
    QString releaseBaseUrl;       // ends in /api/v1
    QString metadataHost;         // runtime vendor's metadata host
    QString mysqlPackageBaseUrl;  // file server of the MySQL installer package
    QString mysqlPackageSha256;   // lower-case hex
    QString fallbackPassword;     // access password when the embedded properties give none
    QString defaultMysqlPassword;
    QString cipherKey;            // 24 characters, the ERP's AES-192 key text

    static BuildSettings doBuild();
};

}  // namespace nortavo
