/*
 * Puts the connection values, trimmed or defaulted, into an ErpProp for the folder and saves them
 * in the order of ORDEM. The password takes its own path: deveCifrarSenha decides whether it is
 * written, and cifrarSenha turns it into the text that is stored. The default password and the
 * cipher key are copied from the build settings at construction.
 */
#include "NortavoPropertiesWriter.h"

#include "base/Falha.h"
#include "base/Log.h"
#include "base/Plataforma.h"
#include "util/AesCipher.h"

namespace fs = std::filesystem;

const QStringList NortavoPropertiesWriter::ORDEM = {
    QStringLiteral("host.name"),     QStringLiteral("host.port"),     QStringLiteral("host.database"),
    QStringLiteral("host.user"),     QStringLiteral("host.password"), QStringLiteral("nortavo.updated"),
    QStringLiteral("nortavo.dev"),
};

namespace {

spdlog::logger& logger() {
    static const auto l = nortavo::log::get("nortavo.instalador.config.NortavoPropertiesWriter");
    return *l;
}

// Removes every character up to U+0020 at both ends (not only Unicode spaces).
QString aparar(const QString& s) {
    // A text made only of such characters ends with ini equal to fim and gives an empty string.
    qsizetype ini = 0, fim = s.size();
    while (ini < fim && s[ini].unicode() <= 0x20) ++ini;
    while (fim > ini && s[fim - 1].unicode() <= 0x20) --fim;
    return s.sliced(ini, fim - ini);
}

QString valorOu(const std::optional<QString>& v, const char* padrao) {
    // The default replaces only an absent text: no port gives "3306", but a port of two blanks is
    // trimmed to an empty value.
    return v ? aparar(*v) : QString::fromLatin1(padrao);
}

}  // namespace

NortavoPropertiesWriter::NortavoPropertiesWriter(fs::path dir, const nortavo::BuildSettings& settings,
                                                 ErpProp::Relogio relogio)
    : dir_(std::move(dir)),
      senhaPadrao_(settings.defaultMysqlPassword),
      chaveCifra_(settings.cipherKey),
      relogio_(std::move(relogio)) {}

void NortavoPropertiesWriter::gravar(const std::optional<QString>& host, const std::optional<QString>& port,
                                     const std::optional<QString>& user, const std::optional<QString>& password,
                                     const std::optional<QString>& database) {
    ErpProp prop(dir_, relogio_);
    prop.set(QStringLiteral("host.name"), valorOu(host, "127.0.0.1"));
    prop.set(QStringLiteral("host.port"), valorOu(port, "3306"));
    prop.set(QStringLiteral("host.user"), valorOu(user, "root"));
    prop.set(QStringLiteral("host.database"), valorOu(database, "sistema"));
    prop.set(QStringLiteral("nortavo.updated"), QStringLiteral("true"));

    // Unlike the other values the password is not trimmed, since blanks at its ends may belong to
    // it. An absent one is handled as empty.
    const QString senha = password.value_or(QString());
    if (deveCifrarSenha(senha)) {
        prop.set(QStringLiteral("host.password"), cifrarSenha(senha));
        logger().info("[NortavoPropertiesWriter] Senha cifrada e gravada em host.password.");
    } else {
        logger().info("[NortavoPropertiesWriter] Senha padrao ou vazia; host.password nao foi gravado.");
    }

    prop.saveOrdered(ORDEM);
    const fs::path arquivo = fs::absolute(dir_) / "nortavo.properties";
    logger().info("[NortavoPropertiesWriter] nortavo.properties gravado em: {}",
                  nortavo::plataforma::textoCaminho(arquivo).toStdString());
}

bool NortavoPropertiesWriter::deveCifrarSenha(const QString& password) const {
    // The comparison is exact, so a password that differs from the default only in case or a
    // trailing blank is enciphered.
    return !password.isEmpty() && password != senhaPadrao_;
}

QString NortavoPropertiesWriter::cifrarSenha(const QString& password) const {
    const AesCipher r = AesCipher::encrypt(chaveCifra_, password);
    // A failed encryption is known by its missing text. Throwing here makes gravar stop before its
    // final save.
    if (!r.text)
        throw nortavo::Falha("Falha ao cifrar senha: " + r.error.value_or(QStringLiteral("null")).toStdString());
    return *r.text;
}
