#include "ZipInflater.h"

#include <vector>

#include <zip.h>
#include <zlib.h>

#include "base/Falha.h"

using nortavo::IoError;

namespace {

constexpr size_t TAMANHO_ENTRADA = 256 * 1024;
// zlib copies up to 32 KiB of every call's output into its window, so a larger
// output buffer makes that copy a smaller share.
constexpr size_t TAMANHO_SAIDA = 256 * 1024;

struct FechaEntrada {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

enum class Modo { Libzip, Armazenado, Deflate };

}  // namespace

struct ZipInflater::Estado {
    z_stream z{};
    std::vector<char> entrada = std::vector<char>(TAMANHO_ENTRADA);
    std::vector<char> saida = std::vector<char>(TAMANHO_SAIDA);
    std::unique_ptr<zip_file_t, FechaEntrada> arquivo;
    std::string origem;
    Modo modo = Modo::Libzip;
    uLong crc = 0;
    uLong crcEsperado = 0;
    bool fimDoFluxo = false;

    size_t ler(char* buffer, size_t tamanho) {
        const zip_int64_t n = zip_fread(arquivo.get(), buffer, tamanho);
        if (n < 0) throw IoError(origem + ": " + zip_file_strerror(arquivo.get()));
        return static_cast<size_t>(n);
    }

    std::span<const char> entregar(size_t n) {
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(saida.data()), n);
        return {saida.data(), n};
    }

    std::span<const char> fim() {
        arquivo.reset();
        if (modo != Modo::Libzip && crc != crcEsperado) throw IoError(origem + ": CRC error");
        return {};
    }

    std::span<const char> proximoDeflate() {
        while (!fimDoFluxo) {
            if (z.avail_in == 0) {
                const size_t n = ler(entrada.data(), entrada.size());
                if (n == 0) throw IoError(origem + ": dados comprimidos terminam antes do fim");
                z.next_in = reinterpret_cast<Bytef*>(entrada.data());
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = reinterpret_cast<Bytef*>(saida.data());
            z.avail_out = static_cast<uInt>(saida.size());
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
                throw IoError(origem + ": " + (z.msg ? z.msg : "inflate " + std::to_string(r)));
            fimDoFluxo = r == Z_STREAM_END;
            if (const size_t feito = saida.size() - z.avail_out) return entregar(feito);
        }
        return fim();
    }
};

ZipInflater::ZipInflater() : estado_(std::make_unique<Estado>()) {
    if (inflateInit2(&estado_->z, -MAX_WBITS) != Z_OK) throw IoError("zlib: inflateInit2");
}

ZipInflater::~ZipInflater() { inflateEnd(&estado_->z); }

void ZipInflater::open(zip_t* z, const zip_stat_t& st, std::string origem) {
    Estado& e = *estado_;
    e.arquivo.reset();
    e.origem = std::move(origem);
    const bool claro = !(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method == ZIP_EM_NONE;
    const bool conhecido = (st.valid & ZIP_STAT_COMP_METHOD) && (st.valid & ZIP_STAT_CRC);
    e.modo = !claro || !conhecido                  ? Modo::Libzip
             : st.comp_method == ZIP_CM_STORE   ? Modo::Armazenado
             : st.comp_method == ZIP_CM_DEFLATE ? Modo::Deflate
                                                : Modo::Libzip;  // libzip decompresses, decrypts or refuses
    e.arquivo.reset(zip_fopen_index(z, st.index, e.modo == Modo::Libzip ? 0 : ZIP_FL_COMPRESSED));
    if (!e.arquivo) throw IoError(e.origem + ": " + zip_strerror(z));
    e.crc = crc32_z(0, nullptr, 0);
    e.crcEsperado = st.crc;
    e.fimDoFluxo = false;
    e.z.avail_in = 0;
    if (e.modo == Modo::Deflate && inflateReset(&e.z) != Z_OK) throw IoError(e.origem + ": inflateReset");
}

std::span<const char> ZipInflater::next() {
    Estado& e = *estado_;
    if (!e.arquivo) return {};
    switch (e.modo) {
        case Modo::Deflate:
            return e.proximoDeflate();
        case Modo::Armazenado:
            if (const size_t n = e.ler(e.saida.data(), e.saida.size())) return e.entregar(n);
            return e.fim();
        case Modo::Libzip:  // libzip checks the CRC itself
            if (const size_t n = e.ler(e.saida.data(), e.saida.size())) return {e.saida.data(), n};
            return e.fim();
    }
    return {};
}
