#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nortavo::standin {

// How the metadata query of the runtime vendor answers.
enum class RespostaMetadata {
    Normal,
    ArrayVazio,         // []
    Null,               // null
    SemDownloadUrl,     // the package lacks "download_url"
    SemJavaVersion,     // the package lacks "java_version"
    JavaVersionVazia,   // "java_version": []
    Status304,
    Status500,
};

// Command-line options of the stand-in server.
struct Opcoes {
    std::filesystem::path raiz;
    int porta = 0;
    std::optional<std::string> token;   // no token: every token is accepted
    bool sempre401 = false;

    // Faults of file downloads whose served path contains `filtroFalhas`.
    std::string filtroFalhas;
    int falhas5xx = 0;
    int status5xx = 503;
    int atrasoMs = 0;
    int quedas = 0;
    std::optional<std::int64_t> quedaAposBytes;   // default: half of the file

    RespostaMetadata metadata = RespostaMetadata::Normal;
    std::vector<int> javaVersion{21, 0, 5};
    std::string arquivoJdk;             // path below the root; empty: found in zulu/bin
    bool jdkSemTamanho = false;
};

// Reads argv; throws std::invalid_argument with a message for the user.
Opcoes lerOpcoes(const std::vector<std::string>& args);

std::string textoUso();

}  // namespace nortavo::standin
