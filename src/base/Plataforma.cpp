#include "Plataforma.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace nortavo::plataforma {

bool isWindows() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

QString pastaInstalacaoPadrao() {
    return isWindows() ? QStringLiteral("C:/Nortavo") : QDir::homePath() + QStringLiteral("/Nortavo");
}

QString nomeClienteMysql() { return isWindows() ? QStringLiteral("mysql.exe") : QStringLiteral("mysql"); }

QChar separadorPath() { return QDir::listSeparator(); }

QStringList pastasFixasClienteMysql() {
    if (isWindows()) {
        return {QStringLiteral("C:\\Program Files\\MySQL\\MySQL Server 8.0\\bin"),
                QStringLiteral("C:\\Program Files\\MySQL\\MySQL Server 8.4\\bin"),
                QStringLiteral("C:\\Program Files\\MySQL\\MySQL Server 8.3\\bin"),
                QStringLiteral("C:\\Program Files (x86)\\MySQL\\MySQL Server 8.0\\bin")};
    }
    return {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/local/mysql/bin")};
}

QString programa(const QString& nome) {
    if (isWindows() || !QCoreApplication::instance()) return nome;
    const QString local = QCoreApplication::applicationDirPath() + QLatin1Char('/') + nome;
    return QFileInfo(local).isExecutable() ? local : nome;
}

QString raizDaUnidadeAtual() {
    if (!isWindows()) return QStringLiteral("/");
    const QString atual = QDir::currentPath();  // "C:/..." or "//server/share/..."
    if (atual.size() >= 2 && atual.at(1) == QLatin1Char(':')) return atual.left(2) + QLatin1Char('/');
    return QDir::rootPath();
}

}  // namespace nortavo::plataforma
