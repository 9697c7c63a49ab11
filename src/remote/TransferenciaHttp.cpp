/*
 * Runs an HTTP GET through curl's multi interface on the calling thread, waiting in short slices
 * so that stop requests and time limits are noticed between them. The constructor sets the options
 * and hands curl a pointer to the shared Estado. executar drives the transfer while curl calls
 * back with header lines and pieces of body; the end of the final headers decides whether the body
 * goes to the caller's Destino or into the answer. Exceptions mustn't cross curl's C code, so
 * callbacks store them and executar rethrows them. The result is moved out, so each object serves
 * one transfer.
 */
#include "TransferenciaHttp.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <stop_token>
#include <string_view>

#include <curl/curl.h>

#include "base/Interrupcao.h"

using namespace std::chrono;

namespace {

// This and the next two are deleters that let unique_ptr release what curl allocated.
struct ApagaEasy {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ApagaMulti {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ApagaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Returns a view into s, not a copy. Text made up only of characters in fora gives an empty view;
// substr would throw on npos.
std::string_view aparar(std::string_view s, std::string_view fora) {
    const auto i = s.find_first_not_of(fora);
    if (i == std::string_view::npos) return {};
    return s.substr(i, s.find_last_not_of(fora) - i + 1);
}

// Other 3xx codes, such as 304, count as final answers.
bool redirecionamento(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Names match in any case, and the first of several equal headers wins.
std::optional<QByteArray> RespostaHttp::header(const QByteArray& nome) const {
    for (const auto& [n, v] : headers)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

// Must stay at one address during the transfer: curl keeps raw pointers to it, to the header list
// and to the erro buffer.
struct TransferenciaHttp::Estado {
    std::unique_ptr<CURL, ApagaEasy> easy;
    std::unique_ptr<CURLM, ApagaMulti> multi;
    std::unique_ptr<curl_slist, ApagaLista> headers;
    Opcoes opcoes;
    std::array<char, CURL_ERROR_SIZE> erro{};
    AoCabecalhos aoCabecalhos;
    Destino destino;
    Resultado resultado;
    // Set by a callback that caught an exception, for executar to rethrow.
    std::exception_ptr falha;
    steady_clock::time_point ultimaAtividade = steady_clock::now();

    static std::size_t aoCabecalho(char* dados, std::size_t, std::size_t n, void* eu);
    static std::size_t aoCorpo(char* dados, std::size_t, std::size_t n, void* eu);
    static int conectado(void* eu, char*, char*, int, int);
};

TransferenciaHttp::TransferenciaHttp(const std::string& url, const Opcoes& opcoes) : e_(std::make_unique<Estado>()) {
    static std::once_flag iniciado;
    // Global initialization has to come before the first handle and happen once per process;
    // threads that arrive together wait for it.
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    e_->easy.reset(curl_easy_init());
    e_->multi.reset(curl_multi_init());
    if (!e_->easy || !e_->multi) throw nortavo::IoError("Falha ao iniciar o cliente HTTP");
    e_->opcoes = opcoes;
    for (const auto& h : opcoes.headers) {
        curl_slist* l = curl_slist_append(e_->headers.get(), h.c_str());
        if (!l) throw std::bad_alloc();
        // curl_slist_append returns the head, which stays the same after the first element, so
        // ownership is taken only once. If an append fails, the list built so far is still owned
        // and freed.
        if (!e_->headers) e_->headers.reset(l);
    }
    CURL* e = e_->easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, e_->headers.get());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    // Shuts out the other schemes curl may support, such as file or ftp.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    if (opcoes.seguirRedirecionamentos) {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 20L);
        // never from HTTPS down to plain HTTP
        const bool seguro = std::string_view(url).substr(0, 6) == "https:";
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, seguro ? "https" : "http,https");
    } else {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    }
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opcoes.conexao.count()));
    // Keeps curl from using signals for its time-outs, which don't suit a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
#ifdef _WIN32
    // OpenSSL has no certificate store of its own on Windows: trust the system's.
    curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024);
    // Otherwise a proxy's reply to CONNECT would also reach aoCabecalho and could be taken for the
    // server's answer.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, e_->erro.data());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Estado::aoCabecalho);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, e_.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Estado::aoCorpo);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, e_.get());
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Estado::conectado);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, e_.get());
}

// Defined here because Estado is a complete type only in this file.
TransferenciaHttp::~TransferenciaHttp() = default;

