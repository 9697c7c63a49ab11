#include "Plataforma.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdlib>
#include <memory>

#include "base/Falha.h"

#ifndef _MSC_VER
#include <cxxabi.h>
#endif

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

std::string nomeTipo(const std::type_info& tipo) {
#ifdef _MSC_VER
    std::string nome = tipo.name();
    for (const std::string prefixo : {"class ", "struct "})
        if (nome.starts_with(prefixo)) return nome.substr(prefixo.size());
    return nome;
#else
    int estado = 0;
    std::unique_ptr<char, decltype(&std::free)> legivel(
        abi::__cxa_demangle(tipo.name(), nullptr, nullptr, &estado), &std::free);
    std::string nome = estado == 0 && legivel ? legivel.get() : tipo.name();
    // std::throw_with_nested wraps the thrown type; name the type that was thrown.
    const std::string aninhado = "std::_Nested_exception<";
    if (nome.starts_with(aninhado) && nome.ends_with(">"))
        nome = nome.substr(aninhado.size(), nome.size() - aninhado.size() - 1);
    return nome;
#endif
}

QStringList familiasTexto() {
    if (isWindows()) return {QStringLiteral("Segoe UI")};
    return {QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")};
}

QStringList familiasMonoespacadas() {
    if (isWindows()) return {QStringLiteral("Consolas")};
    return {QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")};
}

QString textoCaminho(const std::filesystem::path& caminho) {
    return QDir::toNativeSeparators(QString::fromStdU16String(caminho.u16string()));
}

void iniciarDestacado(const std::filesystem::path& programa, const std::filesystem::path& pastaTrabalho) {
    const QString exe = QString::fromStdU16String(programa.u16string());
    QProcess processo;
    processo.setWorkingDirectory(QString::fromStdU16String(pastaTrabalho.u16string()));
    const QFileInfo info(exe);
    if (!isWindows() && info.isFile() && !info.isExecutable()) {
        processo.setProgram(QStringLiteral("/bin/sh"));
        processo.setArguments({exe});
    } else {
        processo.setProgram(exe);
    }
    processo.setStandardInputFile(QProcess::nullDevice());
    processo.setStandardOutputFile(QProcess::nullDevice());
    processo.setStandardErrorFile(QProcess::nullDevice());
    if (!processo.startDetached())
        throw IoError(QStringLiteral("Nao foi possivel executar %1: %2")
                          .arg(textoCaminho(programa), processo.errorString())
                          .toStdString());
}

QString raizDaUnidadeAtual() {
    if (!isWindows()) return QStringLiteral("/");
    const QString atual = QDir::currentPath();  // "C:/..." or "//server/share/..."
    if (atual.size() >= 2 && atual.at(1) == QLatin1Char(':')) return atual.left(2) + QLatin1Char('/');
    return QDir::rootPath();
}

}  // namespace nortavo::plataforma
