/*
 * Tests the progress state behind a bar and label without a real UI. Each call on StageProgress
 * posts a refresh task to a queue the test owns, and a recording display changes only when the
 * test runs that task. The clock is also the test's, so percentages and remaining times can be
 * worked out by hand. The later tests cover what is fixed at the call and what is read when the
 * refresh runs, and that adds from several threads are all counted.
 */
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ImpressaoQt.h"
#include "core/StageProgress.h"

using namespace std::chrono_literals;
using Instante = std::chrono::system_clock::time_point;

namespace {

// The bar and label as a view would show them.
struct Tela : ProgressDisplay {
    // The starting values of value and label are ones no refresh in these tests produces, so an
    // untouched display is recognisable.
    bool indeterminate = false;
    int value = -1;
    bool percentText = false;
    QString label = QStringLiteral("<nunca>");
    void setIndeterminate(bool v) override { indeterminate = v; }
    void setValue(int v) override { value = v; }
    void setPercentTextVisible(bool v) override { percentText = v; }
    void setLabel(const QString& t) override { label = t; }
};

// The UI thread's queue, run by hand, and a clock the test moves.
struct Bancada {
    // Members are initialised in this order, and sp comes last because its two lambdas use fila
    // and agora. They capture this, so a Bancada must stay where it was built.
    std::shared_ptr<Tela> tela = std::make_shared<Tela>();
    std::vector<StageProgress::Tarefa> fila;
    // Well past the epoch, so a case can move the clock back an hour and still have a positive
    // time.
    Instante agora = Instante{} + 1000h;
    StageProgress sp{tela, [this](StageProgress::Tarefa t) { fila.push_back(std::move(t)); },
                     [this] { return agora; }};

    // Runs the tasks in posting order. A task must not post another one here, since growing fila
    // would invalidate the loop's iterators.
    void rodarTudo() {
        for (auto& t : fila) t();
        fila.clear();
    }
};

const QString SUFIXO_00_00 = QStringLiteral(" \u2022 ~00:00 restantes");

struct Caso {
    const char* nome;
    std::function<void(Bancada&)> passos;
    bool indeterminate;
    int value;
    bool percentText;
    QString label;
};

}  // namespace

