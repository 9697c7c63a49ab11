#include "ZipUtil.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <QFile>
#include <QStringDecoder>
#include <zip.h>

#include "ZipInflater.h"
#include "base/Falha.h"
#include "base/Plataforma.h"

namespace fs = std::filesystem;
using nortavo::IoError;

namespace {

const QString TEXTO_PROGRESSO = QStringLiteral("Extraindo arquivos...");
constexpr qint64 TAMANHO_PEDACO = 65536;
constexpr zip_uint16_t EXTRA_NTFS = 0x000a;
constexpr zip_uint16_t EXTRA_UNIX_TIME = 0x5455;
constexpr int64_t AUSENTE = -1;

struct FechaArquivo {
    // Read-only: discarding frees everything and never rewrites the archive.
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Arquivo = std::unique_ptr<zip_t, FechaArquivo>;

std::string texto(const fs::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

Arquivo abrir(const fs::path& archive) {
    int codigo = 0;
    zip_t* z = zip_open(texto(archive).c_str(), ZIP_RDONLY, &codigo);
    if (!z) {
        zip_error_t erro;
        zip_error_init_with_code(&erro, codigo);
        const std::string mensagem = texto(archive) + ": " + zip_error_strerror(&erro);
        zip_error_fini(&erro);
        throw IoError(mensagem);
    }
    return Arquivo(z);
}

zip_int64_t contarEntradas(zip_t* z, const fs::path& archive) {
    const zip_int64_t n = zip_get_num_entries(z, 0);
    if (n < 0) throw IoError(texto(archive) + ": " + zip_strerror(z));
    return n;
}

zip_stat_t lerStat(zip_t* z, zip_uint64_t i, const fs::path& archive) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, i, ZIP_FL_ENC_RAW, &st) != 0) throw IoError(texto(archive) + ": " + zip_strerror(z));
    return st;
}

// Names are UTF-8 whatever the entry's flag says; anything else is refused.
QString nomeUtf8(const char* bruto, zip_uint64_t i, const fs::path& archive) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString nome = utf8(QByteArrayView(bruto));
    if (utf8.hasError())
        throw IoError("Nome de entrada inválido (não é UTF-8) na entrada " + std::to_string(i) + " de " +
                      texto(archive) + ": '" + nome.toStdString() + "'");
    return nome;
}

// Splits on both platforms' separators, so an archive behaves the same wherever it is unpacked.
std::vector<QString> segmentos(const QString& nome) {
    std::vector<QString> partes;
    qsizetype inicio = 0;
    for (qsizetype k = 0; k <= nome.size(); ++k) {
        if (k == nome.size() || nome[k] == u'/' || nome[k] == u'\\') {
            partes.push_back(nome.mid(inicio, k - inicio));
            inicio = k + 1;
        }
    }
    return partes;
}

bool absolutoEmAlgumaPlataforma(const QString& nome) {
    if (nome.startsWith(u'/') || nome.startsWith(u'\\')) return true;
    return nome.size() >= 2 && nome[1] == u':' && nome[0].isLetter() && nome[0].unicode() < 128;  // "C:" and "C:x"
}

// Windows drops trailing dots and spaces, so "..." or ".. " would mean a parent there.
bool especialNoWindows(const QString& seg) {
    qsizetype fim = seg.size();
    while (fim > 0 && (seg[fim - 1] == u'.' || seg[fim - 1] == u' ')) --fim;
    return fim == 0;
}

// destination joined with the name and normalised, or nothing when that leaves
// the destination. Compared segment by segment, before anything is created.
std::optional<fs::path> resolverAlvo(const fs::path& destination, const QString& nome) {
    if (absolutoEmAlgumaPlataforma(nome)) return std::nullopt;
    std::vector<QString> abaixo;   // segments below the destination
    int acima = 0;                 // how far the name has climbed above it
    for (const QString& seg : segmentos(nome)) {
        if (seg.isEmpty() || seg == u".") continue;
        if (seg == u"..") {
            if (!abaixo.empty()) abaixo.pop_back();
            else ++acima;
            continue;
        }
        if (especialNoWindows(seg)) return std::nullopt;
        if (acima > 0) return std::nullopt;  // climbed out and came back down: outside, or at best ambiguous
        abaixo.push_back(seg);
    }
    if (acima > 0) return std::nullopt;
    fs::path alvo = destination;
    for (const QString& seg : abaixo) {
        const fs::path parte(seg.toStdU16String());
        // A segment the platform reads as a root ("C:x" on Windows) would replace the whole path.
        if (parte.has_root_path() || std::next(parte.begin()) != parte.end()) return std::nullopt;
        alvo /= parte;
    }
    return alvo;
}

