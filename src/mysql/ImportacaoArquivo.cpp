#include "mysql/ImportacaoArquivo.h"

#include <optional>

#include <QFile>
#include <QProcess>

#include "base/Interrompido.h"
#include "base/Interrupcao.h"
#include "base/ProcessoPlataforma.h"
#include "mysql/DecodificadorLinhas.h"
#include "mysql/Textos.h"

using namespace std::chrono_literals;

namespace {

using Relogio = std::chrono::steady_clock;

constexpr qint64 TAMANHO_BLOCO = 64 * 1024;
// Most bytes queued for the child's input at once: memory stays flat whatever
// the file's size.
constexpr qint64 LIMITE_FILA = 256 * 1024;
constexpr int FATIA_MS = static_cast<int>(nortavo::interrupcao::FATIA.count());

int codigoSaida(const QProcess& p) {
    if (p.exitStatus() == QProcess::NormalExit) return p.exitCode();
    return p.exitCode() != 0 ? p.exitCode() : -1;  // ended by a signal or a crash
}

// The state of one run while its input is fed and its end awaited. It keeps
// the time of the client's last sign of life: input taken, or bytes on its
// error output.
class Execucao {
public:
    Execucao(QProcess& p, nortavo::processo::SaidaDeErro& erro, ImportacaoArquivo::Prazos prazos)
        : p_(p), saidaErro_(erro), prazos_(prazos), ultimoSinal_(Relogio::now()) {}

    enum class Parada { Nenhuma, FilhoFechouEntrada, Prazo, Interrompido };

    // Queues bytes for the child's input, waiting while the queue is full.
    Parada enviar(const QByteArray& bytes) {
        if (auto parada = verificar(); parada != Parada::Nenhuma) return parada;
        if (const qint64 n = p_.write(bytes); n > 0) enviados_ += n;
        while (p_.bytesToWrite() > LIMITE_FILA)
            if (auto parada = esperarEscrita(); parada != Parada::Nenhuma) return parada;
        return Parada::Nenhuma;
    }

    Parada esvaziar() {
        while (p_.bytesToWrite() > 0)
            if (auto parada = esperarEscrita(); parada != Parada::Nenhuma) return parada;
        return Parada::Nenhuma;
    }

    // Waits for the exit once the input is closed: while the child runs with
    // its error output open, until it has been silent for the silence bound
    // (one long statement may keep it silent for a long time); once that
    // output has ended, at most the end bound from there.
    Parada esperarFim() {
        std::optional<Relogio::time_point> limite;
        for (;;) {
            coletar();
            if (p_.state() == QProcess::NotRunning) break;
            if (nortavo::interrupcao::pedida()) return Parada::Interrompido;
            if (!limite && saidaErro_.terminou()) limite = Relogio::now() + prazos_.fim;
            if (limite ? Relogio::now() >= *limite : calado()) return Parada::Prazo;
            p_.waitForFinished(FATIA_MS);
        }
        return Parada::Nenhuma;
    }

    // Waits at most the given time for the exit; false when it has not come
    // or the worker is asked to stop meanwhile.
    bool esperarFimAte(std::chrono::milliseconds prazo) {
        const auto limite = Relogio::now() + prazo;
        while (p_.state() != QProcess::NotRunning && Relogio::now() < limite && !nortavo::interrupcao::pedida()) {
            p_.waitForFinished(FATIA_MS);
            coletar();
        }
        return p_.state() == QProcess::NotRunning;
    }

    void matar() {
        p_.kill();
        p_.waitForFinished(5000);
    }

    // Once the child has ended, what it wrote last may still be on its way
    // through the pipe: read to the end, within a bound (a grandchild may
    // hold the pipe open).
    QString erro() {
        const auto ate = Relogio::now() + prazos_.fim;
        while (!saidaErro_.terminou(nortavo::interrupcao::FATIA) && Relogio::now() < ate &&
               !nortavo::interrupcao::pedida())
            coletar();
        coletar();
        for (const QString& l : decodificador_.terminar()) erro_ += l + u'\n';
        return erro_;
    }

private:
    Parada esperarEscrita() {
        p_.waitForBytesWritten(FATIA_MS);
        coletar();
        return verificar();
    }

    // During the feed the silence counts whatever the error output does: a
    // child that has closed it can show life only by taking input.
    Parada verificar() {
        if (p_.state() == QProcess::NotRunning || p_.error() == QProcess::WriteError) return Parada::FilhoFechouEntrada;
        if (nortavo::interrupcao::pedida()) return Parada::Interrompido;
        // What left the queue went into the pipe: the child has read room for it.
        if (const qint64 aceitos = enviados_ - p_.bytesToWrite(); aceitos > aceitos_) {
            aceitos_ = aceitos;
            ultimoSinal_ = Relogio::now();
        }
        if (calado()) return Parada::Prazo;
        return Parada::Nenhuma;
    }

    bool calado() const { return Relogio::now() - ultimoSinal_ >= prazos_.semSinal; }

