/*
 * Draws a flat title bar button whose type picks both the glyph and the hover colour. The enter
 * and leave handlers keep the hover flag and ask for a repaint, and the paint handler reads it;
 * clicks are left to QAbstractButton.
 */
#include "BotaoChrome.h"

#include <QPainter>

#include "views/theme/Paleta.h"

BotaoChrome::BotaoChrome(Tipo tipo, QWidget* parent) : QAbstractButton(parent), tipo_(tipo) {
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QColor BotaoChrome::corHover(Tipo tipo) {
    // The fills are translucent and let the bar show through: white at 20 of 255, about 8 percent,
    // and red at 160, about 63 percent.
    return tipo == Tipo::Minimizar ? QColor(255, 255, 255, 20) : QColor(252, 92, 101, 160);
}

void BotaoChrome::enterEvent(QEnterEvent* event) {
    sobre_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BotaoChrome::leaveEvent(QEvent* event) {
    sobre_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void BotaoChrome::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    if (sobre_) {
        p.setPen(Qt::NoPen);
        p.setBrush(corHover(tipo_));
        p.drawRoundedRect(QRectF(0, 0, w, h), 3, 3);
    }
    p.setPen(QPen(Paleta::COR_MUTED, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const int cx = w / 2;
    const int cy = h / 2;
    if (tipo_ == Tipo::Minimizar) {
        p.drawLine(QPointF(cx - 5, cy), QPointF(cx + 5, cy));
    } else {
        p.drawLine(QPointF(cx - 5, cy - 5), QPointF(cx + 5, cy + 5));
        p.drawLine(QPointF(cx + 5, cy - 5), QPointF(cx - 5, cy + 5));
    }
}
