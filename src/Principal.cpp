#include "Principal.h"

#include <QApplication>

#include "BuildConfig.h"
#include "base/Log.h"

int Principal::main(int argc, char** argv) {
    QApplication app(argc, argv);
    nortavo::log::get("nortavo.instalador.Principal")->info("Iniciando Instalador Nortavo versao {}", getVersao().toStdString());
    return 0;
}

QString Principal::getInstallPassword() { return QString::fromUtf8(nortavo::build::FALLBACK_PASSWORD); }
std::optional<QString> Principal::getInstallerToken() { return std::nullopt; }
QString Principal::getVersao() { return QStringLiteral("1.0"); }
