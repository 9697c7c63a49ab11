#include "ClienteApi.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <system_error>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>

#include "base/Falha.h"
#include "base/Interrupcao.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using nortavo::IoError;

namespace {

const std::string TEXTO_401 = "Instalador desatualizado ou sem autorização — contate o suporte (HTTP 401)";
constexpr int TENTATIVAS = 3;
constexpr long BUFFER_LEITURA = 64 * 1024;
constexpr std::size_t BUFFER_ESCRITA = 8 * 1024;

// A stop request of the calling thread; ends the operation, never retried.
class Interrompida : public IoError {
public:
    Interrompida() : IoError("Operação interrompida") {}
};

std::string texto(const fs::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

void iniciarCurl() {
    static std::once_flag feito;
    std::call_once(feito, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct ApagaEasy {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ApagaMulti {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ApagaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, ApagaEasy>;
using Multi = std::unique_ptr<CURLM, ApagaMulti>;
using Lista = std::unique_ptr<curl_slist, ApagaLista>;

// application/x-www-form-urlencoded over UTF-8.
QString codificarForm(const QString& valor) {
    QByteArray b = QUrl::toPercentEncoding(valor, "* ", "~");
    b.replace(' ', '+');
    return QString::fromLatin1(b);
}

// A base-10 64-bit integer with an optional sign and nothing else.
std::optional<int64_t> lerInteiro(QByteArrayView t) {
    if (t.startsWith('+')) {
        t = t.sliced(1);
        if (t.startsWith('-')) return std::nullopt;
    }
    if (t.isEmpty()) return std::nullopt;
    int64_t v = 0;
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (erro != std::errc() || fim != t.data() + t.size()) return std::nullopt;
    return v;
}

std::string_view aparar(std::string_view s, std::string_view fora) {
    const auto i = s.find_first_not_of(fora);
    if (i == std::string_view::npos) return {};
    return s.substr(i, s.find_last_not_of(fora) - i + 1);
}

// What one GET brought back. Without complete headers only the transport
// failure means anything.
struct Resultado {
    ClienteApi::Resposta resposta;
    bool cabecalhos = false;
    std::optional<std::string> falhaTransporte;
};

// Where the body of a final answer goes; empty keeps it in memory.
using Destino = std::function<void(const char*, std::size_t)>;
using AoCabecalhos = std::function<Destino(const ClienteApi::Resposta&)>;

// One GET through libcurl on the calling thread. A stop request of the thread
// wakes the transfer at once; the wait for the status and headers is limited,
// the body is not.
class Transferencia {
public:
    Transferencia(const std::string& url, curl_slist* headers, const ClienteApi::Limites& limites)
        : easy_(curl_easy_init()), multi_(curl_multi_init()), limites_(limites) {
        if (!easy_ || !multi_) throw IoError("Falha ao iniciar o cliente HTTP");
        CURL* e = easy_.get();
        erro_[0] = '\0';
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limites.conexao.count()));
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, BUFFER_LEITURA);
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, erro_.data());
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transferencia::aoCabecalho);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transferencia::aoCorpo);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    }

    Resultado executar(AoCabecalhos aoCabecalhos) {
        aoCabecalhos_ = std::move(aoCabecalhos);
        curl_multi_add_handle(multi_.get(), easy_.get());
        struct Retira {
            CURLM* m;
            CURL* e;
            ~Retira() { curl_multi_remove_handle(m, e); }
        } retira{multi_.get(), easy_.get()};
        CURLM* m = multi_.get();
        std::stop_callback acordar(nortavo::interrupcao::token(), [m] { curl_multi_wakeup(m); });

        const auto limite = steady_clock::now() + limites_.resposta;
        for (;;) {
            if (nortavo::interrupcao::pedida()) throw Interrompida();
            int ativos = 0;
            const CURLMcode mc = curl_multi_perform(m, &ativos);
            if (falha_) std::rethrow_exception(falha_);
            if (mc != CURLM_OK) {
                resultado_.falhaTransporte = curl_multi_strerror(mc);
                return std::move(resultado_);
            }
            if (ativos == 0) break;
            const auto agora = steady_clock::now();
            int espera = 1000;
            if (!resultado_.cabecalhos) {
                if (agora >= limite) {
                    resultado_.falhaTransporte = "Tempo esgotado aguardando a resposta do servidor";
                    return std::move(resultado_);
                }
                espera = static_cast<int>(std::clamp<int64_t>(
                    duration_cast<milliseconds>(limite - agora).count() + 1, 1, 1000));
            }
            curl_multi_poll(m, nullptr, 0, espera, nullptr);
        }
        if (nortavo::interrupcao::pedida()) throw Interrompida();
        int restantes = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &restantes)) {
            if (msg->msg == CURLMSG_DONE && msg->data.result != CURLE_OK) {
                resultado_.falhaTransporte =
                    erro_[0] != '\0' ? std::string(erro_.data()) : curl_easy_strerror(msg->data.result);
            }
        }
        if (resultado_.falhaTransporte) resultado_.resposta.bodyCompleto = false;
        return std::move(resultado_);
    }

