#pragma once

#include "views/painted/PainelBorda.h"

class BotaoChrome;
class LogoBadge;
class PillVersao;
class QLabel;

// The window's own title bar: logo badge, title, version pill and the minimise
// and close buttons. Presses anywhere outside the two buttons reach the bar
// itself (the other parts take no mouse input), so the window can drag by it.
class BarraTitulo : public PainelBorda {
public:
    explicit BarraTitulo(const QString& versao, QWidget* parent = nullptr);

    static BotaoChrome* criarBotaoChromeMin();
    static BotaoChrome* criarBotaoChromeFec();

    LogoBadge* logo = nullptr;
    QLabel* lblTitulo = nullptr;
    PillVersao* pillVersao = nullptr;
    BotaoChrome* btnMinimizar = nullptr;
    BotaoChrome* btnFechar = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
