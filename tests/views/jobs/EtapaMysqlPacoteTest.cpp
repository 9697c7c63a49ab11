#include <filesystem>
#include <fstream>
#include <thread>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

#include "CapturaLog.h"
#include "DialogosTeste.h"
#include "JanelaEtapas.h"
#include "views/jobs/JobMysqlInstalador.h"

namespace fs = std::filesystem;

namespace {

const std::string LOGGER = "nortavo.instalador.views.FrmInstalador";
const QColor MUTED(0xA0, 0xAA, 0xB9), ERRO(0xF8, 0x71, 0x71), AVISO(0xFA, 0xCC, 0x15);
// The tail of a failure status. Its length is also used to cut the bare message out of the label,
// so it must match the window's text to the character.
const QString DICA = QStringLiteral(" \u2014 verifique a conexao com a internet.");
const QString ABERTO =
    QStringLiteral("Instalador do MySQL aberto. Conclua a instalacao e depois clique em 'Verificar conexao'.");

nortavo::BuildSettings settings(const QString& senhaPadrao) {
    nortavo::BuildSettings s = nortavo::BuildSettings::doBuild();
    s.defaultMysqlPassword = senhaPadrao;
    return s;
}

// --- MySQL installer package -----------------------------------------------

// The file server on a loopback port: one folder per behaviour below "/".
class ServidorPacote {
public:
    ServidorPacote() {
        const std::string arquivo = "/arquivos/" + JobMysqlInstalador::ARQUIVO.toStdString();
        servidor_.Get("/ok" + arquivo, [](const httplib::Request&, httplib::Response& r) {
            r.set_content(PACOTE, "application/octet-stream");
        });
        servidor_.Get("/parcial" + arquivo, [](const httplib::Request&, httplib::Response& r) {
            // The range covers the whole body: with 307215 bytes the header reads bytes
            // 0-307214/307215, so this 206 must be accepted like a 200.
            r.status = 206;
            r.set_header("Content-Range", "bytes 0-" + std::to_string(PACOTE.size() - 1) + "/" +
                                              std::to_string(PACOTE.size()));
            r.set_content(PACOTE, "application/octet-stream");
        });
        // The file path is captured by value, because the handler runs after the constructor's
        // local is gone.
        servidor_.Get("/desvio" + arquivo, [arquivo](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("/ok" + arquivo, 302);
        });
        servidor_.Get("/outro" + arquivo, [](const httplib::Request&, httplib::Response& r) {
            r.set_content(PACOTE + "!", "application/octet-stream");
        });
        servidor_.Get("/ausente" + arquivo, [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("nao encontrado", "text/plain");
        });
        porta_ = servidor_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { servidor_.listen_after_bind(); });
        // Bound and listening already: early connections wait in the backlog.
    }
    ~ServidorPacote() {
        // Stopping makes the listen call return. Without it the join would wait forever, and
        // destroying a thread that was not joined would end the process.
        servidor_.stop();
        thread_.join();
    }
    QString base(const char* pasta) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(porta_).arg(pasta); }

    // 300 * 1024 + 15 = 307215 bytes. Static, so the handlers can use it without a capture.
    static inline const std::string PACOTE = std::string(300 * 1024, 'm') + "pacote do MySQL";

private:
    httplib::Server servidor_;
    int porta_ = 0;
    std::thread thread_;
};

QString sha256(const std::string& dados) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(dados), QCryptographicHash::Sha256).toHex());
}

// A path as the platform writes it.
QString texto(const fs::path& p) { return QDir::toNativeSeparators(QString::fromStdU16String(p.u16string())); }