// Epoch milliseconds of an NTFS field (100 ns ticks since 1601), or nothing.
std::optional<int64_t> tempoNtfs(const zip_uint8_t* d, zip_uint16_t len) {
    auto le = [d](size_t pos, int bytes) {
        uint64_t v = 0;
        for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | d[pos + b];
        return v;
    };
    for (size_t pos = 4; pos + 4 <= len;) {  // 4 reserved bytes, then tagged attributes
        const auto tag = le(pos, 2), tamanho = le(pos + 2, 2);
        if (tag == 1 && tamanho >= 8 && pos + 4 + 8 <= len) {
            // Unsigned throughout: any tick count gives a value, and times before 1970 stay negative.
            constexpr uint64_t TICKS_ATE_1970 = 116444736000000000ULL;
            const uint64_t ticks = le(pos + 4, 8);
            if (ticks >= TICKS_ATE_1970) return static_cast<int64_t>((ticks - TICKS_ATE_1970) / 10000);
            return -static_cast<int64_t>((TICKS_ATE_1970 - ticks) / 10000);
        }
        pos += 4 + tamanho;
    }
    return std::nullopt;
}

// Epoch milliseconds of an extended-timestamp field's modification time, or nothing.
std::optional<int64_t> tempoUnix(const zip_uint8_t* d, zip_uint16_t len) {
    if (len < 5 || (d[0] & 1) == 0) return std::nullopt;
    const auto s = static_cast<int32_t>(uint32_t(d[1]) | uint32_t(d[2]) << 8 | uint32_t(d[3]) << 16 | uint32_t(d[4]) << 24);
    return int64_t{s} * 1000;
}

std::optional<int64_t> tempoExtra(zip_t* z, zip_uint64_t i, zip_uint16_t id) {
    for (const zip_flags_t onde : {ZIP_FL_CENTRAL, ZIP_FL_LOCAL}) {
        zip_uint16_t len = 0;
        const zip_uint8_t* d = zip_file_extra_field_get_by_id(z, i, id, 0, &len, onde);
        if (!d) continue;
        if (auto t = id == EXTRA_NTFS ? tempoNtfs(d, len) : tempoUnix(d, len)) return t;
    }
    return std::nullopt;
}

// From the NTFS or extended-timestamp field when present, else the DOS time,
// which libzip already reads as local time.
int64_t tempoModificacao(zip_t* z, zip_uint64_t i, const zip_stat_t& st) {
    if (auto t = tempoExtra(z, i, EXTRA_NTFS)) return *t;
    if (auto t = tempoExtra(z, i, EXTRA_UNIX_TIME)) return *t;
    if (st.valid & ZIP_STAT_MTIME) return int64_t{st.mtime} * 1000;
    return AUSENTE;
}

// Whether the file clock can hold the instant; an NTFS field can name times far
// past its end (the clock's own arithmetic would overflow there).
bool cabeNoRelogio(std::chrono::sys_time<std::chrono::milliseconds> instante) {
    using namespace std::chrono;
    const auto menor = file_clock::to_sys(ceil<milliseconds>(fs::file_time_type::min()));
    const auto maior = file_clock::to_sys(floor<milliseconds>(fs::file_time_type::max()));
    return instante >= menor && instante <= maior;
}

