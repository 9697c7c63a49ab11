#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include <QByteArray>

class QProcess;

// What the installer needs to know about processes that differs between
// Windows and the other hosts: telling a running installer apart from one that
// has ended, and hearing that the process is being ended from outside.
namespace nortavo::processo {

// A process as it can be recognised later: its id and a mark of when it
// started, so that a later process that got the same id is not taken for it.
// The mark is 0 where the host gives none.
struct Identidade {
    std::int64_t pid = 0;
    std::uint64_t inicio = 0;

    bool operator==(const Identidade&) const = default;
};

Identidade atual();

// False only when no process with that identity runs; true when it runs or
// the host can't tell (a process of another user it may not look at).
bool talvezVivo(const Identidade& id);

// Runs acao once when the process is being ended from outside, on a thread of
// its own (never inside a signal handler), and then lets the process end as it
// would have. Elsewhere than on Windows: SIGTERM, SIGINT and SIGHUP (a signal
// the parent set to be ignored stays ignored). On Windows: Ctrl+C, the console
// closing, log-off and shut-down, and for the windowed program the end of the
// session. Call once, after the application object exists.
void aoSerEncerrado(void (*acao)());

// Before p starts: on Windows its child gets no console, which a child whose
// standard channels are all redirected does not need. A console program that
// QProcess starts from a parent without a console window (CREATE_NO_WINDOW)
// starts a hidden console host as it starts; under Wine the host of a child
// killed meanwhile lives on, holding the Unix error output that Wine hands to
// every process it starts. Elsewhere nothing changes.
void semConsole(QProcess& p);

// A child's standard error through a pipe of the installer's own, read to its
// end on a thread of its own ("stderr-reader"). QProcess tells of the end of
// its own pipe only with the child's exit, and a child may close its error
// output and live on. On Windows the child runs without a console, as with
// semConsole (which would replace this set-up: don't call both).
class SaidaDeErro {
public:
    // Before p starts: its child will write its standard error here. Throws
    // IoError when the pipe can't be made.
    explicit SaidaDeErro(QProcess& p);
    ~SaidaDeErro();
    SaidaDeErro(const SaidaDeErro&) = delete;
    SaidaDeErro& operator=(const SaidaDeErro&) = delete;

    // Once p has started (or failed to): drops this process's copy of the
    // write end, so the end comes when the child's copies are gone, and reads.
    // Throws IoError when the reading can't start or the child did not get
    // the write end; a child that runs is then left to the caller.
    void iniciar();
    // What arrived since the last call.
    QByteArray retirar();
    // Whether the output has reached its end, waiting for it at most that long.
    bool terminou(std::chrono::milliseconds espera = std::chrono::milliseconds(0));

    struct Estado;

private:
    std::shared_ptr<Estado> estado_;
};

}  // namespace nortavo::processo
