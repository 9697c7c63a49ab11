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
    // A client that runs with its error output open is never cut short: one
    // long statement may keep it silent for hours; the worker's stop request
    // kills it at once.
    struct Prazos {
        // Wait for the exit once the input is closed: from the end of the
        // client's error output, or at once after a failure.
        std::chrono::milliseconds fim = std::chrono::seconds(120);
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
