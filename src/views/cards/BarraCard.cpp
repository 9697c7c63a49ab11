#include "BarraCard.h"

#include <algorithm>

#include <QApplication>
#include <QCommonStyle>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionProgressBar>

#include "views/theme/Paleta.h"

namespace {

// The toolkit's common layout of a bar's parts: with text shown and not
// centred, the text takes a strip at the right end and the groove the rest.
// (The style sheet's own layout would put the text over the track.)
const QStyle& layoutComum() {
    static QCommonStyle* estilo = [] {
        auto* s = new QCommonStyle;
        s->setParent(qApp);
        return s;
    }();
    return *estilo;
}

}  // namespace

BarraCard::BarraCard(QWidget* parent) : QProgressBar(parent) {
    setOrientation(Qt::Horizontal);
    setAlignment(Qt::AlignRight);  // not centred: beside the track
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ajustarAltura();
}

void BarraCard::ajustarAltura() { setFixedHeight(std::max(ALTURA_TRILHO, fontMetrics().height())); }

void BarraCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) ajustarAltura();
    QProgressBar::changeEvent(event);
}

QRect BarraCard::retanguloTrilho() const {
    QStyleOptionProgressBar opt;
    initStyleOption(&opt);
    const QRect sulco = layoutComum().subElementRect(QStyle::SE_ProgressBarGroove, &opt, this);
    return {sulco.x(), (height() - ALTURA_TRILHO) / 2, sulco.width(), ALTURA_TRILHO};
}

QRect BarraCard::retanguloTexto() const {
    QStyleOptionProgressBar opt;
    initStyleOption(&opt);
    if (!opt.textVisible || opt.text.isEmpty()) return {};
    return layoutComum().subElementRect(QStyle::SE_ProgressBarLabel, &opt, this);
}

void BarraCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionProgressBar opt;
    initStyleOption(&opt);
    const QRect texto = retanguloTexto();

    // Track and fill as the theme paints them, inside the track's rect.
    opt.rect = retanguloTrilho();
    style()->drawControl(QStyle::CE_ProgressBarGroove, &opt, &p, this);
    style()->drawControl(QStyle::CE_ProgressBarContents, &opt, &p, this);

    if (!texto.isEmpty()) {
        p.setPen(Paleta::COR_MUTED);
        p.drawText(texto, Qt::AlignCenter | Qt::TextSingleLine, opt.text);
    }
}