private:
    static std::size_t aoCabecalho(char* dados, std::size_t, std::size_t n, void* eu) {
        auto& t = *static_cast<Transferencia*>(eu);
        const std::string_view linha(dados, n);
        if (linha.starts_with("HTTP/")) {  // a new answer begins (after an interim 1xx)
            t.resultado_.resposta.headers.clear();
            return n;
        }
        if (aparar(linha, "\r\n").empty()) {
            long status = 0;
            curl_easy_getinfo(t.easy_.get(), CURLINFO_RESPONSE_CODE, &status);
            if (status >= 100 && status < 200) return n;
            t.resultado_.resposta.status = status;
            t.resultado_.cabecalhos = true;
            try {
                t.destino_ = t.aoCabecalhos_ ? t.aoCabecalhos_(t.resultado_.resposta) : Destino{};
            } catch (...) {
                t.falha_ = std::current_exception();
                return 0;
            }
            return n;
        }
        const auto doisPontos = linha.find(':');
        if (doisPontos == std::string_view::npos) return n;
        const auto nome = aparar(linha.substr(0, doisPontos), " \t");
        const auto valor = aparar(linha.substr(doisPontos + 1), " \t\r\n");
        t.resultado_.resposta.headers.emplace_back(QByteArray(nome.data(), qsizetype(nome.size())),
                                                   QByteArray(valor.data(), qsizetype(valor.size())));
        return n;
    }

    static std::size_t aoCorpo(char* dados, std::size_t, std::size_t n, void* eu) {
        auto& t = *static_cast<Transferencia*>(eu);
        if (n == 0) return 0;
        try {
            if (t.destino_)
                t.destino_(dados, n);
            else
                t.resultado_.resposta.body.append(dados, qsizetype(n));
        } catch (...) {
            t.falha_ = std::current_exception();
            return CURL_WRITEFUNC_ERROR;
        }
        return n;
    }

    Easy easy_;
    Multi multi_;
    ClienteApi::Limites limites_;
    std::array<char, CURL_ERROR_SIZE> erro_{};
    AoCabecalhos aoCabecalhos_;
    Destino destino_;
    Resultado resultado_;
    std::exception_ptr falha_;
};

