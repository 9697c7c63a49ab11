#pragma once

#include <cstdint>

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

}  // namespace nortavo::processo
