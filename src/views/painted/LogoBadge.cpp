/*
 * Paints the logo in code at a fixed size: a rounded square, then the letter centred over it by
 * its font metrics.
 */
#include "LogoBadge.h"

#include <QPainter>

#include "views/theme/Fontes.h"
#include "views/theme/Paleta.h"

LogoBadge::LogoBadge(QWidget* parent) : QWidget(parent) {
    setFixedSize(26, 26);
    setAttribute(Qt::WA_TransparentForMouseEvents);  // a press here drags the window
}

void LogoBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    p.setPen(Qt::NoPen);
    p.setBrush(Paleta::COR_TEAL);
    p.drawRoundedRect(QRectF(0, 0, w, h), 4, 4);

    const QFont f = Fontes::texto(14, true);
    p.setFont(f);
    p.setPen(Qt::white);
    const QFontMetrics fm(f);
    const QString letra = QStringLiteral("N");
    // The y given is the baseline: the top of the centred line box plus the ascent.
    p.drawText((w - fm.horizontalAdvance(letra)) / 2, (h - fm.height()) / 2 + fm.ascent(), letra);
}
