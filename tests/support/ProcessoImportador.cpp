// An installer-like process for the tests of what outlives a run: it starts as
// the installer does (the same protection of its secret files) and then
//   iniciar                   ends at once;
//   importar CLIENTE ARQUIVO  imports the file through that client, printing
//                             the result when the import returns;
//   encerrado CLIENTE ARQUIVO the same after the exit's clean-up has run, as
//                             a job that goes on while the process ends.
#include <csignal>
#include <cstdio>

#include <QCoreApplication>

#include "base/ArquivosSensiveis.h"
#include "mysql/DefaultProcessRunner.h"
#include "mysql/MySqlImporter.h"
#include "mysql/Textos.h"

int main(int argc, char** argv) {
#ifndef _WIN32
    // Started as from a terminal, whatever the test runner ignores.
    for (int sinal : {SIGTERM, SIGINT, SIGHUP}) std::signal(sinal, SIG_DFL);
#endif
    QCoreApplication app(argc, argv);
    nortavo::arquivosSensiveis::protegerProcesso();
    const QStringList args = app.arguments();
    if (args.value(1) == "iniciar") return 0;
    if ((args.value(1) != "importar" && args.value(1) != "encerrado") || args.size() != 4) {
        std::fprintf(stderr, "uso: %s iniciar | importar CLIENTE ARQUIVO | encerrado CLIENTE ARQUIVO\n", argv[0]);
        return 2;
    }
    if (args.value(1) == "encerrado") nortavo::arquivosSensiveis::apagarTodos();
    const MySqlImporter importador(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>());
    const auto r = importador.importarArquivo(textos::paraCaminho(args[2]), "127.0.0.1", "3306", "root", "s3nh@",
                                              "erp", textos::paraCaminho(args[3]));
    std::printf("%s\n", qPrintable(r.toString()));
    return r.sucesso ? 0 : 1;
}
