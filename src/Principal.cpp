/*
 * Starts the installer and answers questions about its embedded properties. The entry point
 * prepares the log, the scale and the Qt application, then queues a task that applies the theme,
 * asks for the access password and opens the window. The getters share one reader that parses the
 * properties again on each call, so they keep no cached values and differ only in what they do
 * when a key is missing or blank. The only state they share is the resource path, guarded by a
 * mutex.
 */
#include "Principal.h"

#include <filesystem>
#include <map>
#include <mutex>

#include <QApplication>
#include <QLocale>
#include <QTranslator>
#include <QDir>
#include <QFile>

#include "base/ArquivosSensiveis.h"
#include "base/BuildSettings.h"
#include "base/Log.h"
#include "base/Plataforma.h"
#include "base/PropriedadesInicio.h"
#include "views/DialogosQt.h"
#include "views/FrmInstalador.h"
#include "views/GateSenha.h"
#include "views/theme/Tema.h"

namespace {

auto& logger() {
    static auto l = nortavo::log::get("nortavo.instalador.Principal");
    return l;
}

// Guards the string behind caminhoRecurso, which hands out a reference and so must be called with
// this lock held. recursoAtual returns a copy, which lets the file be read after the lock is
// released.
std::mutex mRecurso;
QString& caminhoRecurso() {
    static QString c = QStringLiteral(":/.properties");
    return c;
}

QString recursoAtual() {
    std::lock_guard lock(mRecurso);
    return caminhoRecurso();
}

// lidas tells an unreadable file from one that merely lacks a key; erro has text only for the
// former.
struct Propriedades {
    bool lidas = false;
    QString erro;
    std::map<QString, QString> valores;
};

// Plain key=value lines; blank lines and '#'/'!' comments skipped. The value is
// kept as stored (only the line end is removed); each caller decides on trimming.
Propriedades lerPropriedades() {
    Propriedades p;
    QFile f(recursoAtual());
    if (!f.open(QIODevice::ReadOnly)) {
        p.erro = f.errorString();
        return p;
    }
    const QByteArray dados = f.readAll();
    // readAll returns whatever it got before an error, so the error is checked apart and a partial
    // read is dropped instead of parsed.
    if (f.error() != QFileDevice::NoError) {
        p.erro = f.errorString();
        return p;
    }
    for (QString linha : QString::fromUtf8(dados).split(QLatin1Char('\n'))) {
        if (linha.endsWith(QLatin1Char('\r'))) linha.chop(1);
        const QString inicio = linha.trimmed();
        if (inicio.isEmpty() || inicio.startsWith(QLatin1Char('#')) || inicio.startsWith(QLatin1Char('!'))) continue;
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        if (igual < 0) continue;
        // The key is trimmed and the value is not: " version = 2.1" stores " 2.1" under "version".
        // A repeated key keeps its last value.
        p.valores[linha.left(igual).trimmed()] = linha.mid(igual + 1);
    }
    p.lidas = true;
    return p;
}

// An absent key gives nullopt, while a line "key=" gives an empty string.
std::optional<QString> valor(const Propriedades& p, const QString& chave) {
    auto it = p.valores.find(chave);
    if (it == p.valores.end()) return std::nullopt;
    return it->second;
}

// Before the application object exists, so every window gets it.
void aplicarEscala() {
    const QString escala = qEnvironmentVariable("NORTAVO_UI_SCALE").trimmed();
    // Replaces a QT_SCALE_FACTOR already in the environment; a blank setting leaves that one in
    // force.
    if (!escala.isEmpty()) qputenv("QT_SCALE_FACTOR", escala.toUtf8());
}

QString escalaEmVigor() {
    const QString v = qEnvironmentVariable("QT_SCALE_FACTOR");
    return v.isEmpty() ? QStringLiteral("null") : v;
}

// The dark theme with the program's own overrides (resources under ":/tema").
void instalarTema() { Tema::instalar(*qApp); }

}  // namespace

