// Unpacks one archive with ZipUtil, as the installer does: nortavo-bench-zip <archive> <destination>
#include <cstdio>
#include <exception>

#include "base/Falha.h"
#include "core/ZipUtil.h"

namespace {
// Mirrors the installer's cheapest real callback: count the bytes, nothing more.
struct Contador : ZipUtil::Progress {
    int64_t bytes = 0;
    void add(int64_t n, const QString&) override { bytes += n; }
};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: %s <arquivo.zip> <destino>\n", argv[0]);
        return 2;
    }
    try {
        Contador c;
        ZipUtil::extractWithProgress(argv[1], argv[2], c);
        return c.bytes > 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
