/*
 * Builds the requests for folder listings and file downloads, runs each through a
 * TransferenciaHttp and turns the answer into entries or a file on disk. A listing is one request
 * whose body is decoded and parsed as JSON. For a download, downloadFile owns the attempts, the
 * waits and the byte count, while tentarDownload does one transfer and streams a 200 body straight
 * to the destination. A 5xx comes back as text and other failures as exceptions; a stop request
 * ends the download at once. The file's modification time is then taken from the response headers
 * where one can be read.
 */
#include "ClienteApi.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include "base/Falha.h"
#include "base/Interrupcao.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using nortavo::IoError;

namespace {

const std::string TEXTO_401 = "Instalador desatualizado ou sem autorização — contate o suporte (HTTP 401)";
constexpr int TENTATIVAS = 3;
constexpr std::size_t BUFFER_ESCRITA = 8 * 1024;

// A path as UTF-8 bytes for messages. The copy is needed because u8string yields char8_t
// characters, which don't convert to std::string.
std::string texto(const fs::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

// application/x-www-form-urlencoded over UTF-8.
QString codificarForm(const QString& valor) {
    // Spaces are left alone here so the next line can turn them into "+"; a literal plus is
    // already "%2B" by then, so the two can't be confused. "a b+c~" becomes "a+b%2Bc%7E", and the
    // slash in "sistema/lib" becomes "%2F".
    QByteArray b = QUrl::toPercentEncoding(valor, "* ", "~");
    b.replace(' ', '+');
    return QString::fromLatin1(b);
}

// A base-10 64-bit integer with an optional sign and nothing else.
std::optional<int64_t> lerInteiro(QByteArrayView t) {
    // from_chars takes a minus but no plus, so the plus is removed by hand; "+-5" would otherwise
    // pass as -5.
    if (t.startsWith('+')) {
        t = t.sliced(1);
        if (t.startsWith('-')) return std::nullopt;
    }
    if (t.isEmpty()) return std::nullopt;
    int64_t v = 0;
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Refuses overflow as well as leftovers: "12x" stops before the end of the text and gives
    // nothing, not 12.
    if (erro != std::errc() || fim != t.data() + t.size()) return std::nullopt;
    return v;
}

// Decodes the body with the charset named in Content-Type, quoted or not, and with UTF-8 when none
// is named.
QString decodificar(const ClienteApi::Resposta& r) {
    QByteArray charset = "UTF-8";
    if (const auto tipo = r.header("Content-Type")) {
        static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(QString::fromLatin1(*tipo));
        if (m.hasMatch()) charset = m.captured(1).toLatin1();
    }
    QStringDecoder decoder(charset.constData());
    // A charset name the decoder doesn't know falls back to UTF-8 instead of failing the listing.
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(r.body);
}

// Accepts a name that the JSON gives as a number or boolean: 12 becomes "12" and 1.5 becomes
// "1.5". A null, missing, array or object value gives an empty name.
QString nomeDaEntrada(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        const qint64 i = v.toInteger(0);
        // toInteger gives its default 0 for a number that isn't a whole 64-bit value, so a 0
        // counts only when the double is 0 too.
        if (i != 0 || d == 0) return QString::number(i);
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// Reads a size given as a number or as text and never fails: unreadable text and other JSON types
// count as 0. Fractions are cut, so 1536.7 gives 1536.
int64_t tamanhoDaEntrada(const QJsonValue& v) {
    if (v.isString()) return lerInteiro(v.toString().toUtf8()).value_or(0);
    if (!v.isDouble()) return 0;
    const double d = v.toDouble();
    const qint64 i = v.toInteger(0);
    if (i != 0 || d == 0) return i;
    if (std::isnan(d)) return 0;
    constexpr auto MAX = std::numeric_limits<int64_t>::max();
    constexpr auto MIN = std::numeric_limits<int64_t>::min();
    // Casting a double outside the 64-bit range is undefined, so such values are clamped first:
    // 1e30 gives MAX. The bound is 2^63, one more than MAX, which a double can't hold exactly.
    if (d >= 9.2233720368547758e18) return MAX;
    if (d <= -9.2233720368547758e18) return MIN;
    return static_cast<int64_t>(std::trunc(d));
}

// Turns the listing into entries in the array's order. One element that isn't an object fails the
// whole listing, while an object without name or size still yields an entry.
std::vector<RemoteClient::RemoteFile> lerListagem(const QString& corpo) {
    QJsonParseError erro{};
    // fromJson reads UTF-8 only, so the decoded text is encoded again whatever charset it came in;
    // the error position counts bytes of this UTF-8 text.
    const QJsonDocument doc = QJsonDocument::fromJson(corpo.toUtf8(), &erro);
    if (erro.error != QJsonParseError::NoError)
        throw IoError("Resposta da listagem não é um JSON válido: " + erro.errorString().toStdString() +
                      " (posição " + std::to_string(erro.offset) + ")");
    if (!doc.isArray()) throw IoError("Resposta da listagem não é um array JSON de objetos");
    std::vector<RemoteClient::RemoteFile> lista;
    const QJsonArray array = doc.array();
    lista.reserve(std::size_t(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue elemento = array.at(i);
        if (!elemento.isObject())
            throw IoError("Elemento " + std::to_string(i) + " da listagem não é um objeto JSON");
        const QJsonObject o = elemento.toObject();
        lista.push_back({nomeDaEntrada(o.value(QLatin1String("name"))), tamanhoDaEntrada(o.value(QLatin1String("size")))});
    }
    return lista;
}

// --- modification time -------------------------------------------------------

std::optional<ClienteApi::Instante> instante(int y, unsigned mo, unsigned d, int h, int mi, int s,
                                             milliseconds fracao, seconds deslocamento) {
    const year_month_day data{year{y}, month{mo}, day{d}};
    // ok() refuses dates the calendar lacks, such as 29 February 2023; a leap second (60) is
    // refused too.
    if (!data.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    // The fields are local to the given offset, so subtracting it gives UTC: 12:00 at +03:00 is
    // 09:00.
    return sys_days(data) + hours(h) + minutes(mi) + seconds(s) + fracao - deslocamento;
}

// Reads an ISO 8601 date and time that must carry a zone. Seconds and fraction are optional, and
// "Z" leaves the sign group empty, which keeps the offset at 0.
std::optional<ClienteApi::Instante> lerIso(const QString& t) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?"
                       "(Z|([+-])(\\d{2}):(\\d{2})(?::(\\d{2}))?)$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(t);
    if (!m.hasMatch()) return std::nullopt;
    // A group that took no part captures an empty string, which toInt reads as 0; missing seconds
    // rely on this.
    const auto n = [&](int i) { return m.captured(i).toInt(); };
    const QString fr = m.captured(7);
    // Pads, then cuts to three digits, so the fraction becomes milliseconds: "5" gives 500 and
    // "123456" gives 123.
    const milliseconds fracao{fr.isEmpty() ? 0 : (fr + QStringLiteral("00")).left(3).toInt()};
    seconds deslocamento{0};
    if (!m.captured(9).isEmpty()) {
        if (n(10) > 18 || n(11) > 59 || n(12) > 59) return std::nullopt;
        deslocamento = hours(n(10)) + minutes(n(11)) + seconds(n(12));
        // The earlier test lets 18:01 through; this one makes 18:00 the largest offset either way.
        if (deslocamento > hours(18)) return std::nullopt;
        if (m.captured(9) == QLatin1String("-")) deslocamento = -deslocamento;
    }
    return instante(n(1), unsigned(n(2)), unsigned(n(3)), n(4), n(5), n(6), fracao, deslocamento);
}

// Reads the HTTP date form, with an optional weekday and either GMT or a numeric offset. Month and
// day names come from the tables below, so the system's language plays no part.
std::optional<ClienteApi::Instante> lerRfc1123(const QString& t) {
    static const QRegularExpression re(
        QStringLiteral("^(?:(Mon|Tue|Wed|Thu|Fri|Sat|Sun), )?(\\d{1,2}) "
                       "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (\\d{4}) "
                       "(\\d{2}):(\\d{2})(?::(\\d{2}))? (GMT|([+-])(\\d{2})(\\d{2}))$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(t);
    if (!m.hasMatch()) return std::nullopt;
    static const QStringList MESES = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
    static const QStringList DIAS = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    const auto n = [&](int i) { return m.captured(i).toInt(); };
    seconds deslocamento{0};
    if (!m.captured(9).isEmpty()) {
        if (n(10) > 18 || n(11) > 59) return std::nullopt;
        deslocamento = hours(n(10)) + minutes(n(11));
        if (m.captured(9) == QLatin1String("-")) deslocamento = -deslocamento;
    }
    // The pattern admits only names in the table, so the index is never -1; "mar" at index 2 gives
    // month 3.
    const unsigned mes = unsigned(MESES.indexOf(m.captured(3).toLower()) + 1);
    const auto r = instante(n(4), mes, unsigned(n(2)), n(5), n(6), n(7), milliseconds(0), deslocamento);
    if (r && !m.captured(1).isEmpty()) {
        // The weekday is checked against the date as written, not against r, because the offset
        // can move the instant to another UTC day. "Wed, 21 Oct 2015" passes; with "Thu" the whole
        // text is refused.
        const weekday dia{sys_days(year_month_day{year{n(4)}, month{mes}, day{unsigned(n(2))}})};
        // DIAS starts at Sunday because c_encoding counts Sunday as 0.
        if (unsigned(DIAS.indexOf(m.captured(1).toLower())) != dia.c_encoding()) return std::nullopt;
    }
    return r;
}

// Sets the file's modification time, throwing IoError when it can't. setFileTime needs an open
// file, and ReadWrite opens it without cutting its contents.
void aplicarModificacao(const fs::path& destino, ClienteApi::Instante t) {
    QFile f(QString::fromStdU16String(destino.u16string()));
    if (!f.open(QIODevice::ReadWrite))
        throw IoError(f.errorString().toStdString());
    const QDateTime quando = QDateTime::fromMSecsSinceEpoch(t.time_since_epoch().count(), Qt::UTC);
    if (!f.setFileTime(quando, QFileDevice::FileModificationTime))
        throw IoError(f.errorString().toStdString());
}

}  // namespace

// --- ClienteApi ------------------------------------------------------------------

struct ClienteApi::Pedido {
    std::string url;
    std::vector<std::string> headers;
};

ClienteApi::ClienteApi(const QString& baseUrl, const std::optional<QString>& token)
    : ClienteApi(baseUrl, token, Limites{}) {}

// A missing token is kept as an empty one. Trailing slashes are dropped because the endpoint paths
// added later begin with one.
ClienteApi::ClienteApi(const QString& baseUrl, const std::optional<QString>& token, Limites limites)
    : baseUrl_(baseUrl), token_(token.value_or(QString())), limites_(limites) {
    while (baseUrl_.endsWith(QLatin1Char('/'))) baseUrl_.chop(1);
}

// Throws std::invalid_argument when the URL or a header value can't be formed.
ClienteApi::Pedido ClienteApi::montarPedido(const QString& url, const char* accept) const {
    const QUrl u(url, QUrl::StrictMode);
    const QString esquema = u.scheme().toLower();
    if (!u.isValid() || (esquema != QLatin1String("http") && esquema != QLatin1String("https")) ||
        u.host().isEmpty())
        throw std::invalid_argument("URL inválida: " + url.toStdString());
    // A line break in the token would end the header line early, and a character above 0xFF has no
    // Latin-1 byte, so both are refused before the header is built.
    for (const QChar c : token_) {
        const char16_t v = c.unicode();
        if ((v < 0x20 && v != u'\t') || v == 0x7f || v > 0xff)
            throw std::invalid_argument("Caractere não permitido no cabeçalho X-Installer-Token");
    }
    Pedido p;
    p.url = url.toStdString();
    p.headers.push_back(std::string("Accept: ") + accept);
    // The form with a semicolon is how curl is told to send a header with an empty value; with a
    // colon and nothing after it, curl would leave the header out.
    p.headers.push_back(token_.isEmpty() ? std::string("X-Installer-Token;")
                                         : "X-Installer-Token: " + token_.toLatin1().toStdString());
    return p;
}

// Options not set here keep the defaults of TransferenciaHttp.
TransferenciaHttp::Opcoes ClienteApi::opcoes(const Pedido& pedido) const {
    TransferenciaHttp::Opcoes o;
    o.conexao = limites_.conexao;
    o.resposta = limites_.resposta;
    o.headers = pedido.headers;
    return o;
}

// A request that can't be formed ends as nortavo::Falha; a failed transfer, status or JSON ends as
// IoError.
std::vector<RemoteClient::RemoteFile> ClienteApi::listFolderWithSize(const QString& directory) {
    Pedido pedido;
    try {
        pedido = montarPedido(baseUrl_ + QStringLiteral("/installer/folder?directory=") + codificarForm(directory),
                              "application/json");
    } catch (const std::invalid_argument& e) {
        throw nortavo::Falha(e.what());
    }
    TransferenciaHttp::Resultado r = TransferenciaHttp(pedido.url, opcoes(pedido)).executar();
    // Tested before the status, because a transfer that broke midway can show a 200 with only part
    // of its JSON.
    if (r.falhaTransporte) throw IoError(*r.falhaTransporte);
    const long status = r.resposta.status;
    if (status == 401) throw IoError(TEXTO_401);
    const QString corpo = decodificar(r.resposta);
    if (status != 200)
        throw IoError("Erro HTTP ao listar pasta remota: " + std::to_string(status) + " - " + corpo.toStdString());
    return lerListagem(corpo);
}

// A path ending in "banco-base.zip", whatever comes before, goes to an endpoint of its own that
// takes no path; the others travel as a query parameter.
ClienteApi::Pedido ClienteApi::pedidoDownload(const QString& remotePath) const {
    const QString url = remotePath.endsWith(QLatin1String("banco-base.zip"))
                            ? baseUrl_ + QStringLiteral("/installer/banco-base")
                            : baseUrl_ + QStringLiteral("/installer/download?filePath=") + codificarForm(remotePath);
    try {
        return montarPedido(url, "application/octet-stream");
    } catch (const std::invalid_argument&) {
        throw IoError("Erro ao construir URL de download", std::current_exception());
    }
}

void ClienteApi::downloadFile(const QString& remotePath, const fs::path& destination, const ChunkCallback& onChunk) {
    const fs::path pai = destination.parent_path();
    if (!pai.empty() && !fs::exists(pai)) {
        std::error_code ec;
        fs::create_directories(pai, ec);
        // ec only keeps create_directories from throwing. What counts is that the folder exists
        // afterwards, even if another process made it meanwhile.
        if (!fs::exists(pai)) throw IoError("Não foi possível criar diretório: " + texto(pai));
    }
    // Built once, before the loop, so a URL that can't be formed fails at once without using up
    // attempts.
    const Pedido pedido = pedidoDownload(remotePath);

    // Each attempt rewrites the file from its start, but the caller counts the
    // file's bytes once: a chunk reports only what goes past the furthest point
    // an earlier attempt reached (the call still happens, with 0 when nothing new).
    int64_t jaRelatado = 0;
    // Holds the latest 5xx failure, which doesn't arrive as an exception.
    std::exception_ptr ultima;
    for (int tentativa = 1; tentativa <= TENTATIVAS; ++tentativa) {
        // With the default backoff, attempt 1 is followed by a wait of 1 s and attempt 2 by one of
        // 2 s.
        const auto espera = limites_.backoff * tentativa;
        int64_t recebido = 0;
        // Stays empty when the caller gave no callback, and tentarDownload then reports nothing.
        ChunkCallback relatar;
        if (onChunk)
            relatar = [&](int64_t n) {
                recebido += n;
                // Say attempt 1 broke after 300 bytes. In attempt 2 a first chunk of 200 reports
                // 0, and a second one of 200 brings recebido to 400 and reports 100.
                const int64_t novo = std::max<int64_t>(0, recebido - jaRelatado);
                jaRelatado += novo;
                onChunk(novo);
            };
        try {
            std::cout << "[ClienteApi] Baixando URL: " << pedido.url << " (attempt " << tentativa << "/"
                      << TENTATIVAS << ")" << std::endl;
            const auto falha5xx = tentarDownload(pedido, remotePath, destination, relatar);
            if (!falha5xx) return;
            ultima = std::make_exception_ptr(IoError(*falha5xx));
            if (!nortavo::interrupcao::dormir(espera)) throw IoError("Download interrompido durante backoff");
        } catch (const TransferenciaInterrompida&) {
            // A stop request leaves the loop here and is not tried again.
            throw;
        } catch (const IoError& e) {
            // Transport errors, write errors and statuses such as 404 all land here and share the
            // same attempts; the last one passes its own exception on.
            if (tentativa == TENTATIVAS) throw;
            std::cerr << "[ClienteApi] Falha ao baixar (tentativa " << tentativa << "): " << e.what()
                      << " - tentando novamente" << std::endl;
            if (!nortavo::interrupcao::dormir(espera)) throw IoError("Download interrompido durante backoff");
        }
    }
    // Reached only when the last attempt ended in a 5xx, since its other outcomes return or throw;
    // ultima is therefore set.
    std::rethrow_exception(ultima);
}

std::optional<std::string> ClienteApi::tentarDownload(const Pedido& pedido, const QString& remotePath,
                                                      const fs::path& destination,
                                                      const ChunkCallback& onChunk) const {
    // Declared before the stream so that it outlives it: the stream may still write from this
    // buffer while it is being destroyed.
    char buffer[BUFFER_ESCRITA];
    std::ofstream arquivo;
    // Opens the file only once a 200 has arrived, so an error answer leaves an existing
    // destination untouched. For other statuses the empty Destino makes the transfer collect the
    // body in memory for the error message.
    const TransferenciaHttp::AoCabecalhos abrirSe200 = [&](const Resposta& r) -> TransferenciaHttp::Destino {
        if (r.status != 200) return {};
        // The buffer has to be set before the file is opened to be sure of taking effect.
        arquivo.rdbuf()->pubsetbuf(buffer, sizeof buffer);
        // Cleared so that the message can't show a code left by an earlier call.
        errno = 0;
        arquivo.open(destination, std::ios::binary | std::ios::trunc);
        if (!arquivo)
            throw IoError("Não foi possível gravar " + texto(destination) + ": " +
                          std::generic_category().message(errno));
        return [&](const char* dados, std::size_t n) {
            arquivo.write(dados, std::streamsize(n));
            // Throwing here aborts the transfer, and executar rethrows the exception to this
            // method. Bytes are reported only after the stream has accepted them.
            if (!arquivo) throw IoError("Falha ao gravar " + texto(destination));
            if (onChunk) onChunk(int64_t(n));
        };
    };
    TransferenciaHttp::Resultado r = TransferenciaHttp(pedido.url, opcoes(pedido)).executar(abrirSe200);
    if (!r.cabecalhos) throw IoError(r.falhaTransporte.value_or("Resposta incompleta do servidor"));

    const long status = r.resposta.status;
    if (status == 200) {
        // The file may hold part of the body at this point; a further attempt truncates it when it
        // opens it.
        if (r.falhaTransporte) throw IoError(*r.falhaTransporte);
        // Buffered bytes may fail to reach the disk only now, so the state is tested after the
        // close. Closing also has to come before the time is set, as a later write would change it
        // again.
        arquivo.flush();
        arquivo.close();
        if (arquivo.fail()) throw IoError("Falha ao gravar " + texto(destination));
        if (const auto quando = readLastModifiedFromResponse(r.resposta)) {
            try {
                aplicarModificacao(destination, *quando);
            } catch (const std::exception& e) {
                // The time is a best effort: the content is complete, so the download still counts
                // as done.
                std::cerr << "[ClienteApi] Falha ao aplicar last-modified: " << e.what() << std::endl;
            }
        }
        return std::nullopt;
    }
    if (status == 401) throw IoError(TEXTO_401);
    const std::string corpo = tryReadBodyAsString(r.resposta).toStdString();
    const std::string falha = "Erro HTTP ao baixar arquivo: " + std::to_string(status) + " - " + corpo;
    if (status >= 500 && status <= 599) {
        std::cerr << "[ClienteApi] Erro 5xx ao baixar " << remotePath.toStdString() << ": " << status << " - "
                  << corpo << std::endl;
        // Returned, not thrown, so downloadFile can keep it while it waits.
        return falha;
    }
    throw IoError(falha);
}

// Tries the headers in a fixed order and takes the first that can be read; an unreadable value
// moves on to the next one.
std::optional<ClienteApi::Instante> ClienteApi::readLastModifiedFromResponse(const Resposta& resposta) {
    try {
        for (const char* nome : {"Last-Modified", "X-Last-Modified"}) {
            if (const auto v = resposta.header(nome))
                if (auto t = parseLastModifiedString(QString::fromUtf8(*v))) return t;
        }
        if (const auto v = resposta.header("X-Last-Modified-Epoch")) {
            const auto ms = lerInteiro(*v);
            // This header holds only milliseconds since 1970; zero and negative values count as no
            // time.
            if (ms && *ms >= 1) return Instante(milliseconds(*ms));
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Accepts milliseconds since 1970, then an ISO date, then an HTTP date. "1000" is one second after
// the epoch; "0" passes the number test, matches neither date form and gives nothing.
std::optional<ClienteApi::Instante> ClienteApi::parseLastModifiedString(const std::optional<QString>& textoOpcional) {
    if (!textoOpcional) return std::nullopt;
    const QString t = textoOpcional->trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (const auto ms = lerInteiro(t.toUtf8())) {
        if (*ms >= 1) return Instante(milliseconds(*ms));
    }
    if (auto iso = lerIso(t)) return iso;
    return lerRfc1123(t);
}

// A body that broke off gives an empty text, not a fragment. It is read as UTF-8 whatever
// Content-Type says, unlike in decodificar.
QString ClienteApi::tryReadBodyAsString(const Resposta& resposta) {
    if (!resposta.bodyCompleto) return QString();
    return QString::fromUtf8(resposta.body);
}
