/*
 * Wraps, measures and paints plain text with one shared routine, dispor, so the height asked of
 * the layout and the lines drawn follow the same breaks. Without a painter dispor only counts the
 * lines, which serves heightForWidth and cortado; paintEvent passes a painter and the number of
 * lines that fit. Nothing is cached, so a new text, font or width takes effect at the next call.
 */
#include "TextoQuebrado.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <QtMath>

TextoQuebrado::TextoQuebrado(const QString& texto, QWidget* parent) : QLabel(texto, parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

void TextoQuebrado::setLinhasReservadas(int linhas) {
    // Values below 1 count as 1. The height hint depends on this number, so the layout must be
    // told to ask again.
    linhasReservadas_ = std::max(1, linhas);
    updateGeometry();
}

int TextoQuebrado::dispor(int largura, QPainter* p, const QPointF& origem, int cabem) const {
    QString texto = text();
    // QTextLayout handles a single paragraph, in which a line separator is what forces a break.
    texto.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(texto, font(), const_cast<TextoQuebrado*>(this));
    QTextOption opcao(Qt::AlignLeft);
    opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opcao);
    // Lines are set at this fixed distance, the same one heightForWidth and linhasQueCabem reckon
    // with.
    const qreal entreLinhas = QFontMetricsF(font(), this).lineSpacing();
    int linhas = 0;
    layout.beginLayout();
    for (QTextLine linha = layout.createLine(); linha.isValid(); linha = layout.createLine()) {
        linha.setLineWidth(std::max(1, largura));
        linha.setPosition(QPointF(0, linhas * entreLinhas));
        ++linhas;
    }
    layout.endLayout();
    if (p) {
        if (cabem <= 0 || linhas <= cabem) {
            layout.draw(p, origem);
        } else {
            // The lines that fit, the last of them carrying the rest of the
            // text shortened to "…".
            for (int i = 0; i < cabem - 1; ++i) layout.lineAt(i).draw(p, origem);
            const QTextLine ultima = layout.lineAt(cabem - 1);
            QString resto = texto.mid(ultima.textStart());
            // Forced breaks become spaces, since the rest is drawn on one line.
            resto.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString curto = QFontMetrics(font(), this).elidedText(resto, Qt::ElideRight, std::max(1, largura));
            p->drawText(QRectF(origem + ultima.position(), QSizeF(largura, entreLinhas)),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, curto);
        }
    }
    return std::max(1, linhas);
}

int TextoQuebrado::linhasPara(int largura) const { return dispor(largura); }

int TextoQuebrado::heightForWidth(int largura) const {
    const QMargins m = contentsMargins();
    const int linhas = std::max(linhasReservadas_, linhasPara(largura - m.left() - m.right() - 2 * margin()));
    // Rounded up so that the lines counted here also fit in linhasQueCabem: 3 lines of 15.6 make
    // 46.8, so 47, and 47 / 15.6 gives 3 again; 46 would give only 2.
    return m.top() + m.bottom() + 2 * margin() + qCeil(linhas * QFontMetricsF(font(), this).lineSpacing());
}

QSize TextoQuebrado::sizeHint() const {
    // As wide as the text on one line; the layout gives it the column's width.
    const QMargins m = contentsMargins();
    const int largura = qCeil(QFontMetricsF(font(), this).horizontalAdvance(text())) + m.left() + m.right() +
                        2 * margin();
    return {largura, heightForWidth(largura)};
}

// The least height is that of the text at the greatest width, where in practice only its own line
// breaks and the reserved lines count. A layout may therefore give less than the wrapped text
// needs, which is when the text is cut.
QSize TextoQuebrado::minimumSizeHint() const {
    // Any width will do: the text wraps to fit it.
    return {0, heightForWidth(QWIDGETSIZE_MAX)};
}

QRect TextoQuebrado::areaTexto() const { return contentsRect().adjusted(margin(), margin(), -margin(), -margin()); }

int TextoQuebrado::linhasQueCabem() const {
    const QRect r = areaTexto();
    // Part of a line doesn't count, but one line is shown even in a label lower than that.
    return std::max(1, static_cast<int>(r.height() / QFontMetricsF(font(), this).lineSpacing()));
}

bool TextoQuebrado::cortado() const {
    return linhasPara(areaTexto().width()) > linhasQueCabem();
}

bool TextoQuebrado::event(QEvent* e) {
    // A tool tip set by hand wins; otherwise a cut text shows itself whole.
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (cortado())
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // The event is finished here in both cases, so QLabel doesn't handle it again.
        return true;
    }
    return QLabel::event(e);
}

void TextoQuebrado::paintEvent(QPaintEvent* e) {
    // Only the frame is taken from the base: QLabel's own paintEvent would draw the text a second
    // time, with its own wrapping.
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QRect r = areaTexto();
    dispor(r.width(), &p, r.topLeft(), linhasQueCabem());
}
