#pragma once

#include <filesystem>

#include <QString>

// Files that hold a secret (the MySQL client's option file) while a job uses
// them. The process exit ends without unwinding a running job, so it deletes
// whatever is still registered here first; so does a signal that ends the
// process. A file that no handler could delete (a crash, kill -9) carries the
// identity of its process in its name, and the next start removes it.
namespace nortavo::arquivosSensiveis {

// Registers a file right after it is made, before the secret goes in. Once
// the process is being ended (apagarTodos has run) the file is deleted at
// once instead and the answer is false: nothing deletes it any more.
bool registrar(const std::filesystem::path& arquivo);
void esquecer(const std::filesystem::path& arquivo);
// Whether some file is registered (a client run holds its option file).
bool algumEmUso();
// The shut-down paths' action (a signal, the console or the session ending,
// the confirmed exit): deletes every registered file, failures ignored, and
// from then on registrar deletes what it is given.
void apagarTodos();
// Back to the state of a new process: nothing registered, no shut-down begun.
// For the tests, which go through more than one shut-down in one process.
void reiniciar();

// Template for QTemporaryFile of a new secret file in the folder:
// "nortavo-mysql-<pid>-<start mark>-XXXXXX.cnf".
QString modelo(const QString& pasta);

// Deletes the folder's secret files whose process has ended and that belong
// to the current user; those of a running process, of another user, and files
// named otherwise, stay.
void apagarAbandonados(const QString& pasta);

// At the program's start, once the application object exists: removes what
// ended runs left in the temporary folder and deletes the registered files
// when the process is ended from outside.
void protegerProcesso();

}  // namespace nortavo::arquivosSensiveis
