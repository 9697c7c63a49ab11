// Stand-in for the installer's outside services, on 127.0.0.1 only.
#include "Opcoes.h"
#include "ServidorStandin.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

using namespace nortavo::standin;

// Exit codes: 0 for help or a normal end, 1 when binding or serving fails, 2 for bad options.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for before parsing, so it works even beside arguments lerOpcoes would reject.
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << textoUso();
            return 0;
        }
    }
    Opcoes opcoes;
    try {
        opcoes = lerOpcoes(args);
        // Checked here because the server's constructor, outside this try block, throws on a
        // missing root.
        if (!std::filesystem::is_directory(opcoes.raiz)) {
            throw std::invalid_argument("--root nao e uma pasta: " + opcoes.raiz.string());
        }
    } catch (const std::exception& e) {
        std::cerr << "nortavo-standin: " << e.what() << "\n\n" << textoUso();
        return 2;
    }

    ServidorStandin servidor(opcoes);
    const int porta = servidor.abrir();
    if (porta <= 0) {
        std::cerr << "nortavo-standin: nao foi possivel abrir a porta " << opcoes.porta << " em 127.0.0.1\n";
        return 1;
    }
    // The first line is the port alone, for scripts and tests to read.
    std::printf("%d\n", porta);
    std::printf("servico de releases: http://127.0.0.1:%d/api/v1\n", porta);
    std::printf("metadados do runtime: http://127.0.0.1:%d/metadata/v1/zulu/packages/\n", porta);
    std::printf("pacote MySQL: http://127.0.0.1:%d/arquivos/\n", porta);
    // Piped output is buffered and servir blocks, so without the flush a waiting script might not
    // see the port. The port is already bound by now.
    std::fflush(stdout);
    return servidor.servir() ? 0 : 1;
}
