/*
 * Paints a step's badge as a filled disc with a check mark or as a ring with the step's number.
 * The choice and the colours come from dynamic properties read anew at each paint, so whoever sets
 * them must also call update() to see the change.
 */
#include "BadgeEtapa.h"

#include <QPainter>
#include <QVariant>

#include "views/theme/Fontes.h"
#include "views/theme/Paleta.h"

const QColor BadgeEtapa::COR_SEM_FG{0x50, 0x5A, 0x69};

namespace {

// Falls back to the default when the property is unset or holds no valid colour, as when the trail
// clears "bg" with an empty QVariant.
QColor corOu(const QVariant& valor, const QColor& padrao) {
    return valor.canConvert<QColor>() && valor.value<QColor>().isValid() ? valor.value<QColor>() : padrao;
}

}  // namespace

BadgeEtapa::BadgeEtapa(int indice, QWidget* parent) : QLabel(parent), indice_(indice) {
    setFont(Fontes::texto(11, true));
    setFixedSize(28, 28);
}

void BadgeEtapa::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (property("preenchido").toBool()) {
        pintarPreenchido(p, width(), height());
    } else {
        pintarContorno(p, width(), height());
    }
}

void BadgeEtapa::pintarPreenchido(QPainter& p, int w, int h) const {
    p.setPen(Qt::NoPen);
    p.setBrush(corOu(property("bg"), Paleta::COR_TEAL));
    p.drawEllipse(QRectF(1, 1, w - 2, h - 2));
    const int cx = w / 2;
    const int cy = h / 2;
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The mark hangs on the centre: at 28 by 28 that is (14, 14), and the stroke runs (9, 14),
    // (13, 18), (19, 10).
    const QPointF marca[] = {QPointF(cx - 5, cy), QPointF(cx - 1, cy + 4), QPointF(cx + 5, cy - 4)};
    p.drawPolyline(marca, 3);
}

void BadgeEtapa::pintarContorno(QPainter& p, int w, int h) const {
    const QColor cor = corOu(property("fg"), COR_SEM_FG);
    p.setPen(QPen(cor, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1, 1, w - 3, h - 3));

    // The index counts from 0 and the number shown from 1.
    const QString numero = QString::number(indice_ + 1);
    const QFontMetrics fm(font());
    p.setFont(font());
    p.setPen(cor);
    // drawText takes the baseline, not the top, hence the ascent added to the centred top edge.
    p.drawText((w - fm.horizontalAdvance(numero)) / 2, (h - fm.height()) / 2 + fm.ascent(), numero);
}