    void coletar() {
        const QByteArray bytes = saidaErro_.retirar();
        if (bytes.isEmpty()) return;
        ultimoSinal_ = Relogio::now();
        for (const QString& l : decodificador_.adicionar(bytes)) erro_ += l + u'\n';
    }

    QProcess& p_;
    nortavo::processo::SaidaDeErro& saidaErro_;
    const ImportacaoArquivo::Prazos prazos_;
    Relogio::time_point ultimoSinal_;
    qint64 enviados_ = 0;  // bytes handed to QProcess
    qint64 aceitos_ = 0;   // of those, the ones gone into the pipe
    DecodificadorLinhas decodificador_;
    QString erro_;
};

ImportacaoArquivo::Desfecho falha(QString mensagem, QString erro = {}) {
    return {ImportacaoArquivo::Desfecho::Tipo::Falha, 0, std::move(erro), std::move(mensagem)};
}

}  // namespace

const QByteArray ImportacaoArquivo::CABECALHO =
    QByteArrayLiteral("SET FOREIGN_KEY_CHECKS=0;\nSET SESSION innodb_strict_mode=OFF;\n");
const QByteArray ImportacaoArquivo::RODAPE = QByteArrayLiteral("SET FOREIGN_KEY_CHECKS=1;\n");

ImportacaoArquivo::ImportacaoArquivo(QStringList comando, std::filesystem::path arquivo, Prazos prazos)
    : comando_(std::move(comando)), arquivo_(std::move(arquivo)), prazos_(prazos) {}

ImportacaoArquivo::Desfecho ImportacaoArquivo::executar() {
    // Opened before the client starts, so an unreadable file starts nothing.
    QFile sql(textos::deCaminho(arquivo_));
    if (!sql.open(QIODevice::ReadOnly)) return falha(sql.errorString());

    QProcess p;
    p.setProgram(comando_.first());
    p.setArguments(comando_.mid(1));
    // Discarded as it comes, by the system. So it is no sign of life: a dump's
    // statements print next to nothing, and a client that printed for hours
    // while taking no input and writing no error would be far outside any
    // base database.
    p.setStandardOutputFile(QProcess::nullDevice());
    std::optional<nortavo::processo::SaidaDeErro> saidaErro;
    try {
        saidaErro.emplace(p);
    } catch (const nortavo::IoError& e) {
        return falha(QString::fromStdString(e.what()));
    }
    p.start(QIODevice::ReadWrite);
    const bool iniciou = p.waitForStarted(-1);
    Execucao execucao(p, *saidaErro, prazos_);
    try {
        saidaErro->iniciar();
    } catch (const nortavo::IoError& e) {
        if (iniciou) execucao.matar();
        return falha(QString::fromStdString(e.what()));
    }
    if (!iniciou) return falha(p.errorString());

    using Parada = Execucao::Parada;
    Parada parada = execucao.enviar(CABECALHO);
    std::optional<QString> falhaLeitura;
    while (parada == Parada::Nenhuma) {
        const QByteArray bloco = sql.read(TAMANHO_BLOCO);
        if (bloco.isEmpty()) {
            if (sql.error() != QFileDevice::NoError) falhaLeitura = sql.errorString();
            break;
        }
        parada = execucao.enviar(bloco);
    }
    if (parada == Parada::Nenhuma && !falhaLeitura) parada = execucao.enviar(RODAPE);
    if (parada == Parada::Nenhuma) parada = execucao.esvaziar();
    p.closeWriteChannel();

    if (parada == Parada::Nenhuma && !falhaLeitura) parada = execucao.esperarFim();

    // Stopped by the user: the client may be the very thing that hangs.
    if (parada == Parada::Interrompido) {
        execucao.matar();
        return falha(QString::fromStdString(nortavo::Interrompido().what()), execucao.erro());
    }
    if (parada == Parada::Prazo) {
        execucao.matar();
        return {Desfecho::Tipo::Timeout, codigoSaida(p), execucao.erro(), {}};
    }
    if (falhaLeitura) {
        if (!execucao.esperarFimAte(prazos_.fim)) execucao.matar();
        return falha(*falhaLeitura, execucao.erro());
    }
    if (parada == Parada::FilhoFechouEntrada && !execucao.esperarFimAte(prazos_.fim)) {
        execucao.matar();
        if (nortavo::interrupcao::pedida())
            return falha(QString::fromStdString(nortavo::Interrompido().what()), execucao.erro());
        return {Desfecho::Tipo::Timeout, codigoSaida(p), execucao.erro(), {}};
    }
    const int codigo = codigoSaida(p);
    // The client stopped reading before the end: its own error explains why;
    // without one the import can't count as done.
    if (parada == Parada::FilhoFechouEntrada && codigo == 0)
        return falha(QStringLiteral("o mysql terminou antes de ler todo o arquivo"), execucao.erro());
    return {Desfecho::Tipo::Terminou, codigo, execucao.erro(), {}};
}