TEST(StageProgress, RefreshTable) {
    // The time left is the remaining count divided by the average rate since begin, and less than
    // one second elapsed counts as one. With 1 of 200 done that is 199 s, shown as 03:19, and 0.5
    // % rounds up to 1. With 1 of 201 it is 200 s, and the percentage rounds down to 0. Minutes
    // don't wrap into hours: 999,999 s is 16666:39. While the count or the total is zero the label
    // has no time part.
    const std::vector<Caso> casos = {
        {"begin 0", [](Bancada& b) { b.sp.begin(0, "Calculando tamanho dos arquivos..."); },
         true, 0, false, "Calculando tamanho dos arquivos..."},
        {"begin negativo", [](Bancada& b) { b.sp.begin(-7, "t"); b.sp.add(5, "u"); }, true, 0, false, "u"},
        {"update com total 0", [](Bancada& b) { b.sp.begin(0, ""); b.sp.setAbsolute(50, ""); b.sp.update("x"); },
         true, 0, false, "x"},
        {"sem begin", [](Bancada& b) { b.sp.add(5, "z"); }, true, 0, false, "z"},
        {"begin determinado", [](Bancada& b) { b.sp.begin(10, "Baixando artefatos..."); },
         false, 0, true, "Baixando artefatos..."},
        {"add 0 e -3 mantem o contador",
         [](Bancada& b) {
             // Ten units in 10 s is one per second, so 990 left take 16:30. Had the -3 been
             // subtracted, the time would differ.
             b.sp.begin(1000, "");
             b.sp.add(10, "");
             b.agora += 10s;
             b.sp.add(0, "y");
             b.sp.add(-3, "y");
         },
         false, 1, true, QStringLiteral("y \u2022 ~16:30 restantes")},
        {"meio arredonda para cima", [](Bancada& b) { b.sp.begin(200, ""); b.sp.add(1, "a"); },
         false, 1, true, QStringLiteral("a \u2022 ~03:19 restantes")},
        {"abaixo do meio", [](Bancada& b) { b.sp.begin(201, ""); b.sp.add(1, "a"); },
         false, 0, true, QStringLiteral("a \u2022 ~03:20 restantes")},
        {"exemplo 250 de 1000 em 10 s",
         [](Bancada& b) { b.sp.begin(1000, ""); b.agora += 10s; b.sp.setAbsolute(250, "b"); },
         false, 25, true, QStringLiteral("b \u2022 ~00:30 restantes")},
        {"contador alem do total", [](Bancada& b) { b.sp.begin(1000, ""); b.sp.setAbsolute(1200, "c"); },
         false, 100, true, "c" + SUFIXO_00_00},
        {"setAbsolute negativo zera", [](Bancada& b) { b.sp.begin(1000, ""); b.sp.add(500, ""); b.sp.setAbsolute(-4, "d"); },
         false, 0, true, "d"},
        {"finish com total", [](Bancada& b) { b.sp.begin(1000, ""); b.sp.add(250, ""); b.sp.finish("Download concluido."); },
         false, 100, true, "Download concluido." + SUFIXO_00_00},
        {"finish sem total", [](Bancada& b) { b.sp.begin(0, ""); b.sp.add(250, ""); b.sp.finish("Falha no download."); },
         true, 0, false, "Falha no download."},
        {"primeiro segundo conta como um",
         [](Bancada& b) { b.sp.begin(1'000'000, ""); b.agora += 200ms; b.sp.add(1, "e"); },
         false, 0, true, QStringLiteral("e \u2022 ~16666:39 restantes")},
        {"relogio para tras conta como um segundo",
         [](Bancada& b) { b.sp.begin(1000, ""); b.agora -= 1h; b.sp.add(500, "f"); },
         false, 50, true, QStringLiteral("f \u2022 ~00:01 restantes")},
        {"texto ausente com sufixo", [](Bancada& b) { b.sp.begin(100, ""); b.sp.add(100, QString()); },
         false, 100, true, SUFIXO_00_00},
        {"texto ausente sem sufixo", [](Bancada& b) { b.sp.update(QString()); }, true, 0, false, ""},
        {"begin de novo reinicia", [](Bancada& b) {
             // The 90 units and the hour before the last begin must be forgotten: 100 of 400 in 4
             // s is 25 per second, and the 300 left take 12 s.
             b.sp.begin(100, "");
             b.sp.add(90, "");
             b.agora += 1h;
             b.sp.begin(0, "");
             b.sp.begin(400, "");
             b.agora += 4s;
             b.sp.add(100, "g");
         },
         false, 25, true, QStringLiteral("g \u2022 ~00:12 restantes")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Bancada b;
        c.passos(b);
        // Runs every refresh the steps posted, so the expected values are those left by the last
        // one.
        b.rodarTudo();
        EXPECT_EQ(b.tela->indeterminate, c.indeterminate);
        EXPECT_EQ(b.tela->value, c.value);
        EXPECT_EQ(b.tela->percentText, c.percentText);
        EXPECT_EQ(b.tela->label, c.label);
    }
}

TEST(StageProgress, EachCallPostsOneRefreshAndNeverRunsIt) {
    Bancada b;
    const std::vector<std::function<void()>> chamadas = {
        [&] { b.sp.begin(10, "a"); }, [&] { b.sp.add(0, "b"); },     [&] { b.sp.add(3, "c"); },
        [&] { b.sp.setAbsolute(-1, "d"); }, [&] { b.sp.finish("e"); }, [&] { b.sp.update("f"); },
    };
    // Even add(0) and a negative setAbsolute, which move nothing forward, must post a refresh for
    // their text.
    for (size_t i = 0; i < chamadas.size(); ++i) {
        chamadas[i]();
        EXPECT_EQ(b.fila.size(), i + 1);
    }
    EXPECT_EQ(b.tela->label, "<nunca>");  // nothing touched the display until the queue ran
    b.rodarTudo();
    // The earlier finish filled the count to 10 of 10, hence the zero time beside the text of
    // update.
    EXPECT_EQ(b.tela->label, "f" + SUFIXO_00_00);  // the last call's text wins
}

TEST(StageProgress, BarFlagsFollowTheTotalWhenTheRefreshRuns) {
    Bancada b;
    b.sp.begin(1000, "");
    b.sp.add(500, "metade");  // 50 % and its text are fixed here...
    b.sp.begin(0, "");        // ...but the total changes before the refresh runs
    // Drops the refresh of the first begin, so the one posted by add is at the front and runs
    // alone.
    b.fila.erase(b.fila.begin());
    b.fila.front()();
    EXPECT_TRUE(b.tela->indeterminate);
    EXPECT_FALSE(b.tela->percentText);
    EXPECT_EQ(b.tela->value, 50);
    EXPECT_EQ(b.tela->label, QStringLiteral("metade \u2022 ~00:01 restantes"));

    // The opposite change: the total is zero at the call and 100 when the refresh runs.
    Bancada c;
    c.sp.update("u");      // total 0 at the call
    c.sp.begin(100, "");
    c.fila.front()();
    EXPECT_FALSE(c.tela->indeterminate);
    EXPECT_TRUE(c.tela->percentText);
    EXPECT_EQ(c.tela->value, 0);
}

TEST(StageProgress, ConcurrentAddsLoseNoCounts) {
    constexpr int THREADS = 8, POR_THREAD = 20000;
    constexpr int64_t FEITO = int64_t{THREADS} * POR_THREAD;
    auto tela = std::make_shared<Tela>();
    std::mutex m;
    // Keeps only the newest task. Storing them all would pile up 160,002. The lock is needed
    // because the posting function runs on whichever thread called add.
    std::vector<StageProgress::Tarefa> ultima;
    const Instante t0 = Instante{} + 1000h;
    Instante agora = t0;
    StageProgress sp(tela, [&](StageProgress::Tarefa t) { std::lock_guard l(m); ultima.assign(1, std::move(t)); },
                     [&] { return agora; });
    sp.begin(2 * FEITO, "");
    {
        // The jthreads join at the end of this block, so no worker can still be reading agora when
        // it is changed below.
        std::vector<std::jthread> ts;
        for (int i = 0; i < THREADS; ++i)
            ts.emplace_back([&] { for (int k = 0; k < POR_THREAD; ++k) sp.add(1, ""); });
    }
    agora = t0 + 1s;
    sp.update("fim");  // after one second at FEITO per second, FEITO left: exactly one second, only if none was lost
    ultima.front()();
    EXPECT_EQ(tela->label, QStringLiteral("fim \u2022 ~00:01 restantes"));
    // The percentage alone would miss a small loss, since 159,999 of 320,000 also rounds to 50.
    EXPECT_EQ(tela->value, 50);
}
