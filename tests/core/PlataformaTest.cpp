#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

#include "AcessoArquivo.h"
#include "ImpressaoQt.h"
#include "SonoObservado.h"
#include "base/Falha.h"
#include "base/Interrupcao.h"
#include "base/Plataforma.h"
#include "base/ThreadNome.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sys/stat.h>
#endif

using namespace nortavo;

TEST(Plataforma, HostValues) {
    if (plataforma::isWindows()) {
        EXPECT_EQ(plataforma::pastaInstalacaoPadrao(), "C:/Nortavo");
        EXPECT_EQ(plataforma::nomeClienteMysql(), "mysql.exe");
        EXPECT_EQ(plataforma::separadorPath(), QChar(';'));
        EXPECT_EQ(plataforma::pastasFixasClienteMysql(),
                  (QStringList{"C:\\Program Files\\MySQL\\MySQL Server 8.0\\bin",
                               "C:\\Program Files\\MySQL\\MySQL Server 8.4\\bin",
                               "C:\\Program Files\\MySQL\\MySQL Server 8.3\\bin",
                               "C:\\Program Files (x86)\\MySQL\\MySQL Server 8.0\\bin"}));
        EXPECT_EQ(plataforma::textoCaminho(std::filesystem::path("C:/Nortavo")), "C:\\Nortavo");
        EXPECT_EQ(plataforma::textoCaminho(std::filesystem::path(u"C:/Nortavo/a\u00e7\u00e3o/b")),
                  QString::fromUtf8("C:\\Nortavo\\a\u00e7\u00e3o\\b"));
    } else {
        EXPECT_EQ(plataforma::pastaInstalacaoPadrao(), QDir::homePath() + "/Nortavo");
        EXPECT_EQ(plataforma::nomeClienteMysql(), "mysql");
        EXPECT_EQ(plataforma::separadorPath(), QChar(':'));
        EXPECT_EQ(plataforma::pastasFixasClienteMysql(),
                  (QStringList{"/usr/bin", "/usr/local/bin", "/usr/local/mysql/bin"}));
        EXPECT_EQ(plataforma::textoCaminho(std::filesystem::path("/srv/Nortavo")), "/srv/Nortavo");
    }
    EXPECT_EQ(plataforma::separadorPath(), QDir::listSeparator());
}

// Programs named without a folder: a test's folder when it sets one, and on
// Windows the system's own copy even with a file of that name in the working
// folder, which Windows' own search would take first.
TEST(Plataforma, ProgramasPeloNome) {
    QTemporaryDir pasta;
    const QString exe = plataforma::isWindows() ? ".exe" : "";
    plataforma::usarProgramasDe(pasta.path());
    EXPECT_EQ(plataforma::programa("sc"), QDir::toNativeSeparators(pasta.filePath("sc" + exe)));
    EXPECT_EQ(plataforma::programa("msiexec"), QDir::toNativeSeparators(pasta.filePath("msiexec" + exe)));
    plataforma::usarProgramasDe({});

    if (plataforma::isWindows()) {
        QFile plantado(pasta.filePath("sc.exe"));
        ASSERT_TRUE(plantado.open(QIODevice::WriteOnly));
        plantado.close();
        const QString antes = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(pasta.path()));
        const QString sc = plataforma::programa("sc");
        QDir::setCurrent(antes);
        const QString sistema = QDir::toNativeSeparators(qEnvironmentVariable("SystemRoot") + "/system32/sc.exe");
        EXPECT_EQ(sc.compare(sistema, Qt::CaseInsensitive), 0) << sc.toStdString();
        EXPECT_TRUE(QFileInfo(sc).isAbsolute());
        EXPECT_EQ(plataforma::programa("nortavo-nao-existe"), "nortavo-nao-existe");
    } else {
        // Nothing of that name beside the test program: the bare name.
        EXPECT_EQ(plataforma::programa("nortavo-nao-existe"), "nortavo-nao-existe");
    }
}

