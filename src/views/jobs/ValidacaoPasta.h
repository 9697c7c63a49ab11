#pragma once

#include <filesystem>

#include <QString>

// The checks of the folder step, in their order: the typed text made into an
// absolute, normalised folder that exists (created with its parents) and takes
// a new file. Runs on the calling thread and blocks for as long as the file
// system takes.
class ValidacaoPasta {
public:
    struct Resultado {
        std::filesystem::path pasta;  // set when `erro` is empty
        QString erro;                 // the status text of the first check that failed
    };

    static Resultado validar(const QString& texto);

    // The one conversion of a typed text into a path: absolute against the
    // process's working directory, "." and ".." resolved, no trailing separator.
    // Throws nortavo::Falha when the text can't be a path or the working
    // directory can't be read.
    static std::filesystem::path caminhoAbsoluto(const QString& texto);

    // ".write-test-" and the milliseconds since 1970-01-01 UTC.
    static QString nomeArquivoTeste();
};