QString decodificar(const ClienteApi::Resposta& r) {
    QByteArray charset = "UTF-8";
    if (const auto tipo = r.header("Content-Type")) {
        static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(QString::fromLatin1(*tipo));
        if (m.hasMatch()) charset = m.captured(1).toLatin1();
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(r.body);
}

QString nomeDaEntrada(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        const qint64 i = v.toInteger(0);
        if (i != 0 || d == 0) return QString::number(i);
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

int64_t tamanhoDaEntrada(const QJsonValue& v) {
    if (v.isString()) return lerInteiro(v.toString().toUtf8()).value_or(0);
    if (!v.isDouble()) return 0;
    const double d = v.toDouble();
    const qint64 i = v.toInteger(0);
    if (i != 0 || d == 0) return i;
    if (std::isnan(d)) return 0;
    constexpr auto MAX = std::numeric_limits<int64_t>::max();
    constexpr auto MIN = std::numeric_limits<int64_t>::min();
    if (d >= 9.2233720368547758e18) return MAX;
    if (d <= -9.2233720368547758e18) return MIN;
    return static_cast<int64_t>(std::trunc(d));
}

std::vector<RemoteClient::RemoteFile> lerListagem(const QString& corpo) {
    QJsonParseError erro{};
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
    if (!data.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return sys_days(data) + hours(h) + minutes(mi) + seconds(s) + fracao - deslocamento;
}

std::optional<ClienteApi::Instante> lerIso(const QString& t) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?"
                       "(Z|([+-])(\\d{2}):(\\d{2})(?::(\\d{2}))?)$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const auto n = [&](int i) { return m.captured(i).toInt(); };
    const QString fr = m.captured(7);
    const milliseconds fracao{fr.isEmpty() ? 0 : (fr + QStringLiteral("00")).left(3).toInt()};
    seconds deslocamento{0};
    if (!m.captured(9).isEmpty()) {
        if (n(10) > 18 || n(11) > 59 || n(12) > 59) return std::nullopt;
        deslocamento = hours(n(10)) + minutes(n(11)) + seconds(n(12));
        if (deslocamento > hours(18)) return std::nullopt;
        if (m.captured(9) == QLatin1String("-")) deslocamento = -deslocamento;
    }
    return instante(n(1), unsigned(n(2)), unsigned(n(3)), n(4), n(5), n(6), fracao, deslocamento);
}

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
    const unsigned mes = unsigned(MESES.indexOf(m.captured(3).toLower()) + 1);
    const auto r = instante(n(4), mes, unsigned(n(2)), n(5), n(6), n(7), milliseconds(0), deslocamento);
    if (r && !m.captured(1).isEmpty()) {
        const weekday dia{sys_days(year_month_day{year{n(4)}, month{mes}, day{unsigned(n(2))}})};
        if (unsigned(DIAS.indexOf(m.captured(1).toLower())) != dia.c_encoding()) return std::nullopt;
    }
    return r;
}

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
    Lista headers;
};

std::optional<QByteArray> ClienteApi::Resposta::header(const QByteArray& nome) const {
    for (const auto& [n, v] : headers)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

ClienteApi::ClienteApi(const QString& baseUrl, const std::optional<QString>& token)
    : ClienteApi(baseUrl, token, Limites{}) {}

ClienteApi::ClienteApi(const QString& baseUrl, const std::optional<QString>& token, Limites limites)
    : baseUrl_(baseUrl), token_(token.value_or(QString())), limites_(limites) {
    while (baseUrl_.endsWith(QLatin1Char('/'))) baseUrl_.chop(1);
    iniciarCurl();
}

// Throws std::invalid_argument when the URL or a header value can't be formed.
ClienteApi::Pedido ClienteApi::montarPedido(const QString& url, const char* accept) const {
    const QUrl u(url, QUrl::StrictMode);
    const QString esquema = u.scheme().toLower();
    if (!u.isValid() || (esquema != QLatin1String("http") && esquema != QLatin1String("https")) ||
        u.host().isEmpty())
        throw std::invalid_argument("URL inválida: " + url.toStdString());
    for (const QChar c : token_) {
        const char16_t v = c.unicode();
        if ((v < 0x20 && v != u'\t') || v == 0x7f || v > 0xff)
            throw std::invalid_argument("Caractere não permitido no cabeçalho X-Installer-Token");
    }
    Pedido p;
    p.url = url.toStdString();
    const std::string headerAccept = std::string("Accept: ") + accept;
    // "Name;" is how libcurl sends a header with an empty value.
    const std::string headerToken =
        token_.isEmpty() ? std::string("X-Installer-Token;") : "X-Installer-Token: " + token_.toLatin1().toStdString();
    curl_slist* l = curl_slist_append(nullptr, headerAccept.c_str());
    p.headers.reset(l);
    if (!l || !curl_slist_append(l, headerToken.c_str())) throw std::bad_alloc();
    return p;
}

std::vector<RemoteClient::RemoteFile> ClienteApi::listFolderWithSize(const QString& directory) {
    Pedido pedido;
    try {
        pedido = montarPedido(baseUrl_ + QStringLiteral("/installer/folder?directory=") + codificarForm(directory),
                              "application/json");
    } catch (const std::invalid_argument& e) {
        throw nortavo::Falha(e.what());
    }
    Resultado r = Transferencia(pedido.url, pedido.headers.get(), limites_).executar({});
    if (r.falhaTransporte) throw IoError(*r.falhaTransporte);
    const long status = r.resposta.status;
    if (status == 401) throw IoError(TEXTO_401);
    const QString corpo = decodificar(r.resposta);
    if (status != 200)
        throw IoError("Erro HTTP ao listar pasta remota: " + std::to_string(status) + " - " + corpo.toStdString());
    return lerListagem(corpo);
}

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
        if (!fs::exists(pai)) throw IoError("Não foi possível criar diretório: " + texto(pai));
    }
    const Pedido pedido = pedidoDownload(remotePath);

    std::exception_ptr ultima;
    for (int tentativa = 1; tentativa <= TENTATIVAS; ++tentativa) {
        const auto espera = limites_.backoff * tentativa;
        try {
            std::cout << "[ClienteApi] Baixando URL: " << pedido.url << " (attempt " << tentativa << "/"
                      << TENTATIVAS << ")" << std::endl;
            const auto falha5xx = tentarDownload(pedido, remotePath, destination, onChunk);
            if (!falha5xx) return;
            ultima = std::make_exception_ptr(IoError(*falha5xx));
            if (!nortavo::interrupcao::dormir(espera)) throw IoError("Download interrompido durante backoff");
        } catch (const Interrompida&) {
            throw;
        } catch (const IoError& e) {
            if (tentativa == TENTATIVAS) throw;
            std::cerr << "[ClienteApi] Falha ao baixar (tentativa " << tentativa << "): " << e.what()
                      << " - tentando novamente" << std::endl;
            if (!nortavo::interrupcao::dormir(espera)) throw IoError("Download interrompido durante backoff");
        }
    }
    std::rethrow_exception(ultima);
}

