// Download benchmark helper: "get BASEURL DEST" downloads the file once through
// ClienteApi, as the installer does (run.sh serves it with nginx).
#include <cstdio>
#include <iostream>
#include <string>

#include "remote/ClienteApi.h"

namespace {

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
    if (modo == "get" && argc == 4) {
        try {
            return baixar(argv[2], argv[3]);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
    }
    std::cerr << "usage: bench-remote get BASEURL DEST\n";
    return 2;
}
