/*
 * Keeps the properties in a hash table in memory and mirrors them to disk. Construction either
 * parses the existing file or writes a first one; after that each `set` stores the entry, merges
 * in keys found only on disk, sorts and rewrites the whole file. Reading goes from raw bytes to
 * logical lines, then to a key and value split, and only then to unescaping; writing applies the
 * matching escapes. One recursive mutex guards the table and the temporary file, because locked
 * methods call others that lock again.
 */
#include "ErpProp.h"

#include <algorithm>
#include <system_error>

#include <QFile>
#include <QLocale>
#include <QTimeZone>

#include "base/Log.h"

namespace fs = std::filesystem;
using nortavo::IoError;

// Only ranks keys: a listed key that is not in the table is not written.
const QStringList ErpProp::ORDEM_PADRAO = {
    QStringLiteral("host.name"),       QStringLiteral("host.port"),   QStringLiteral("host.database"),
    QStringLiteral("host.user"),       QStringLiteral("host.password"), QStringLiteral("nortavo.updated"),
    QStringLiteral("nortavo.dev"),     QStringLiteral("nortavo.usuario"), QStringLiteral("nortavo.empresa"),
};

namespace {

spdlog::logger& logger() {
    static const auto l = nortavo::log::get("nortavo.instalador.util.ErpProp");
    return *l;
}

// Goes through UTF-16 so that messages come out in UTF-8 whatever the platform's narrow path
// encoding is.
std::string texto(const fs::path& p) { return QString::fromStdU16String(p.u16string()).toStdString(); }

bool isBranco(char16_t c) { return c == u' ' || c == u'\t' || c == u'\f'; }

// Logical lines of a properties file read as ISO-8859-1: line ends LF, CR or
// CR LF, comments and blank lines skipped, backslash continuations joined.
class LeitorLinhas {
public:
    LeitorLinhas(QFile& f, const fs::path& p) : f_(f), caminho_(p) {}

    // Gives the next logical line with its escapes still raw, or false at the end of the file.
    // `barraAntes` is true after an odd run of backslashes; `inicioAnexado` is true just after a
    // continuation.
    bool proxima(QString& linha) {
        linha.clear();
        bool pularBranco = true, inicioAnexado = false, barraAntes = false;
        char16_t c;
        while (true) {
            if (!ler(c)) {
                if (linha.isEmpty()) return false;
                // A last line without a line end still counts, but its dangling backslash is
                // dropped: `a=b\` gives `a=b`.
                if (barraAntes) linha.chop(1);
                return true;
            }
            if (pularBranco) {
                if (isBranco(c)) continue;
                // Blank lines are skipped, but one right after a continuation ends the logical line.
                if (!inicioAnexado && (c == u'\r' || c == u'\n')) continue;
                pularBranco = inicioAnexado = false;
            }
            // Tested only while nothing has been gathered, so `a=b#c` keeps its `#`, as does a
            // continuation line that starts with one. A backslash at the end of a comment does not
            // extend it.
            if (linha.isEmpty() && (c == u'#' || c == u'!')) {
                while (ler(c) && c != u'\r' && c != u'\n') {}
                pularBranco = true;
                continue;
            }
            if (c != u'\n' && c != u'\r') {
                linha.append(QChar(c));
                // Parity matters: `a\\` ends in an escaped backslash and closes the line, while
                // `a\\\` continues on the next one.
                barraAntes = (c == u'\\') && !barraAntes;
                continue;
            }
            if (linha.isEmpty()) {
                pularBranco = true;
                continue;
            }
            // For CR LF the LF is left unread here; the next call skips it as a blank line.
            if (!barraAntes) return true;
            linha.chop(1);  // an odd trailing backslash joins the next natural line
            pularBranco = inicioAnexado = true;
            barraAntes = false;
            char16_t n;
            // Here the LF of a CR LF must be consumed at once, or it would look like a blank line
            // and end the logical line: `a=1\` followed by `2` would give 1 instead of 12. Any
            // other character is put back.
            if (c == u'\r' && ler(n) && n != u'\n') devolver(n);
        }
    }

private:
    bool ler(char16_t& c) {
        if (pendente_) {
            c = *pendente_;
            pendente_.reset();
            return true;
        }
        char b;
        if (f_.getChar(&b)) {
            // The unsigned cast maps each byte straight to its ISO-8859-1 code point: 0xE9 becomes
            // U+00E9, not a sign-extended value.
            c = static_cast<unsigned char>(b);
            return true;
        }
        // getChar fails both at the end and on an error; telling them apart keeps a broken read
        // from passing as a short file.
        if (f_.error() != QFileDevice::NoError)
            throw IoError("Falha ao ler " + texto(caminho_) + ": " + f_.errorString().toStdString());
        return false;
    }
    // Holds a single character; a second one put back before a read would replace the first.
    void devolver(char16_t c) { pendente_ = c; }

