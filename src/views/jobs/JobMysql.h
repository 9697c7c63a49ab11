#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "mysql/MySqlDetector.h"
#include "views/jobs/DadosConexao.h"

// The connection check that "Verificar conexao" queues on the worker: the form
// is read on the UI thread while the job waits, then the service is asked and,
// only when it runs, a login is tried. The job touches no widget: what it has
// to say goes through the window's callbacks, each posted to the UI thread.
class JobMysql {
public:
    using Postar = std::function<void(std::function<void()>)>;

    struct Janela {
        std::function<void()> lerFormulario;         // runs on the UI thread, the job waiting
        std::function<DadosConexao()> dadosConexao;  // the data the last read left
        std::function<void()> servicoAusente;
        std::function<void()> servicoDetectado;
        std::function<void(MySqlDetector::ResultadoConexao)> resultado;
        Postar postar;  // runs a task later on the UI thread
    };

    JobMysql(std::shared_ptr<const MySqlDetector> detector, Janela janela);

    void operator()() const;

    // The connection data a form read gives: every field trimmed; the typed
    // password only when the box is ticked and it is not blank, else the default.
    static DadosConexao lerFormulario(const QString& host, const QString& porta, const QString& usuario,
                                      const QString& database, bool senhaCustom, const QString& senha,
                                      const QString& senhaPadrao);

private:
    void verificar() const;

    std::shared_ptr<const MySqlDetector> detector_;
    Janela janela_;
};
