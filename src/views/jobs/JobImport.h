#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QString>

#include "mysql/MySqlImporter.h"
#include "views/jobs/DadosConexao.h"
#include "views/jobs/OuvinteImport.h"

class StageProgress;

// The import job that entering step 3 (or "Iniciar Import") queues on the
// worker: sizes the import card's bar by the dump folder's SQL files and runs
// the importer with the connection data of the last check. Its outcome goes to
// the window's callbacks, posted to the UI thread after every refresh and log
// line of the job.
class JobImport {
public:
    using Postar = std::function<void(std::function<void()>)>;

    struct Janela {
        std::function<DadosConexao()> dadosConexao;
        std::function<void(MySqlImporter::ResultadoImport)> resultado;
        std::function<void(QString mensagem)> falha;  // a failure the importer did not turn into a result
        Postar postar;                                // runs a task later on the UI thread
    };

    JobImport(std::shared_ptr<const MySqlImporter> importer, std::shared_ptr<StageProgress> progresso,
              OuvinteImport::Registrar registrar, std::filesystem::path dump, Janela janela);

    void operator()() const;

private:
    std::shared_ptr<const MySqlImporter> importer_;
    std::shared_ptr<StageProgress> progresso_;
    OuvinteImport::Registrar registrar_;
    std::filesystem::path dump_;
    Janela janela_;
};
