#include <QDir>
#include <gtest/gtest.h>

#include "base/Interrupcao.h"
#include "base/Plataforma.h"
#include "base/ThreadNome.h"

#include <thread>

using namespace nortavo;

TEST(Plataforma, HostValues) {
    EXPECT_EQ(plataforma::pastaInstalacaoPadrao(), QDir::homePath() + "/Nortavo");
    EXPECT_EQ(plataforma::nomeClienteMysql(), "mysql");
    EXPECT_EQ(plataforma::separadorPath(), QChar(':'));
}

TEST(ThreadNome, MainAndNamedThreads) {
    EXPECT_EQ(thread::nome(), "main");
    std::string visto;
    std::thread t([&] {
        thread::setNome("instalador-worker");
        visto = thread::nome();
    });
    t.join();
    EXPECT_EQ(visto, "instalador-worker");
}

TEST(Interrupcao, SleepWakesOnStop) {
    std::stop_source fonte;
    bool completo = true;
    std::thread t([&] {
        interrupcao::Escopo escopo(fonte.get_token());
        completo = interrupcao::dormir(std::chrono::seconds(30));
    });
    fonte.request_stop();
    t.join();
    EXPECT_FALSE(completo);
    EXPECT_TRUE(interrupcao::dormir(std::chrono::milliseconds(1)));  // no token here
}
