#pragma once

#include <string>

namespace nortavo::thread {

// Names the calling thread for the log lines ("instalador-worker", "stdout-reader", ...).
void setNome(const std::string& nome);
// The calling thread's name; "main" for the process's first thread, else "thread-N".
// Names longer than 63 characters are cut there.
std::string nome();

}  // namespace nortavo::thread
