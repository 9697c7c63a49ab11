#pragma once

#include <filesystem>

// Files that hold a secret (the MySQL client's option file) while a job uses
// them. The process exit ends without unwinding a running job, so it deletes
// whatever is still registered here first.
namespace nortavo::arquivosSensiveis {

void registrar(const std::filesystem::path& arquivo);
void esquecer(const std::filesystem::path& arquivo);
// Deletes every registered file; failures are ignored.
void apagarTodos();

}  // namespace nortavo::arquivosSensiveis
