/*
 * Draws the version label in two layers: the capsule first, then the text by QLabel's own painting
 * on top. The contents margins set in the constructor keep the text clear of the rounded ends.
 */
#include "PillVersao.h"

#include <QPainter>

#include "views/theme/FabricaWidgets.h"
#include "views/theme/Fontes.h"
#include "views/theme/Paleta.h"

// A dark teal, well apart from the teal outline and text drawn on it.
const QColor PillVersao::COR_PREENCHIMENTO{0x14, 0x2F, 0x2C};

PillVersao::PillVersao(const QString& versao, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(QStringLiteral("v") + versao);
    setFont(Fontes::texto(11));
    FabricaWidgets::corTexto(this, Paleta::COR_TEAL);
    setContentsMargins(8, 2, 8, 2);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PillVersao::paintEvent(QPaintEvent* event) {
    {
        // This painter lives in its own block so that it has ended before QLabel opens another one
        // on the same widget.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int w = width();
        const int h = height();
        const qreal raio = h / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(COR_PREENCHIMENTO);
        p.drawRoundedRect(QRectF(0, 0, w, h), raio, raio);
        QPen contorno(Paleta::COR_TEAL, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        p.setPen(contorno);
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the 1-pixel outline on the edge pixels, where it would
        // otherwise be half clipped.
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), raio, raio);
    }
    QLabel::paintEvent(event);
}
