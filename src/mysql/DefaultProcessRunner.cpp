#include "mysql/DefaultProcessRunner.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <QProcess>

#include "base/Falha.h"
#include "base/Interrompido.h"
#include "base/Interrupcao.h"
#include "base/Plataforma.h"
#include "base/ProcessoPlataforma.h"
#include "base/ThreadNome.h"
#include "mysql/DecodificadorLinhas.h"
#include "mysql/Textos.h"

using namespace std::chrono_literals;

namespace {

using Relogio = std::chrono::steady_clock;

// One output stream: pieces go from the driving thread to the reader, which
// appends decoded lines to the buffer under its own lock.
struct Canal {
    std::mutex m;
    std::condition_variable cv;
    std::deque<QByteArray> pedacos;
    bool fechado = false;
    bool leitorTerminou = false;

    std::mutex mTexto;
    QString texto;

    void entregar(QByteArray pedaco) {
        if (pedaco.isEmpty()) return;
        {
            std::lock_guard lock(m);
            pedacos.push_back(std::move(pedaco));
        }
        cv.notify_all();
    }

    void fechar() {
        {
            std::lock_guard lock(m);
            fechado = true;
        }
        cv.notify_all();
    }

    void acrescentar(const QStringList& linhas) {
        std::lock_guard lock(mTexto);
        for (const QString& l : linhas) {
            texto += l;
            texto += u'\n';
        }
    }

    QString copia() {
        std::lock_guard lock(mTexto);
        return texto;
    }
};

void ler(const std::shared_ptr<Canal>& canal) {
    DecodificadorLinhas decodificador;
    for (;;) {
        QByteArray pedaco;
        {
            std::unique_lock lock(canal->m);
            canal->cv.wait(lock, [&] { return !canal->pedacos.empty() || canal->fechado; });
            if (canal->pedacos.empty()) break;
            pedaco = std::move(canal->pedacos.front());
            canal->pedacos.pop_front();
        }
        canal->acrescentar(decodificador.adicionar(pedaco));
    }
    canal->acrescentar(decodificador.terminar());
    {
        std::lock_guard lock(canal->m);
        canal->leitorTerminou = true;
    }
    canal->cv.notify_all();
}

// Daemon thread: never joined, so a slow reader never holds the caller or the
// process back.
void iniciarLeitor(std::shared_ptr<Canal> canal, const char* nome) {
    std::thread([canal = std::move(canal), nome] {
        nortavo::thread::setNome(nome);
        ler(canal);
    }).detach();
}

// Waits until the reader has decoded everything it was handed: it always gets
// there (the stream is closed before this wait), and a result taken earlier
// would pass part of the output off as all of it, however slow the machine.
void esperarLeitor(Canal& canal) {
    std::unique_lock lock(canal.m);
    if (!nortavo::interrupcao::esperar(canal.cv, lock, [&] { return canal.leitorTerminou; }))
        throw nortavo::Interrompido();
}

struct Saidas {
    std::shared_ptr<Canal> out = std::make_shared<Canal>();
    std::shared_ptr<Canal> err = std::make_shared<Canal>();

    void encaminhar(QProcess& p) const {
        out->entregar(p.readAllStandardOutput());
        err->entregar(p.readAllStandardError());
    }
    void fechar() const {
        out->fechar();
        err->fechar();
    }
};

// After an interruption the child is left to run: a detached thread takes the
// process over and keeps draining it until it ends.
void deixarTerminar(std::unique_ptr<QProcess> processo, Saidas saidas) {
    processo->moveToThread(nullptr);
    std::thread([p = std::move(processo), saidas] {
        while (!p->waitForFinished(1000) && p->state() != QProcess::NotRunning) saidas.encaminhar(*p);
        saidas.encaminhar(*p);
        saidas.fechar();
    }).detach();
}

int codigoSaida(const QProcess& p) {
    if (p.exitStatus() == QProcess::NormalExit) return p.exitCode();
    return p.exitCode() != 0 ? p.exitCode() : -1;  // ended by a signal or a crash
}

QString programaDe(const QString& primeiro) {
    // A bare name is looked for first beside the executable, as Windows does.
    if (primeiro.contains(u'/') || primeiro.contains(u'\\')) return primeiro;
    return nortavo::plataforma::programa(primeiro);
}

}  // namespace

ProcessRunner::ProcessResult DefaultProcessRunner::run(const QStringList& command, int timeoutSegundos) {
    if (command.isEmpty()) throw std::invalid_argument("DefaultProcessRunner::run: comando vazio");

    auto processo = std::make_unique<QProcess>();
    processo->setProgram(programaDe(command.first()));
    processo->setArguments(command.mid(1));
    processo->setProcessChannelMode(QProcess::SeparateChannels);
    nortavo::processo::semConsole(*processo);  // killed on its time-out, it leaves nothing behind
    // Standard input stays an open pipe that nobody writes to.
    processo->start(QIODevice::ReadWrite);
    if (!processo->waitForStarted(-1)) throw nortavo::IoError(processo->errorString().toStdString());

    const Saidas saidas;
    iniciarLeitor(saidas.out, "stdout-reader");
    iniciarLeitor(saidas.err, "stderr-reader");

    const auto prazo = Relogio::now() + std::chrono::seconds(std::max(timeoutSegundos, 0));
    for (;;) {
        saidas.encaminhar(*processo);
        if (processo->state() == QProcess::NotRunning) break;
        if (nortavo::interrupcao::pedida()) {
            deixarTerminar(std::move(processo), saidas);
            throw nortavo::Interrompido();
        }
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - Relogio::now());
        if (resta <= 0ms) {
            processo->kill();
            processo->waitForFinished(1000);
            saidas.fechar();
            throw nortavo::IoError("Timeout (" + std::to_string(timeoutSegundos) +
                                   "s) aguardando: " + command.first().toStdString());
        }
        processo->waitForFinished(static_cast<int>(std::min(resta, nortavo::interrupcao::FATIA).count()));
    }
    saidas.encaminhar(*processo);
    saidas.fechar();

    esperarLeitor(*saidas.out);
    esperarLeitor(*saidas.err);

    ProcessResult resultado;
    resultado.exitCode = codigoSaida(*processo);
    resultado.stdOut = textos::aparar(saidas.out->copia());
    resultado.stdErr = textos::aparar(saidas.err->copia());
    return resultado;
}
