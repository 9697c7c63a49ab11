#pragma once

#include <QPoint>

#include "views/PainelBorda.h"

class BotaoChrome;
class LogoBadge;
class PillVersao;
class QLabel;

// The window's own title bar: logo badge, title, version pill and the minimise
// and close buttons. Once given its window, a press and drag anywhere outside
// the two buttons moves that window.
class BarraTitulo : public PainelBorda {
public:
    explicit BarraTitulo(const QString& versao, QWidget* parent = nullptr);

    static BotaoChrome* criarBotaoChromeMin();
    static BotaoChrome* criarBotaoChromeFec();

    // Makes presses and drags on the bar move `janela`.
    void configurarArrastar(QWidget* janela) { janela_ = janela; }
    QPoint dragPoint() const { return dragPoint_; }

    LogoBadge* logo = nullptr;
    QLabel* lblTitulo = nullptr;
    PillVersao* pillVersao = nullptr;
    BotaoChrome* btnMinimizar = nullptr;
    BotaoChrome* btnFechar = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QWidget* janela_ = nullptr;
    QPoint dragPoint_;
};
