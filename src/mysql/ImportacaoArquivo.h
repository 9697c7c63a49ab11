#pragma once

#include <chrono>
#include <filesystem>

#include <QString>
#include <QStringList>

// One client run that reads one SQL file on its standard input: the framing
// header, the file's bytes unchanged, the trailer, then the input is closed.
// Standard output is discarded and standard error collected meanwhile, so the
// child never stalls on a full pipe; the file is streamed, never held whole.
class ImportacaoArquivo {
public:
    // How long a client may take before it is killed and the run counts as
    // a time-out; the worker's stop request kills it at once whatever these say.
    struct Prazos {
        // Wait for the exit once the input is closed: from the end of the
        // client's error output, or at once after a failure.
        std::chrono::milliseconds fim = std::chrono::seconds(120);
        // Most time the client may go without taking input or writing to its
        // error output, while it runs with that output open (and, during the
        // feed, whatever that output does). Hours: no statement of a base
        // database runs for anything near that, while a client stuck on a
        // server that never answers is still given up on within a working day.
        std::chrono::milliseconds semSinal = std::chrono::hours(4);
    };

    struct Desfecho {
        enum class Tipo { Terminou, Timeout, Falha };
        Tipo tipo = Tipo::Falha;
        int exitCode = 0;
        QString erro;   // the child's standard error, line by line
        QString falha;  // what went wrong when tipo is Falha
    };

    static const QByteArray CABECALHO;
    static const QByteArray RODAPE;

    ImportacaoArquivo(QStringList comando, std::filesystem::path arquivo, Prazos prazos);

    Desfecho executar();

private:
    QStringList comando_;
    std::filesystem::path arquivo_;
    Prazos prazos_;
};