// The file that holds a secret: owner-only from the call that creates it,
// under a name of its own.
TEST(Plataforma, ArquivoDoDonoDesdeACriacao) {
    QTemporaryDir pasta;
    const QString modelo = pasta.filePath("segredo-XXXXXX.cnf");
    auto novo = plataforma::criarArquivoDoDono(modelo);
    ASSERT_TRUE(novo.arquivo && novo.arquivo->isOpen());
    const QString caminho = QDir::fromNativeSeparators(QString::fromStdU16String(novo.caminho.u16string()));
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(pasta.path()) + "/segredo-[A-Za-z0-9]{6}\\.cnf$")
                    .match(caminho)
                    .hasMatch())
        << caminho.toStdString();
    EXPECT_EQ(novo.arquivo->write("[client]\n"), 9);
    // Deleted while still open, as the exit's clean-up may do.
    auto outro = plataforma::criarArquivoDoDono(modelo);
    EXPECT_NE(outro.caminho, novo.caminho);
    EXPECT_TRUE(std::filesystem::remove(outro.caminho));
    outro.arquivo->close();
    EXPECT_FALSE(std::filesystem::exists(outro.caminho));
    novo.arquivo->close();
    QFile lido(caminho);
    ASSERT_TRUE(lido.open(QIODevice::ReadOnly));
    EXPECT_EQ(lido.readAll(), "[client]\n");
    EXPECT_TRUE(plataforma::doUsuarioAtual(novo.caminho));

    // A name that is taken is never opened again: a template without room to
    // draw another fails.
    EXPECT_THROW(plataforma::criarArquivoDoDono(caminho), IoError);
    EXPECT_THROW(plataforma::criarArquivoDoDono(pasta.filePath("nao-existe/segredo-XXXXXX.cnf")), IoError);
    if (plataforma::isWindows()) {
        if (!sistemaGuardaListasDeAcesso(pasta.path().toStdU16String()))
            GTEST_SKIP() << "this system keeps no access lists (Wine): the owner-only list is checked on Windows only";
        EXPECT_EQ(acessoDoArquivo(novo.caminho), "dono=usuario-atual protegida permitir:usuario-atual:leitura+escrita");
    } else {
        EXPECT_EQ(std::filesystem::status(novo.caminho).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#ifndef _WIN32
        // What the creating call itself gives: a umask that takes nothing
        // shows its mode as it is (a wider one, narrowed later, was readable
        // by others meanwhile); one that takes the owner's bits still leaves a
        // file its owner can read and write.
        for (const mode_t mascara : {mode_t(0), mode_t(022), mode_t(0277)}) {
            const mode_t antes = ::umask(mascara);
            auto f = plataforma::criarArquivoDoDono(modelo);
            ::umask(antes);
            struct stat dados {};
            ASSERT_EQ(::stat(f.caminho.c_str(), &dados), 0);
            EXPECT_EQ(QString::number(dados.st_mode & 07777, 8), QStringLiteral("600"))
                << "umask " << QString::number(mascara, 8).toStdString();
        }
#endif
    }
}

// The name the system shows for the calling thread.
std::string nomeNoSistema() {
#ifdef _WIN32
    using Ler = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto ler = reinterpret_cast<Ler>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    PWSTR texto = nullptr;
    if (!ler || FAILED(ler(GetCurrentThread(), &texto))) return "?";
    const std::string nome = QString::fromWCharArray(texto).toStdString();
    LocalFree(texto);
    return nome;
#else
    char nome[16] = {};
    pthread_getname_np(pthread_self(), nome, sizeof nome);
    return nome;
#endif
}

TEST(ThreadNome, MainAndNamedThreads) {
    EXPECT_EQ(thread::nome(), "main");
    std::string visto, noSistema;
    std::thread t([&] {
        thread::setNome("instalador-worker");
        visto = thread::nome();
        noSistema = nomeNoSistema();
    });
    t.join();
    EXPECT_EQ(visto, "instalador-worker");
    EXPECT_EQ(noSistema, plataforma::isWindows() ? "instalador-worker" : "instalador-work");  // 15 chars there
}

TEST(Interrupcao, SleepWakesOnStop) {
    SonoObservado sono;
    std::stop_source fonte;
    std::atomic<bool> completo = true;
    std::thread t([&] {
        interrupcao::Escopo escopo(fonte.get_token());
        completo = interrupcao::dormir(std::chrono::seconds(30));
    });
    // The stop reaches the sleep once it is under way (the bound only keeps a
    // sleep that never starts from hanging the test).
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sono.sonos() == 0 && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int sonosAntes = sono.sonos();
    fonte.request_stop();
    t.join();
    EXPECT_EQ(sonosAntes, 1) << "the sleep never got under way";
    EXPECT_FALSE(completo);

    // Asked to stop before it starts: no sleep at all.
    std::thread parado([&] {
        interrupcao::Escopo escopo(fonte.get_token());
        completo = interrupcao::dormir(std::chrono::seconds(30));
    });
    parado.join();
    EXPECT_FALSE(completo);
    EXPECT_EQ(sono.sonos(), 1);

    EXPECT_TRUE(interrupcao::dormir(std::chrono::milliseconds(1)));  // no token here
}