// The order matters: the log is started before anything here writes to it, the scale must be set
// before QApplication reads it, and protegerProcesso and the translation need the application
// object.
int Principal::main(int argc, char** argv) {
    nortavo::plataforma::usarConsoleDoPai();
    nortavo::log::iniciar(std::filesystem::path(QDir::currentPath().toStdU16String()));
    aplicarEscala();
    QApplication app(argc, argv);
    nortavo::arquivosSensiveis::protegerProcesso();
    // Every exit is explicit (access refused, the window's exits); closing the
    // password dialog must not end the event loop before the window opens.
    QApplication::setQuitOnLastWindowClosed(false);
    carregarTraducaoQt();
    nortavo::propriedades::carregar(QCoreApplication::arguments());

    logger()->info("Iniciando Instalador Nortavo versao {}", getVersao().toStdString());
    logger()->info("QT_SCALE_FACTOR={}", escalaEmVigor().toStdString());

    // Queued, so the task runs inside the event loop that exec starts; Qt ignores a quit requested
    // before the loop is running.
    QMetaObject::invokeMethod(
        &app,
        [] {
            // Static because the window created by the task is given these dialogs and outlives
            // the lambda.
            static DialogosQt dialogos;
            iniciarAplicacao(dialogos, nortavo::BuildSettings::doBuild());
        },
        Qt::QueuedConnection);
    return app.exec();
}

bool Principal::carregarTraducaoQt() {
    // installTranslator doesn't take ownership, so the translator has to last as long as the
    // application.
    static QTranslator tradutor;
    if (!tradutor.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QStringLiteral(":/traducoes")))
        return false;
    return QCoreApplication::installTranslator(&tradutor);
}

void Principal::iniciarAplicacao(Dialogos& dialogos, const nortavo::BuildSettings& settings) {
    instalarTema();
    // The theme is already installed, so it applies to the password dialog too. The return below
    // keeps the window from being created if encerrarProcesso comes back.
    if (!GateSenha::autenticar()) {
        logger()->info("Acesso negado/cancelado pelo usuario. Encerrando.");
        dialogos.encerrarProcesso();
        return;
    }
    // Lives until the process ends; every exit goes through the window.
    auto* janela = new FrmInstalador(dialogos, settings);
    janela->show();
}

// Falls back to the build's password when the file is unreadable, the key is absent or its value
// is blank. Otherwise surrounding blanks are dropped, so " abc " becomes "abc".
QString Principal::getInstallPassword() {
    const Propriedades p = lerPropriedades();
    const auto senha = p.lidas ? valor(p, QStringLiteral("nortavo.installPassword")) : std::nullopt;
    if (!senha || senha->trimmed().isEmpty()) return nortavo::BuildSettings::doBuild().fallbackPassword;
    return senha->trimmed();
}

// The token is returned untrimmed, and a key with nothing after '=' gives an empty string, not
// nullopt.
std::optional<QString> Principal::getInstallerToken() {
    const Propriedades p = lerPropriedades();
    if (!p.lidas) return std::nullopt;
    return valor(p, QStringLiteral("nortavo.secretKey"));
}

QString Principal::getVersao() {
    static const QString padrao = QStringLiteral("1.0");
    const Propriedades p = lerPropriedades();
    if (!p.lidas) {
        logger()->warn("Nao foi possivel ler a versao do .properties: {}", p.erro.toStdString());
        return padrao;
    }
    const auto versao = valor(p, QStringLiteral("version"));
    if (!versao) return padrao;
    // A value without any ASCII digit, such as an unfilled placeholder "${version}", gives "1.0";
    // "2.1.0" is returned as stored.
    const bool temDigito = std::any_of(versao->begin(), versao->end(),
                                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    return temDigito ? *versao : padrao;
}

void Principal::setRecursoPropriedades(const QString& caminho) {
    std::lock_guard lock(mRecurso);
    caminhoRecurso() = caminho;
}
