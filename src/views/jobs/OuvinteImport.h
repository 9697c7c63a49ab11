#pragma once

#include <functional>
#include <memory>

#include "mysql/MySqlImporter.h"

class StageProgress;

// The window's side of the importer's reports, on the worker: each file moves
// the import card's bar to its position and puts its name in the card's log;
// each message goes to the log as it is.
class OuvinteImport : public MySqlImporter::ImportProgress {
public:
    using Registrar = std::function<void(const QString&)>;  // appends one line to the card's log

    OuvinteImport(std::shared_ptr<StageProgress> progresso, Registrar registrar);

    void onArquivo(const QString& nome, int atual, int total) override;
    void onMensagem(const QString& msg) override;

private:
    std::shared_ptr<StageProgress> progresso_;
    Registrar registrar_;
};
