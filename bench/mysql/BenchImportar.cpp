// bench-importar gerar PASTA MEGABYTES ARQUIVOS
//     writes a dump of about MEGABYTES in ARQUIVOS files (one of them creates mdfe)
// bench-importar importar PASTA DATABASE CONEXAO
//     runs MySqlImporter::importar over PASTA into DATABASE with the connection
//     data of the file CONEXAO (KEY=VALUE lines: HOST, PORT, USER, PASSWORD);
//     prints the time, this process's own CPU time and peak resident memory
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <QCoreApplication>
#include <QFile>

#include "mysql/DefaultProcessRunner.h"
#include "mysql/MySqlImporter.h"
#include "mysql/Textos.h"

namespace {

// Writes the dump files one by one, each getting an equal share of the bytes: 100 MB in 3 files
// makes porArquivo 104857600 / 3 = 34952533. The folder must already exist, since opening a stream
// doesn't create it.
int gerar(const std::string& pasta, long megabytes, int arquivos) {
    const long porArquivo = megabytes * 1024 * 1024 / arquivos;
    // The seed is fixed and its sequence runs on from file to file, so the tables differ in
    // content but runs with the same arguments can be compared.
    unsigned long semente = 12345;
    const auto proximo = [&] { return semente = semente * 6364136223846793005ul + 1442695040888963407ul; };
    for (int i = 0; i < arquivos; ++i) {
        const std::string tabela = i == 0 ? "mdfe" : "tabela_" + std::to_string(i);
        std::ofstream f(pasta + "/sistema_" + tabela + ".sql", std::ios::binary);
        f << "DROP TABLE IF EXISTS `" << tabela << "`;\n"
          << "CREATE TABLE `" << tabela
          << "` (id INT PRIMARY KEY, nome VARCHAR(120), texto TEXT, valor DECIMAL(14,2)) ENGINE=InnoDB;\n";
        long escritos = 0;
        int id = 0;
        // The size is looked at only between INSERT statements, so a file passes its share by up
        // to one statement of 2000 rows, which is over 400 KB.
        while (escritos < porArquivo) {
            std::string insert = "INSERT INTO `" + tabela + "` VALUES ";
            for (int linha = 0; linha < 2000; ++linha) {
                std::string texto(180, ' ');
                for (char& c : texto) c = static_cast<char>('a' + (proximo() >> 33) % 26);
                insert += (linha ? ",(" : "(") + std::to_string(++id) + ",'nome " + std::to_string(id) + "','" +
                          texto + "'," + std::to_string((proximo() >> 40) % 100000) + ".25)";
            }
            insert += ";\n";
            f << insert;
            escritos += static_cast<long>(insert.size());
        }
        // Stream errors stay set, so a failed open or an earlier failed write shows here, after
        // the loop has run to its end.
        if (!f) return 1;
    }
    return 0;
}

std::map<std::string, QString> lerConexao(const std::string& caminho) {
    std::map<std::string, QString> valores;
    std::ifstream f(caminho);
    // Only the first '=' splits, so PASSWORD=a=b gives "a=b". Nothing is trimmed, a repeated key
    // keeps its last value, lines without '=' are skipped, and an unreadable file gives an empty
    // map.
    for (std::string linha; std::getline(f, linha);)
        if (auto igual = linha.find('='); igual != std::string::npos)
            valores[linha.substr(0, igual)] = QString::fromStdString(linha.substr(igual + 1));
    return valores;
}

#ifdef _WIN32
long picoKb() {
    PROCESS_MEMORY_COUNTERS m{};
    return GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m) ? static_cast<long>(m.PeakWorkingSetSize / 1024) : -1;
}

double cpuProprio() {
    FILETIME criado, fim, nucleo, usuario;
    if (!GetProcessTimes(GetCurrentProcess(), &criado, &fim, &nucleo, &usuario)) return -1;
    const auto segundos = [](const FILETIME& t) {
        // Joins the two 32-bit halves before scaling: high 0 and low 15000000 give 1.5 seconds.
        return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;  // 100 ns ticks
    };
    return segundos(nucleo) + segundos(usuario);
}
#else
long picoKb() {
    std::ifstream f("/proc/self/status");
    for (std::string linha; std::getline(f, linha);)
        if (linha.rfind("VmHWM:", 0) == 0) return std::stol(linha.substr(6));
    return -1;
}

// RUSAGE_SELF leaves out child processes. User and system time are added: 1 s + 2 s and 250000 +
// 500000 microseconds give 3.75.
double cpuProprio() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_utime.tv_sec + uso.ru_stime.tv_sec + (uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
}
#endif

// Empty callbacks, so that progress reporting adds next to nothing to the measured time.
struct Silencioso : MySqlImporter::ImportProgress {
    void onArquivo(const QString&, int, int) override {}
    void onMensagem(const QString&) override {}
};

int importar(const std::string& pasta, const QString& database, const std::string& conexao) {
    // Not const because operator[] inserts missing keys: a setting absent from the file reaches
    // the importer as an empty QString.
    auto c = lerConexao(conexao);
    const MySqlImporter importador(std::make_shared<DefaultProcessRunner>(), std::make_shared<MySqlLocator>());
    Silencioso progresso;
    const auto inicio = std::chrono::steady_clock::now();
    const auto r = importador.importar(c["HOST"], c["PORT"], c["USER"], c["PASSWORD"], database,
                                       textos::paraCaminho(QString::fromStdString(pasta)), progresso);
    // Taken before the CPU and memory queries. Those two cover the process since its start, not
    // just the import.
    const std::chrono::duration<double> duracao = std::chrono::steady_clock::now() - inicio;
    std::printf("segundos=%.2f cpu_proprio=%.2f pico_proprio_kb=%ld %s\n", duracao.count(), cpuProprio(), picoKb(),
                r.toString().toStdString().c_str());
    return r.sucesso ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string acao = argc > 1 ? argv[1] : "";
    // Both actions need exactly three arguments after their name; anything else ends in the usage
    // text and status 2, apart from the 1 of a failed run.
    if (acao == "gerar" && argc == 5) return gerar(argv[2], std::stol(argv[3]), std::stoi(argv[4]));
    if (acao == "importar" && argc == 5) return importar(argv[2], QString::fromLocal8Bit(argv[3]), argv[4]);
    std::fprintf(stderr, "uso: %s gerar PASTA MEGABYTES ARQUIVOS | importar PASTA DATABASE CONEXAO\n", argv[0]);
    return 2;
}