    QFile& f_;
    const fs::path& caminho_;
    std::optional<char16_t> pendente_;
};

bool isHex(QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Undoes the escapes of one key or value. An unknown escape yields the character itself, which is
// how `\=`, `\:`, `\\` and an escaped space come back.
QString desescapar(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        QChar c = s[i];
        if (c != u'\\') {
            out.append(c);
            continue;
        }
        if (++i >= s.size()) break;
        c = s[i];
        if (c == u'u') {
            // The length test must come first, as it keeps the iterators inside the text.
            if (s.size() - i - 1 < 4 || !std::all_of(s.begin() + i + 1, s.begin() + i + 5, isHex))
                throw ErpProp::FormatoInvalido("Escape \\uXXXX malformado: " + s.toString().toStdString());
            // Each escape is one UTF-16 unit, so a character outside the basic plane comes from
            // two in a row.
            out.append(QChar(static_cast<char16_t>(s.mid(i + 1, 4).toUInt(nullptr, 16))));
            i += 4;
        } else if (c == u't') {
            out.append(u'\t');
        } else if (c == u'n') {
            out.append(u'\n');
        } else if (c == u'f') {
            out.append(u'\f');
        } else if (c == u'r') {
            out.append(u'\r');
        } else {
            out.append(c);
        }
    }
    return out;
}

// Reads every entry of f into t; entries read before a failure stay in t.
void lerPropriedades(QFile& f, const fs::path& caminho, ErpProp::Tabela& t) {
    LeitorLinhas leitor(f, caminho);
    QString linha;
    while (leitor.proxima(linha)) {
        // The key ends at the first unescaped `=`, `:` or blank. In `host.port = 3306` the blank
        // at index 9 ends it, and the value starts at 12. A line with no separator is a key with
        // an empty value.
        const qsizetype n = linha.size();
        qsizetype fimChave = 0, inicioValor = n;
        bool temSeparador = false, barraAntes = false;
        for (; fimChave < n; ++fimChave) {
            const char16_t c = linha[fimChave].unicode();
            if (!barraAntes && (c == u'=' || c == u':')) {
                inicioValor = fimChave + 1;
                temSeparador = true;
                break;
            }
            if (!barraAntes && isBranco(c)) {
                inicioValor = fimChave + 1;
                break;
            }
            barraAntes = (c == u'\\') && !barraAntes;
        }
        for (; inicioValor < n; ++inicioValor) {
            const char16_t c = linha[inicioValor].unicode();
            if (isBranco(c)) continue;
            // One separator at most is skipped after blanks, so `a = =b` has the value `=b`.
            if (!temSeparador && (c == u'=' || c == u':')) {
                temSeparador = true;
                continue;
            }
            break;
        }
        const QStringView v(linha);
        // Unescaping after the split keeps escaped separators in the key: `a\=b=c` gives key `a=b`
        // and value `c`. A repeated key takes its last value.
        t.insert(desescapar(v.first(fimChave)), desescapar(v.sliced(inicioValor)));
    }
}

// Short zone name as the ERP's platform prints it; names that are not plain
// letters (numeric tzdata abbreviations, long Windows names) become GMT+hh:mm.
QString nomeZona(const QDateTime& dt) {
    const QString abrev = dt.timeZoneAbbreviation();
    if (!abrev.isEmpty() && std::all_of(abrev.begin(), abrev.end(), [](QChar c) {
            return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        }))
        return abrev;
    const int seg = dt.offsetFromUtc();
    if (seg == 0) return QStringLiteral("GMT");
    // The sign is written apart from the digits, so the minutes use the absolute offset: -10800 s
    // gives 180 min and `GMT-03:00`.
    const int min = std::abs(seg) / 60;
    return QStringLiteral("GMT%1%2:%3")
        .arg(QChar(seg < 0 ? u'-' : u'+'))
        .arg(min / 60, 2, 10, QChar(u'0'))
        .arg(min % 60, 2, 10, QChar(u'0'));
}

// Date line of the creation layout, e.g. "Wed Dec 16 20:44:53 BRT 2026".
QString dataPlataforma(const QDateTime& dt) {
    // The C locale keeps day and month names in English whatever the user's language.
    const QLocale c = QLocale::c();
    return c.toString(dt, u"ddd MMM dd HH:mm:ss") + u' ' + nomeZona(dt) + u' ' + c.toString(dt, u"yyyy");
}

// Compares UTF-16 units, upper-casing and then lower-casing those that differ, since some letters
// match in one direction only. A text that is a prefix of the other comes first.
int comparaSemCaixa(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char32_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y) continue;
        x = QChar::toUpper(x);
        y = QChar::toUpper(y);
        if (x == y) continue;
        x = QChar::toLower(x);
        y = QChar::toLower(y);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// An absolute path keeps the file in place if the working directory changes. `tmp_` is built from
// `file_`, so `file_` must stay declared first.
ErpProp::ErpProp(const fs::path& dir, Relogio relogio)
    : file_(fs::absolute(dir / "nortavo.properties").lexically_normal()),
      tmp_(fs::path(file_).concat(".tmp")),
      relogio_(relogio ? std::move(relogio) : Relogio([] { return QDateTime::currentDateTime(); })) {
    init();
}

// After a logged IoError the object still works from whatever the table holds, and a later `set`
// tries to write again.
void ErpProp::init() {
    try {
        std::error_code ec;
        fs::create_directories(file_.parent_path(), ec);
        if (ec) throw IoError("Nao foi possivel criar a pasta " + texto(file_.parent_path()) + ": " + ec.message());
        const bool existe = fs::exists(file_, ec);
        if (ec) throw IoError("Nao foi possivel examinar " + texto(file_) + ": " + ec.message());
        if (existe) {
            load();
        } else {
            // Held over both the insertion and `save`, which locks again.
            std::lock_guard g(lock_);
            props_.insert(QStringLiteral("nortavo.updated"), QStringLiteral("false"));
            save();
        }
    } catch (const IoError& e) {
        nortavo::log::comFalha(logger(), spdlog::level::err,
                               fmt::format("Falha ao iniciar propriedades em {}: {}", texto(file_), e.what()), e);
    }
}

void ErpProp::load() {
    std::lock_guard g(lock_);
    QFile f(file_);
    if (!f.open(QIODevice::ReadOnly))
        throw IoError("Nao foi possivel abrir " + texto(file_) + ": " + f.errorString().toStdString());
    // Cleared only once the file is open, so a failed open leaves the table as it was.
    props_.clear();
    lerPropriedades(f, file_, props_);
}

// Layout of a newly created file: two comment lines, keys in plain string order, CR LF line ends.
// Later saves replace it with the ordered layout.
void ErpProp::save() {
    std::lock_guard g(lock_);
    QByteArray out;
    out += "#Nortavo Instalador\r\n#" + dataPlataforma(relogio_()).toLatin1() + "\r\n";
    QStringList chaves = props_.keys();
    std::sort(chaves.begin(), chaves.end());
    for (const QString& k : chaves) writeEntry(out, k, props_.value(k), "\r\n");
    substituir(out);
}

void ErpProp::set(const QString& key, const QString& value) {
    std::lock_guard g(lock_);
    // Stored before saving so that the new value wins over the file's in the merge. A
    // FormatoInvalido from the save reaches the caller, with the entry already in memory.
    props_.insert(key, value);
    try {
        saveOrdered(ORDEM_PADRAO);
    } catch (const IoError& e) {
        nortavo::log::comFalha(logger(), spdlog::level::err,
                               fmt::format("Erro ao salvar propriedades em {}: {}", texto(file_), e.what()), e);
    }
}

void ErpProp::saveOrdered(const QStringList& order) {
    std::lock_guard g(lock_);

    // Keys added to the file by the ERP or by hand are kept; an unreadable file
    // only means there is nothing to merge, but a malformed one stops the save.
    Tabela doArquivo;
    std::error_code ec;
    if (fs::exists(file_, ec)) {
        QFile f(file_);
        if (f.open(QIODevice::ReadOnly)) {
            try {
                lerPropriedades(f, file_, doArquivo);
            } catch (const IoError&) {
            }
        }
    }
    // Memory wins for shared keys: with 3306 in memory and 3307 in the file, 3306 is written. Keys
    // taken from the file stay in the table, so `get` finds them afterwards.
    for (auto it = doArquivo.cbegin(); it != doArquivo.cend(); ++it)
        if (!props_.contains(it.key())) props_.insert(it.key(), it.value());

    QStringList chaves = props_.keys();
    std::sort(chaves.begin(), chaves.end(),
              [&order](const QString& a, const QString& b) { return vemAntes(order, a, b); });

    QByteArray out;
    out += '#' + relogio_().toString(u"dd/MM/yyyy HH:mm:ss").toLatin1() + '\n';
    // Listed keys sort first, so the blank line appears at most once, between them and the rest;
    // with no listed key there is none.
    bool noBloco = false;
    for (const QString& k : chaves) {
        const bool ordenada = indexOf(order, k).has_value();
        if (ordenada) noBloco = true;
        else if (noBloco) {
            out += '\n';
            noBloco = false;
        }
        writeEntry(out, k, props_.value(k), "\n");
    }
    substituir(out);
}

// An absent key gives nullopt, while a key without a value gives an empty string.
std::optional<QString> ErpProp::get(const QString& key) const {
    std::lock_guard g(lock_);
    const auto it = props_.constFind(key);
    if (it == props_.cend()) return std::nullopt;
    return *it;
}

// Returns a copy taken under the lock, so the caller can walk it while other threads call `set`.
ErpProp::Tabela ErpProp::props() const {
    std::lock_guard g(lock_);
    return props_;
}

std::optional<qsizetype> ErpProp::indexOf(const QStringList& order, const QString& key) {
    const qsizetype i = order.indexOf(key);
    if (i < 0) return std::nullopt;
    return i;
}

// With ORDEM_PADRAO, `host.port` precedes `nortavo.dev`, and both precede `abc`. `Porta` and
// `porta` tie without case, and then `P` (0x50) comes first. Distinct keys are never equal, so the
// hash's own order does not affect the file.
bool ErpProp::vemAntes(const QStringList& order, const QString& a, const QString& b) {
    const auto pa = indexOf(order, a), pb = indexOf(order, b);
    if (pa && pb) return *pa < *pb;
    if (pa || pb) return pa.has_value();
    const int r = comparaSemCaixa(a, b);
    if (r != 0) return r < 0;
    return std::u16string_view(reinterpret_cast<const char16_t*>(a.utf16()), a.size()) <
           std::u16string_view(reinterpret_cast<const char16_t*>(b.utf16()), b.size());
}

void ErpProp::writeEscaped(QByteArray& out, const QString& text, bool isKey) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
            case u'\t': out += "\\t"; break;
            case u'\n': out += "\\n"; break;
            case u'\f': out += "\\f"; break;
            case u'\r': out += "\\r"; break;
            case u' ':
                // An unescaped space would end a key, and at the start of a value it would be
                // skipped on reading.
                if (isKey || i == 0) out += '\\';
                out += ' ';
                break;
            case u'!': case u'#': case u':': case u'=': case u'\\':
                out += '\\';
                out += static_cast<char>(c);
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    out += "\\u";
                    for (int s = 12; s >= 0; s -= 4) out += HEX[(c >> s) & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

void ErpProp::writeEntry(QByteArray& out, const QString& key, const QString& value, const char* fimLinha) const {
    writeEscaped(out, key, true);
    out += '=';
    writeEscaped(out, value, false);
    out += fimLinha;
}

// Writes the temporary file beside the real one and renames it over the real
// one, which is atomic on the same folder; on failure the real file is untouched.
void ErpProp::substituir(const QByteArray& conteudo) {
    const auto falhar = [this](const std::string& msg) {
        // A failed removal is ignored so that the first error is the one reported.
        std::error_code ignorado;
        fs::remove(tmp_, ignorado);
        throw IoError(msg);
    };
    {
        QFile f(tmp_);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw IoError("Nao foi possivel criar " + texto(tmp_) + ": " + f.errorString().toStdString());
        // Flushing brings out write errors, such as a full disk, before the rename. The message is
        // copied first because close() resets it.
        if (f.write(conteudo) != conteudo.size() || !f.flush()) {
            const std::string erro = f.errorString().toStdString();
            f.close();
            falhar("Falha ao gravar " + texto(tmp_) + ": " + erro);
        }
        f.close();
        if (f.error() != QFileDevice::NoError)
            falhar("Falha ao fechar " + texto(tmp_) + ": " + f.errorString().toStdString());
    }
    // By now the file is closed; Windows can refuse to rename one that is still open.
    std::error_code ec;
    fs::rename(tmp_, file_, ec);
    if (ec) falhar("Falha ao substituir " + texto(file_) + ": " + ec.message());
}