std::string conteudo(const fs::path& f) {
    // Binary mode keeps the bytes as they are on every platform; a file that can't be opened reads
    // as an empty string.
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(EtapaMysql, PacoteBaixadoVerificadoEEntregueAoMsiexec) {
    ServidorPacote servidor;
    QTemporaryDir tmp;
    const QString registro = tmp.filePath("msiexec.txt");
    struct Caso {
        const char* nome;
        QString base;
        bool comMsiexec = true;     // the stand-in is there to be found
        bool pastaBloqueada = false;  // the installation folder sits below a file
        // Otherwise the exact message expected between prefix and hint; * accepts any message that
        // is not empty.
        QString falha;              // empty: success
    };
    const Caso casos[] = {
        {"ok", servidor.base("ok"), true, false, {}},
        {"parcialComOPacoteInteiro", servidor.base("parcial"), true, false, {}},
        {"desvio", servidor.base("desvio"), true, false, {}},
        {"naoEncontrado", servidor.base("ausente"), true, false, "HTTP 404"},
        {"digestDiferente", servidor.base("outro"), true, false,
         "o SHA-256 do arquivo baixado nao confere com o esperado"},
        {"servidorFora", QStringLiteral("http://127.0.0.1:1"), true, false, "*"},
        {"enderecoMalFormado", QStringLiteral("http://[::1"), true, false, "*"},
        {"pastaQueNaoPodeSerCriada", servidor.base("ok"), true, true, "*"},
        {"semMsiexec", servidor.base("ok"), false, false, "*"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A record left by the previous row would end the wait for msiexec at once, or look like a
        // launch in a failing row.
        QFile::remove(registro);
        Ambiente amb;
        amb.standins("1", registro);
        // No msiexec at all: an empty folder, never another program of that name.
        QTemporaryDir vazia;
        if (!c.comMsiexec) amb.programasDe(vazia.path());
        fs::path pasta = fs::path(tmp.path().toStdString()) / c.nome;
        if (c.pastaBloqueada) {
            // A plain file takes the parent's place, so no folder can be created below it.
            std::ofstream(fs::path(tmp.path().toStdString()) / "arquivo");
            pasta = fs::path(tmp.path().toStdString()) / "arquivo" / "Nortavo";
        }
        const fs::path msi = pasta / ".instalador-tmp" / JobMysqlInstalador::ARQUIVO.toStdString();
        if (!c.pastaBloqueada) {
            // What an earlier, longer download left.
            fs::create_directories(msi.parent_path());
            // 614430 bytes, twice the package. If the download were written over it without
            // truncating, the old tail would survive and the content comparison would fail.
            std::ofstream(msi, std::ios::binary) << std::string(ServidorPacote::PACOTE.size() * 2, 'v');
        }
        nortavo::BuildSettings s = settings("x");
        s.mysqlPackageBaseUrl = c.base;
        // toHex writes lowercase, so the uppercase digest makes the successful rows prove that
        // letter case does not matter in the comparison.
        s.mysqlPackageSha256 = sha256(ServidorPacote::PACOTE).toUpper();
        CapturaLog log(LOGGER);
        DialogosTeste dialogos;
        JanelaEtapas j(dialogos, s, pasta);
        j.irParaEtapa(2);
        j.setValidado(true);

        j.baixarMysql()->click();
        // The test has not run the event loop since the click, so these values come from the click
        // itself and not from a job follow-up.
        EXPECT_FALSE(j.baixarMysql()->isEnabled());
        EXPECT_EQ(j.baixarMysql()->text(), QStringLiteral("Baixando MySQL..."));
        EXPECT_EQ(j.statusMysql()->text(), QStringLiteral("Baixando o instalador do MySQL 8..."));
        EXPECT_EQ(j.corStatusMysql(), MUTED);
        ASSERT_TRUE(ate([&] { return j.baixarMysql()->isEnabled(); }));
        EXPECT_EQ(j.baixarMysql()->text(), QStringLiteral("Baixar instalador do MySQL 8"));
        const QString url = JobMysqlInstalador::urlPacote(c.base);
        if (!c.pastaBloqueada) {
            EXPECT_TRUE(log.contem("info [FrmInstalador] Baixando MySQL MSI de " + url.toStdString()));
        }

        if (c.falha.isEmpty()) {
            EXPECT_EQ(j.statusMysql()->text(), ABERTO);
            EXPECT_EQ(j.corStatusMysql(), AVISO);
            EXPECT_EQ(conteudo(msi), ServidorPacote::PACOTE);
            EXPECT_TRUE(log.contem("info [FrmInstalador] MySQL MSI salvo em " + texto(msi).toStdString()));
            // msiexec runs on its own; its stand-in records the call.
            ASSERT_TRUE(ate([&] { return QFile(registro).size() > 0; }));
            QFile f(registro);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The record holds a single call with its arguments separated by a tab: /i and then
            // the absolute path in the platform's notation.
            EXPECT_EQ(f.readAll(), "/i\t" + texto(fs::absolute(msi)).toUtf8() + "\n");
        } else {
            const QString status = j.statusMysql()->text();
            EXPECT_TRUE(status.startsWith(QStringLiteral("Falha ao baixar: "))) << status.toStdString();
            EXPECT_TRUE(status.endsWith(DICA)) << status.toStdString();
            // 17 is the length of "Falha ao baixar: ". With a 404 the label loses that prefix and
            // the hint, and HTTP 404 is left.
            const QString mensagem = status.mid(17, status.size() - 17 - DICA.size());
            if (c.falha != QStringLiteral("*")) {
                EXPECT_EQ(mensagem, c.falha);
            }
            EXPECT_FALSE(mensagem.isEmpty());
            EXPECT_EQ(j.corStatusMysql(), ERRO);
            // Comparing the whole list demands exactly one error entry, carrying the same message
            // as the label.
            EXPECT_EQ(log.comeco("error "), std::vector<std::string>{"error [FrmInstalador] Falha ao baixar MySQL MSI: " +
                                                                     mensagem.toStdString()});
            // nome is a plain char pointer; the std::string makes this compare text rather than
            // addresses. The old file was there before the click, so the job has to delete it, not
            // just skip writing.
            if (c.nome == std::string("digestDiferente")) {
                EXPECT_FALSE(fs::exists(msi));
            }
            // A failure follow-up comes only from a job that never started msiexec.
            if (c.comMsiexec) {
                EXPECT_FALSE(QFile::exists(registro));
            }
        }
        // The package never touches the check's flag, the footer or the connection data.
        EXPECT_TRUE(j.validado());
        EXPECT_TRUE(j.primario()->isEnabled());
        EXPECT_EQ(j.dados().host, QStringLiteral("127.0.0.1"));
    }
}

}  // namespace
