#pragma once

#include <memory>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "LayoutAssentado.h"
#include "Pixels.h"
#include "Principal.h"
#include "base/BuildSettings.h"
#include "views/Dialogos.h"
#include "views/FrmInstalador.h"

// The window as the program's start-up opens it: the start-up task itself
// (theme, access password typed by the "user", the window built and shown),
// and nothing done to the window after its show(), returned once what its
// building posted has settled (the footer refresh hides "Voltar" a few event
// rounds after the show). Null when no window opened, or when the run was
// started for a scale (Pixels.h) the window did not get: a case run at 1.5
// that got 1.0 would only repeat the 1.0 run. `settings` stands for the
// build's own, as the tests that serve the window's downloads on loopback need.
inline std::unique_ptr<FrmInstalador> abrirComoNoInicio(
    Dialogos& dialogos, const nortavo::BuildSettings& settings = nortavo::BuildSettings::doBuild()) {
    QTimer::singleShot(0, [] {
        QDialog* d = nullptr;
        (void)QTest::qWaitFor([&] { return (d = qobject_cast<QDialog*>(QApplication::activeModalWidget())); }, 30000);
        if (!d) return;
        d->findChild<QLineEdit*>(QStringLiteral("txtSenha"))->setText(Principal::getInstallPassword());
        d->findChild<QPushButton*>(QStringLiteral("btnEntrar"))->click();
    });
    const QWidgetList antes = QApplication::topLevelWidgets();
    Principal::iniciarAplicacao(dialogos, settings);
    std::unique_ptr<FrmInstalador> janela;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<FrmInstalador*>(w); f && !antes.contains(w)) janela.reset(f);
    if (!janela) return janela;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(janela.get(), 30000));
    EXPECT_TRUE(layoutAssentado());
    if (const auto escala = pixels::escalaEsperada(); escala && !qFuzzyCompare(janela->devicePixelRatio(), *escala)) {
        ADD_FAILURE() << "the window has the device pixel ratio " << janela->devicePixelRatio() << ", the run is for "
                      << *escala;
        janela.reset();
    }
    return janela;
}