std::optional<std::string> ClienteApi::tentarDownload(const Pedido& pedido, const QString& remotePath,
                                                      const fs::path& destination,
                                                      const ChunkCallback& onChunk) const {
    char buffer[BUFFER_ESCRITA];
    std::ofstream arquivo;
    const AoCabecalhos abrirSe200 = [&](const Resposta& r) -> Destino {
        if (r.status != 200) return {};
        arquivo.rdbuf()->pubsetbuf(buffer, sizeof buffer);
        errno = 0;
        arquivo.open(destination, std::ios::binary | std::ios::trunc);
        if (!arquivo)
            throw IoError("Não foi possível gravar " + texto(destination) + ": " +
                          std::generic_category().message(errno));
        return [&](const char* dados, std::size_t n) {
            arquivo.write(dados, std::streamsize(n));
            if (!arquivo) throw IoError("Falha ao gravar " + texto(destination));
            if (onChunk) onChunk(int64_t(n));
        };
    };
    Resultado r = Transferencia(pedido.url, pedido.headers.get(), limites_).executar(abrirSe200);
    if (!r.cabecalhos) throw IoError(r.falhaTransporte.value_or("Resposta incompleta do servidor"));

    const long status = r.resposta.status;
    if (status == 200) {
        if (r.falhaTransporte) throw IoError(*r.falhaTransporte);
        arquivo.flush();
        arquivo.close();
        if (arquivo.fail()) throw IoError("Falha ao gravar " + texto(destination));
        if (const auto quando = readLastModifiedFromResponse(r.resposta)) {
            try {
                aplicarModificacao(destination, *quando);
            } catch (const std::exception& e) {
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
        return falha;
    }
    throw IoError(falha);
}

std::optional<ClienteApi::Instante> ClienteApi::readLastModifiedFromResponse(const Resposta& resposta) {
    try {
        for (const char* nome : {"Last-Modified", "X-Last-Modified"}) {
            if (const auto v = resposta.header(nome))
                if (auto t = parseLastModifiedString(QString::fromUtf8(*v))) return t;
        }
        if (const auto v = resposta.header("X-Last-Modified-Epoch")) {
            const auto ms = lerInteiro(*v);
            if (ms && *ms >= 1) return Instante(milliseconds(*ms));
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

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

QString ClienteApi::tryReadBodyAsString(const Resposta& resposta) {
    if (!resposta.bodyCompleto) return QString();
    return QString::fromUtf8(resposta.body);
}
