/*
 * Drives the progress display with real widgets, then destroys them and calls it again. A second
 * case posts tasks from a worker thread and from the test's own thread; they stay queued until the
 * event loop runs, and their order and thread are recorded for the checks.
 */
#include <thread>

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

#include "ImpressaoQt.h"
#include "views/cards/ExibicaoProgresso.h"

TEST(ExibicaoProgresso, DrivesTheBarAndTheLabel) {
    auto barra = std::make_unique<QProgressBar>();
    auto label = std::make_unique<QLabel>();
    ExibicaoProgresso e(barra.get(), label.get());
    e.setValue(42);
    e.setLabel(QStringLiteral("Baixando artefatos..."));
    e.setPercentTextVisible(true);
    EXPECT_EQ(barra->value(), 42);
    EXPECT_TRUE(barra->isTextVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Baixando artefatos..."));
    e.setIndeterminate(true);
    EXPECT_EQ(barra->maximum(), 0);
    e.setIndeterminate(false);
    EXPECT_EQ(barra->minimum(), 0);
    EXPECT_EQ(barra->maximum(), 100);

    // Widgets that are gone are skipped.
    barra.reset();
    label.reset();
    e.setValue(1);
    e.setLabel(QStringLiteral("x"));
}

TEST(ExibicaoProgresso, PosterRunsTasksLaterOnTheUiThreadInOrder) {
    const auto poster = ExibicaoProgresso::posterUi();
    std::vector<int> ordem;
    std::vector<bool> naUi;
    std::thread outro([&] {
        for (int i = 0; i < 3; ++i)
            poster([&, i] {
                ordem.push_back(i);
                naUi.push_back(QThread::currentThread() == qApp->thread());
            });
    });
    // Joining here queues tasks 0 to 2 before task 3 is posted, so the expected order 0, 1, 2, 3
    // is fixed.
    outro.join();
    poster([&] {
        ordem.push_back(3);
        naUi.push_back(QThread::currentThread() == qApp->thread());
    });
    EXPECT_TRUE(ordem.empty());  // nothing runs in the caller's thread
    // qWaitFor runs the event loop, which the queued tasks need.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ordem.size() == 4; }));
    EXPECT_EQ(ordem, (std::vector<int>{0, 1, 2, 3}));
    for (bool b : naUi) EXPECT_TRUE(b);
}
