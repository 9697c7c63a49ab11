#pragma once

#include "Opcoes.h"

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace nortavo::standin {

// The outside services the installer talks to, played from a folder of
// sample artifacts: the release service below /api/v1, the runtime vendor's
// metadata query and archive, and the MySQL package file server.
class ServidorStandin {
public:
    explicit ServidorStandin(Opcoes opcoes);

    // Binds 127.0.0.1 (port 0: any free port) and returns the port, or -1.
    int abrir();
    // Serves until the process ends.
    bool servir();

private:
    void registrarRotas();
    bool autorizado(const httplib::Request& req, httplib::Response& res) const;
    void listarPasta(const httplib::Request& req, httplib::Response& res) const;
    void servirArquivo(const std::string& relativo, httplib::Response& res, bool semTamanho);
    void responderMetadata(const httplib::Request& req, httplib::Response& res) const;
    std::string pacoteJson() const;

    Opcoes opcoes_;
    std::filesystem::path raiz_;
    std::string arquivoJdk_;
    int porta_ = -1;
    std::atomic<int> falhasRestantes_;
    std::atomic<int> quedasRestantes_;
    httplib::Server http_;
};

}  // namespace nortavo::standin
