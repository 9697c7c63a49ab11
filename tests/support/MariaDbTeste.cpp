/*
 * Gives tests the connection data of the running MariaDB server and runs SQL on it through the
 * mysql command-line client. The data is read once from conexao.env and shared by the process;
 * executar writes it to a temporary option file, feeds the SQL through standard input and returns
 * the output or throws.
 */
#include "MariaDbTeste.h"

#include <atomic>
#include <stdexcept>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

namespace {

MariaDbTeste ler() {
    const QString caminho = QStringLiteral(NORTAVO_MARIADB_DIR "/conexao.env");
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw std::runtime_error("servidor MariaDB de teste ausente (" + caminho.toStdString() +
                                 "); rode pelo ctest ou inicie-o com: ctest -R mariadb_iniciar");
    MariaDbTeste s;
    for (const QByteArray& linha : arquivo.readAll().split('\n')) {
        // Splits at the first equals sign only, so PASSWORD=a=b gives a=b; lines without one are
        // skipped.
        const qsizetype igual = linha.indexOf('=');
        if (igual < 0) continue;
        const QByteArray chave = linha.left(igual);
        const QString valor = QString::fromUtf8(linha.mid(igual + 1));
        if (chave == "HOST") s.host = valor;
        else if (chave == "PORT") s.porta = valor;
        else if (chave == "USER") s.usuario = valor;
        else if (chave == "PASSWORD") s.senha = valor;
        else if (chave == "SOCKET") s.socket = valor.toStdString();
    }
    return s;
}

}  // namespace

const MariaDbTeste& MariaDbTeste::servidor() {
    // Read on first use; if ler throws, the next call tries again.
    static const MariaDbTeste s = ler();
    return s;
}

QString MariaDbTeste::nomeBanco(const QString& base) {
    // Process id and counter keep names apart between parallel test programs and within one: base
    // erp in process 4242 gives erp_4242_1, then erp_4242_2.
    static std::atomic<int> contador{0};
    return QStringLiteral("%1_%2_%3").arg(base).arg(QCoreApplication::applicationPid()).arg(++contador);
}

QString MariaDbTeste::executar(const QString& sql) const {
    QTemporaryFile opcoes;
    if (!opcoes.open()) throw std::runtime_error("arquivo de opcoes de teste");
    opcoes.write(QStringLiteral("[client]\nuser=%1\npassword=\"%2\"\nhost=%3\nport=%4\n")
                     .arg(usuario, senha, host, porta)
                     .toUtf8());
    // The client opens the file by name, so buffered bytes must be written out before it starts.
    opcoes.flush();
    QProcess cliente;
    // The client accepts --defaults-file only as its first option, so the others follow it.
    cliente.start(QStringLiteral("mysql"), {QStringLiteral("--defaults-file=") + opcoes.fileName(),
                                            QStringLiteral("--batch"), QStringLiteral("--skip-column-names"),
                                            QStringLiteral("--default-character-set=utf8mb4")});
    if (!cliente.waitForStarted()) throw std::runtime_error("mysql nao iniciou: " + cliente.errorString().toStdString());
    cliente.write(sql.toUtf8());
    // End of input is what makes the client finish.
    cliente.closeWriteChannel();
    cliente.waitForFinished(60000);
    if (cliente.exitStatus() != QProcess::NormalExit || cliente.exitCode() != 0)
        throw std::runtime_error("SQL de teste falhou: " + cliente.readAllStandardError().toStdString());
    return QString::fromUtf8(cliente.readAllStandardOutput()).trimmed();
}