TransferenciaHttp::Resultado TransferenciaHttp::executar(AoCabecalhos aoCabecalhos) {
    Estado& s = *e_;
    s.aoCabecalhos = std::move(aoCabecalhos);
    CURLM* m = s.multi.get();
    curl_multi_add_handle(m, s.easy.get());
    // Detaches the easy handle on every way out, exceptions included, before either handle is
    // freed.
    struct Retira {
        CURLM* m;
        CURL* e;
        ~Retira() { curl_multi_remove_handle(m, e); }
    } retira{m, s.easy.get()};

    const auto inicio = steady_clock::now();
    s.ultimaAtividade = inicio;
    // Ends the run with a transport failure instead of an exception. What has arrived so far is
    // kept, with the body marked incomplete.
    const auto esgotado = [&](std::string motivo) {
        s.resultado.falhaTransporte = std::move(motivo);
        s.resultado.resposta.bodyCompleto = false;
        return std::move(s.resultado);
    };
    for (;;) {
        if (nortavo::interrupcao::pedida()) throw TransferenciaInterrompida();
        int ativos = 0;
        const CURLMcode mc = curl_multi_perform(m, &ativos);
        // Tested before curl's own result: curl would only report an aborted callback, while the
        // stored exception says what went wrong.
        if (s.falha) std::rethrow_exception(s.falha);
        if (mc != CURLM_OK) return esgotado(curl_multi_strerror(mc));
        if (ativos == 0) break;

        const auto agora = steady_clock::now();
        // A stop request is looked at every slice (no stop callback: see interrupcao::FATIA).
        milliseconds espera = nortavo::interrupcao::FATIA;
        // Counts from the start, so connecting and followed redirects use up the same limit; it
        // stops applying once the final headers are in.
        if (s.opcoes.resposta && !s.resultado.cabecalhos) {
            const auto limite = inicio + *s.opcoes.resposta;
            if (agora >= limite) return esgotado("Tempo esgotado aguardando a resposta do servidor");
            // The cast rounds down, so 1 ms is added to avoid waking just before the limit: 30.7
            // ms left becomes 31.
            espera = std::min(espera, duration_cast<milliseconds>(limite - agora) + milliseconds(1));
        }
        if (s.opcoes.inatividade) {
            const auto limite = s.ultimaAtividade + *s.opcoes.inatividade;
            if (agora >= limite) return esgotado("Tempo esgotado sem receber dados do servidor");
            espera = std::min(espera, duration_cast<milliseconds>(limite - agora) + milliseconds(1));
        }
        // Returns early when the socket has something to do, so a slice is only the longest wait.
        curl_multi_poll(m, nullptr, 0, static_cast<int>(std::max<int64_t>(espera.count(), 1)), nullptr);
    }
    // A stop request that came during the last step wins over a finished transfer.
    if (nortavo::interrupcao::pedida()) throw TransferenciaInterrompida();
    int restantes = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &restantes)) {
        if (msg->msg == CURLMSG_DONE && msg->data.result != CURLE_OK) {
            // The error buffer holds the more detailed text; when curl left it empty, the general
            // text for the code is used.
            s.resultado.falhaTransporte =
                s.erro[0] != '\0' ? std::string(s.erro.data()) : curl_easy_strerror(msg->data.result);
            s.resultado.resposta.bodyCompleto = false;
        }
    }
    return std::move(s.resultado);
}

// Restarts the inactivity clock once connected, so the time spent connecting isn't held against
// the server's first bytes.
int TransferenciaHttp::Estado::conectado(void* eu, char*, char*, int, int) {
    static_cast<Estado*>(eu)->ultimaAtividade = steady_clock::now();
    return CURL_PREREQFUNC_OK;
}

// curl calls this once per header line, the blank closing line included. A return value other than
// n aborts the transfer.
std::size_t TransferenciaHttp::Estado::aoCabecalho(char* dados, std::size_t, std::size_t n, void* eu) {
    auto& s = *static_cast<Estado*>(eu);
    s.ultimaAtividade = steady_clock::now();
    auto& resposta = s.resultado.resposta;
    const std::string_view linha(dados, n);
    if (linha.starts_with("HTTP/")) {  // a new answer begins (after an interim or followed one)
        resposta.headers.clear();
        return n;
    }
    // The blank line closes a block of headers. Interim 1xx answers and redirects about to be
    // followed are passed over, as another block comes after them; a redirect without Location has
    // nowhere to go and is final.
    if (aparar(linha, "\r\n").empty()) {
        long status = 0;
        curl_easy_getinfo(s.easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200) return n;
        if (s.opcoes.seguirRedirecionamentos && redirecionamento(status) && resposta.header("Location")) return n;
        resposta.status = status;
        // Stays -1 when the server declares no length.
        curl_off_t tamanho = -1;
        if (curl_easy_getinfo(s.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &tamanho) == CURLE_OK)
            resposta.tamanhoDeclarado = tamanho;
        s.resultado.cabecalhos = true;
        try {
            s.destino = s.aoCabecalhos ? s.aoCabecalhos(resposta) : Destino{};
        } catch (...) {
            s.falha = std::current_exception();
            // Zero differs from n, so curl stops and executar finds the stored exception.
            return 0;
        }
        return n;
    }
    const auto doisPontos = linha.find(':');
    if (doisPontos == std::string_view::npos) return n;
    const auto nome = aparar(linha.substr(0, doisPontos), " \t");
    const auto valor = aparar(linha.substr(doisPontos + 1), " \t\r\n");
    // Copied because curl's buffer is valid only during this call.
    resposta.headers.emplace_back(QByteArray(nome.data(), qsizetype(nome.size())),
                                  QByteArray(valor.data(), qsizetype(valor.size())));
    return n;
}

// Passes each piece to the Destino chosen at the end of the headers, or adds it to the answer's
// body when there is none.
std::size_t TransferenciaHttp::Estado::aoCorpo(char* dados, std::size_t, std::size_t n, void* eu) {
    auto& s = *static_cast<Estado*>(eu);
    s.ultimaAtividade = steady_clock::now();
    // An empty piece is no error: 0 equals n here, so curl carries on.
    if (n == 0) return 0;
    try {
        if (s.destino)
            s.destino(dados, n);
        else
            s.resultado.resposta.body.append(dados, qsizetype(n));
    } catch (...) {
        s.falha = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}
