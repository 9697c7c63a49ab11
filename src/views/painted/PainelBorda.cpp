/*
 * Fills the whole panel and then lays the rules over it, each on the outermost pixel row or column
 * of its edge.
 */
#include "PainelBorda.h"

#include <QPainter>

PainelBorda::PainelBorda(const QColor& fundo, const QColor& borda, Qt::Edges bordas, QWidget* parent)
    : QWidget(parent), fundo_(fundo), borda_(borda), bordas_(bordas) {
    // Qt no longer clears the background before a paint, so paintEvent must cover every pixel
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PainelBorda::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, fundo_);
    if (bordas_ & Qt::TopEdge) p.fillRect(QRect(0, 0, r.width(), 1), borda_);
    if (bordas_ & Qt::BottomEdge) p.fillRect(QRect(0, r.height() - 1, r.width(), 1), borda_);
    if (bordas_ & Qt::LeftEdge) p.fillRect(QRect(0, 0, 1, r.height()), borda_);
    if (bordas_ & Qt::RightEdge) p.fillRect(QRect(r.width() - 1, 0, 1, r.height()), borda_);
}
