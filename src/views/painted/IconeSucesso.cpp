/*
 * Paints the success icon in code at a fixed size, placing the check mark by offsets from the
 * widget's centre.
 */
#include "IconeSucesso.h"

#include <QPainter>

#include "views/theme/Paleta.h"

IconeSucesso::IconeSucesso(QWidget* parent) : QWidget(parent) { setFixedSize(64, 64); }

void IconeSucesso::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    p.setPen(Qt::NoPen);
    p.setBrush(Paleta::COR_TEAL);
    p.drawEllipse(QRectF(0, 0, w, h));
    const int cx = w / 2;
    const int cy = h / 2;
    p.setPen(QPen(Qt::white, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // At 64 by 64 the centre is (32, 32), so the stroke runs (18, 32), (28, 42), (46, 22).
    const QPointF marca[] = {QPointF(cx - 14, cy), QPointF(cx - 4, cy + 10), QPointF(cx + 14, cy - 10)};
    p.drawPolyline(marca, 3);
}
