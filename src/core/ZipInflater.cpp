/*
 * Reads zip entries one at a time and hands out their bytes in blocks of up to 256 KiB. open picks
 * one of three modes from the entry's stat record; next then serves blocks in that mode until fim
 * closes the entry, settles the CRC and returns an empty span. Decoder, buffers and running CRC
 * sit in Estado and are reused from entry to entry, so open has to reset whatever the last one
 * left.
 */
#include "ZipInflater.h"

#include <vector>

#include <isa-l.h>
#include <zip.h>

#include "base/Falha.h"

using nortavo::IoError;

namespace {

constexpr size_t TAMANHO_ENTRADA = 256 * 1024;
constexpr size_t TAMANHO_SAIDA = 256 * 1024;

struct FechaEntrada {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

enum class Modo { Libzip, Armazenado, Deflate };

std::string falhaDoInflate(int codigo) {
    switch (codigo) {
        case ISAL_INVALID_BLOCK: return "dados comprimidos inválidos (bloco inválido)";
        case ISAL_INVALID_SYMBOL: return "dados comprimidos inválidos (símbolo inválido)";
        case ISAL_INVALID_LOOKBACK: return "dados comprimidos inválidos (distância inválida)";
        // The no-headway check passes on codes that are not errors, so success needs a message
        // too.
        case ISAL_DECOMP_OK: return "dados comprimidos inválidos";
        default: return "dados comprimidos inválidos (código " + std::to_string(codigo) + ")";
    }
}

}  // namespace

struct ZipInflater::Estado {
    inflate_state isal{};  // about 90 KiB, so it lives here on the heap with the buffers
    std::vector<uint8_t> entrada = std::vector<uint8_t>(TAMANHO_ENTRADA);
    std::vector<uint8_t> saida = std::vector<uint8_t>(TAMANHO_SAIDA);
    std::unique_ptr<zip_file_t, FechaEntrada> arquivo;
    std::string origem;
    Modo modo = Modo::Libzip;
    uint32_t crc = 0;
    uint32_t crcEsperado = 0;

    [[noreturn]] void falharCrc() const { throw IoError(origem + ": dados corrompidos (CRC-32 não confere)"); }

    size_t ler(uint8_t* buffer, size_t tamanho) {
        const zip_int64_t n = zip_fread(arquivo.get(), buffer, tamanho);
        if (n < 0) {
            // A mismatch found by libzip itself gets the same message as one found here.
            if (zip_error_code_zip(zip_file_get_error(arquivo.get())) == ZIP_ER_CRC) falharCrc();
            throw IoError(origem + ": " + zip_file_strerror(arquivo.get()));
        }
        return static_cast<size_t>(n);
    }

    std::span<const char> entregar(size_t n) {
        crc = crc32_gzip_refl(crc, saida.data(), n);  // zlib's CRC-32, several times faster
        return {reinterpret_cast<const char*>(saida.data()), n};
    }

    std::span<const char> fim() {
        arquivo.reset();
        // In Libzip mode the blocks bypass entregar and crc stays 0, so comparing it would reject
        // good entries.
        if (modo != Modo::Libzip && crc != crcEsperado) falharCrc();
        return {};
    }

    std::span<const char> proximoDeflate() {
        while (isal.block_state != ISAL_BLOCK_FINISH) {
            // Once all input is decoded the inflater may still hold output to hand over.
            if (isal.avail_in == 0 && isal.block_state != ISAL_BLOCK_INPUT_DONE) {
                const size_t n = ler(entrada.data(), entrada.size());
                // The final block has not been decoded yet, so running out of input means a
                // truncated entry.
                if (n == 0) throw IoError(origem + ": dados comprimidos terminam antes do fim");
                isal.next_in = entrada.data();
                isal.avail_in = static_cast<uint32_t>(n);
            }
            // Kept to measure headway. A pass that consumes input but yields no output just loops,
            // because returning an empty span would tell the caller that the entry had ended.
            const uint32_t antes = isal.avail_in;
            isal.next_out = saida.data();
            isal.avail_out = static_cast<uint32_t>(saida.size());
            const int r = isal_inflate(&isal);
            if (r < 0) throw IoError(origem + ": " + falhaDoInflate(r));
            const size_t feito = saida.size() - isal.avail_out;
            if (feito > 0) return entregar(feito);
            if (isal.avail_in == antes && isal.block_state != ISAL_BLOCK_FINISH)
                throw IoError(origem + ": " + falhaDoInflate(r));  // no headway: never loop on it
        }
        return fim();
    }
};

ZipInflater::ZipInflater() : estado_(std::make_unique<Estado>()) {}

ZipInflater::~ZipInflater() = default;

void ZipInflater::open(zip_t* z, const zip_stat_t& st, std::string origem) {
    Estado& e = *estado_;
    // Closed first, so that if opening fails below, next finds no entry and returns empty.
    e.arquivo.reset();
    e.origem = std::move(origem);
    const bool claro = !(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method == ZIP_EM_NONE;
    // Without a recorded method or CRC the data can't be decoded and checked here, so libzip takes
    // over.
    const bool conhecido = (st.valid & ZIP_STAT_COMP_METHOD) && (st.valid & ZIP_STAT_CRC);
    e.modo = !claro || !conhecido                  ? Modo::Libzip
             : st.comp_method == ZIP_CM_STORE   ? Modo::Armazenado
             : st.comp_method == ZIP_CM_DEFLATE ? Modo::Deflate
                                                : Modo::Libzip;  // libzip decompresses, decrypts or refuses
    // ZIP_FL_COMPRESSED yields the bytes as archived, which for a stored entry already are its
    // content.
    e.arquivo.reset(zip_fopen_index(z, st.index, e.modo == Modo::Libzip ? 0 : ZIP_FL_COMPRESSED));
    if (!e.arquivo) throw IoError(e.origem + ": " + zip_strerror(z));
    e.crc = 0;
    e.crcEsperado = st.crc;
    if (e.modo == Modo::Deflate) {
        isal_inflate_init(&e.isal);  // raw deflate, no check of its own
        // Input left from the previous entry must not reach this one; a zero count also makes
        // proximoDeflate read before it inflates.
        e.isal.next_in = nullptr;
        e.isal.avail_in = 0;
    }
}

std::span<const char> ZipInflater::next() {
    Estado& e = *estado_;
    // Holds before open, after the end and after a CRC failure, since fim releases the entry
    // before it throws. A caller that swallowed that exception would see a normal end.
    if (!e.arquivo) return {};
    switch (e.modo) {
        case Modo::Deflate:
            return e.proximoDeflate();
        case Modo::Armazenado:
            if (const size_t n = e.ler(e.saida.data(), e.saida.size())) return e.entregar(n);
            return e.fim();
        case Modo::Libzip:  // libzip checks the CRC itself
            if (const size_t n = e.ler(e.saida.data(), e.saida.size()))
                return {reinterpret_cast<const char*>(e.saida.data()), n};
            return e.fim();
    }
    return {};
}
