// nortavo-bench-zip <archive> <destination>
//     unpacks the archive with ZipUtil, as the installer does;
// nortavo-bench-zip inflar <archive> [rounds]
//     inflates every deflated entry to nowhere, CRC-32 included, with plain zlib
//     and with ZipInflater (ISA-L), both from the same 256 KiB buffers, and prints
//     each one's best round in MB/s of output: the inflater alone, without the disk.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <zip.h>
#include <zlib.h>

#include "base/Falha.h"
#include "core/ZipInflater.h"
#include "core/ZipUtil.h"

namespace {

// Mirrors the installer's cheapest real callback: count the bytes, nothing more.
struct Contador : ZipUtil::Progress {
    int64_t bytes = 0;
    void add(int64_t n, const QString&) override { bytes += n; }
};

using Arquivo = std::unique_ptr<zip_t, decltype(&zip_discard)>;

Arquivo abrir(const char* caminho) {
    int erro = 0;
    Arquivo z(zip_open(caminho, ZIP_RDONLY, &erro), zip_discard);
    if (!z) throw std::runtime_error(std::string(caminho) + ": zip_open " + std::to_string(erro));
    return z;
}

std::vector<zip_stat_t> deflatedos(zip_t* z) {
    std::vector<zip_stat_t> lista;
    for (zip_int64_t i = 0, n = zip_get_num_entries(z, 0); i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, i, 0, &st) == 0 && st.comp_method == ZIP_CM_DEFLATE) lista.push_back(st);
    }
    return lista;
}

// zlib as ZipInflater used it before ISA-L: raw inflate, CRC-32 of the output.
uint64_t comZlib(zip_t* z, const zip_stat_t& st) {
    static std::vector<Bytef> entrada(256 * 1024), saida(256 * 1024);
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen_index(z, st.index, ZIP_FL_COMPRESSED), zip_fclose);
    z_stream s{};
    if (!f || inflateInit2(&s, -MAX_WBITS) != Z_OK) throw std::runtime_error("zlib: abertura");
    uLong crc = crc32_z(0, nullptr, 0);
    uint64_t total = 0;
    for (int r = Z_OK; r != Z_STREAM_END;) {
        if (s.avail_in == 0) {
            const zip_int64_t n = zip_fread(f.get(), entrada.data(), entrada.size());
            if (n <= 0) throw std::runtime_error("zlib: dados acabaram");
            s.next_in = entrada.data();
            s.avail_in = static_cast<uInt>(n);
        }
        s.next_out = saida.data();
        s.avail_out = static_cast<uInt>(saida.size());
        r = inflate(&s, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) throw std::runtime_error("zlib: inflate " + std::to_string(r));
        const size_t feito = saida.size() - s.avail_out;
        crc = crc32_z(crc, saida.data(), feito);
        total += feito;
    }
    inflateEnd(&s);
    if (crc != st.crc) throw std::runtime_error("zlib: CRC");
    return total;
}

uint64_t comZipInflater(zip_t* z, const zip_stat_t& st) {
    static ZipInflater inflater;
    inflater.open(z, st, st.name);
    uint64_t total = 0;
    for (auto p = inflater.next(); !p.empty(); p = inflater.next()) total += p.size();
    return total;
}

double melhorMBps(zip_t* z, const std::vector<zip_stat_t>& lista, int rodadas,
                  const std::function<uint64_t(zip_t*, const zip_stat_t&)>& inflar) {
    double melhor = 0;
    for (int r = 0; r < rodadas; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        uint64_t bytes = 0;
        for (const auto& st : lista) bytes += inflar(z, st);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        melhor = std::max(melhor, bytes / 1e6 / s);
    }
    return melhor;
}

int inflar(const char* caminho, int rodadas) {
    const Arquivo z = abrir(caminho);
    const auto lista = deflatedos(z.get());
    // Alternating rounds, so neither side gets the quieter moments of a shared machine.
    double zlib = 0, isal = 0;
    for (int r = 0; r < rodadas; ++r) {
        zlib = std::max(zlib, melhorMBps(z.get(), lista, 1, comZlib));
        isal = std::max(isal, melhorMBps(z.get(), lista, 1, comZipInflater));
    }
    std::printf("zlib=%.0f isal=%.0f\n", zlib, isal);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 3 && argc <= 4 && std::string(argv[1]) == "inflar")
            return inflar(argv[2], argc == 4 ? std::atoi(argv[3]) : 3);
        if (argc != 3) {
            std::fprintf(stderr, "uso: %s <arquivo.zip> <destino> | inflar <arquivo.zip> [rodadas]\n", argv[0]);
            return 2;
        }
        Contador c;
        ZipUtil::extractWithProgress(argv[1], argv[2], c);
        return c.bytes > 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
