// Download benchmark helper: "serve FILE PORTFILE" serves one file on an
// ephemeral loopback port for every GET; "get BASEURL DEST" downloads it once
// through ClienteApi, as the installer does.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <httplib.h>

#include "remote/ClienteApi.h"

namespace {

int servir(const std::string& arquivo, const std::string& arquivoPorta) {
    httplib::Server srv;
    srv.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        auto in = std::make_shared<std::ifstream>(arquivo, std::ios::binary);
        in->seekg(0, std::ios::end);
        const auto tamanho = static_cast<size_t>(in->tellg());
        in->seekg(0);
        res.set_content_provider(tamanho, "application/octet-stream",
                                 [in](size_t, size_t, httplib::DataSink& sink) {
                                     static thread_local char buf[256 * 1024];
                                     in->read(buf, sizeof buf);
                                     const auto n = in->gcount();
                                     return n > 0 && sink.write(buf, static_cast<size_t>(n));
                                 });
    });
    const int porta = srv.bind_to_any_port("127.0.0.1");
    if (porta <= 0) return 1;
    std::ofstream(arquivoPorta) << porta << "\n";
    return srv.listen_after_bind() ? 0 : 1;
}

int baixar(const std::string& base, const std::string& destino) {
    ClienteApi api(QString::fromStdString(base), QStringLiteral("bench"));
    int64_t total = 0;
    std::cout.setstate(std::ios::failbit);  // the per-attempt line is not what is measured
    api.downloadFile(QStringLiteral("bench.bin"), destino, [&](int64_t n) { total += n; });
    std::cout.clear();
    std::fprintf(stderr, "%lld\n", static_cast<long long>(total));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string modo = argc > 1 ? argv[1] : "";
    if (modo == "serve" && argc == 4) return servir(argv[2], argv[3]);
    if (modo == "get" && argc == 4) {
        try {
            return baixar(argv[2], argv[3]);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
    }
    std::cerr << "usage: bench-remote serve FILE PORTFILE | get BASEURL DEST\n";
    return 2;
}