void aplicarTempo(const fs::path& alvo, int64_t ms, const char* oque) {
    if (ms < 1) return;
    using namespace std::chrono;
    const sys_time<milliseconds> instante{milliseconds{ms}};
    const std::error_code ec = cabeNoRelogio(instante) ? nortavo::plataforma::definirHoraModificacao(alvo, instante)
                                                       : std::make_error_code(std::errc::value_too_large);
    if (ec) std::cerr << "[ZipUtil] Falha ao aplicar timestamp " << oque << ' ' << texto(fs::path(alvo).make_preferred())
                      << ": " << ec.message() << std::endl;
}

void criarPastas(const fs::path& pasta) {
    std::error_code ec;
    fs::create_directories(pasta, ec);
    if (ec) throw IoError(texto(pasta) + ": " + ec.message());
}

void extrairArquivo(zip_t* z, const zip_stat_t& st, const QString& nome, const fs::path& alvo, const fs::path& archive,
                    ZipInflater& dados, ZipUtil::Progress& progress, int64_t& escrito) {
    criarPastas(alvo.parent_path());
    dados.open(z, st, texto(archive) + " [" + nome.toStdString() + "]");
    QFile saida(alvo);
    if (!saida.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw IoError(texto(alvo) + ": " + saida.errorString().toStdString());
    for (auto pedaco = dados.next(); !pedaco.empty(); pedaco = dados.next()) {
        const auto tamanho = static_cast<qint64>(pedaco.size());
        if (saida.write(pedaco.data(), tamanho) != tamanho)
            throw IoError(texto(alvo) + ": " + saida.errorString().toStdString());
        // Written in one go, reported in chunks of at most 64 KiB.
        for (qint64 feito = 0; feito < tamanho;) {
            const qint64 n = std::min(tamanho - feito, TAMANHO_PEDACO);
            feito += n;
            escrito += n;
            progress.add(n, TEXTO_PROGRESSO);
        }
    }
    saida.close();
    if (saida.error() != QFileDevice::NoError) throw IoError(texto(alvo) + ": " + saida.errorString().toStdString());
}

// libzip hands over whatever the data inflates to, so a recorded size that lies shows only here.
void conferirTamanho(const QString& nome, const zip_stat_t& st, int64_t escrito) {
    const int64_t esperado = (st.valid & ZIP_STAT_SIZE) ? static_cast<int64_t>(st.size) : AUSENTE;
    if (esperado >= 0 && esperado != escrito)
        throw IoError("Extração corrompida para '" + nome.toStdString() + "': esperado=" + std::to_string(esperado) +
                      " bytes, escrito=" + std::to_string(escrito) + " bytes");
}

}  // namespace

void ZipUtil::extractWithProgress(const fs::path& archive, const fs::path& destination, Progress& progress) {
    const Arquivo z = abrir(archive);
    ZipInflater inflater;
    const zip_int64_t n = contarEntradas(z.get(), archive);
    for (zip_int64_t i = 0; i < n; ++i) {
        const zip_stat_t st = lerStat(z.get(), i, archive);
        const QString nome = nomeUtf8(st.name, i, archive);
        const auto alvo = resolverAlvo(destination, nome);
        if (!alvo) throw IoError("Zip traversal: " + nome.toStdString());
        const int64_t tempo = tempoModificacao(z.get(), i, st);
        if (nome.endsWith(u'/')) {
            criarPastas(*alvo);
            aplicarTempo(*alvo, tempo, "à pasta");
        } else {
            int64_t escrito = 0;
            extrairArquivo(z.get(), st, nome, *alvo, archive, inflater, progress, escrito);
            conferirTamanho(nome, st, escrito);
            aplicarTempo(*alvo, tempo, "ao arquivo");
        }
    }
}

int64_t ZipUtil::estimateUncompressed(const fs::path& archive) {
    const Arquivo z = abrir(archive);
    const zip_int64_t n = contarEntradas(z.get(), archive);
    int64_t soma = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const zip_stat_t st = lerStat(z.get(), i, archive);
        const std::string_view nome = (st.valid & ZIP_STAT_NAME) ? st.name : "";
        const bool pasta = !nome.empty() && nome.back() == '/';
        if (!pasta && (st.valid & ZIP_STAT_SIZE) && st.size >= 1) soma += static_cast<int64_t>(st.size);
    }
    return soma;
}
