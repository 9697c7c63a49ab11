/*
 * Turns the text typed for the folder into a path proved writable, or into the status text of what
 * went wrong. validar trims the text, has caminhoAbsoluto make the path, creates the missing
 * folders and then creates and removes a probe file; the first step that fails ends the run.
 * caminhoAbsoluto reports by throwing, which validar turns into a message.
 */
#include "ValidacaoPasta.h"

#include <system_error>

#include <QDateTime>
#include <QFile>

#include "base/Falha.h"
#include "base/Plataforma.h"

namespace fs = std::filesystem;

namespace {

QString mensagemOuNull(const std::string& m) {
    return m.empty() ? QStringLiteral("null") : QString::fromStdString(m);
}

}  // namespace

fs::path ValidacaoPasta::caminhoAbsoluto(const QString& texto) {
    // The operating system would cut the name at a NUL and use another folder.
    if (texto.contains(QChar(u'\0'))) throw nortavo::Falha("caractere nulo no caminho");
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(texto.toStdU16String()), ec);
    if (ec) throw nortavo::Falha("pasta de trabalho inacessivel (" + ec.message() + ")");
    p = p.lexically_normal();
    // A path typed as "C:/a/b/" still ends in a separator after normalising and so has an empty
    // file name; its parent "C:/a/b" is the same folder without it. A bare root such as "C:/" has
    // no relative part and stays as it is.
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

QString ValidacaoPasta::nomeArquivoTeste() {
    return QStringLiteral(".write-test-") + QString::number(QDateTime::currentMSecsSinceEpoch());
}

ValidacaoPasta::Resultado ValidacaoPasta::validar(const QString& texto) {
    const QString aparado = texto.trimmed();
    if (aparado.isEmpty()) return {{}, QStringLiteral("Informe uma pasta de instalacao.")};

    fs::path pasta;
    try {
        pasta = caminhoAbsoluto(aparado);
    } catch (const std::exception& e) {
        return {{}, QStringLiteral("Caminho invalido: ") + mensagemOuNull(e.what())};
    }

    std::error_code ec;
    fs::create_directories(pasta, ec);
    // A folder that exists already sets no error, so choosing it again passes.
    if (ec)
        return {{},
                QStringLiteral("Nao foi possivel criar a pasta: ") +
                    QStringLiteral("%1: %2").arg(nortavo::plataforma::textoCaminho(pasta),
                                                 mensagemOuNull(ec.message()))};

    // Exclusive creation: an existing file of that name fails the test too.
    QFile teste(QString::fromStdU16String((pasta / nomeArquivoTeste().toStdU16String()).u16string()));
    if (!teste.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return {{}, QStringLiteral("Sem permissao de escrita na pasta escolhida.")};
    teste.close();
    // A folder that takes the file but doesn't let it be deleted is refused too.
    if (!teste.remove()) return {{}, QStringLiteral("Sem permissao de escrita na pasta escolhida.")};

    return {pasta, {}};
}
