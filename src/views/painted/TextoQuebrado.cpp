#include "TextoQuebrado.h"

#include <QPainter>
#include <QTextLayout>
#include <QtMath>

TextoQuebrado::TextoQuebrado(const QString& texto, QWidget* parent) : QLabel(texto, parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

void TextoQuebrado::setLinhasReservadas(int linhas) {
    linhasReservadas_ = std::max(1, linhas);
    updateGeometry();
}

int TextoQuebrado::dispor(int largura, QPainter* p, const QPointF& origem) const {
    QString texto = text();
    texto.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(texto, font(), const_cast<TextoQuebrado*>(this));
    QTextOption opcao(Qt::AlignLeft);
    opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opcao);
    const qreal altura = QFontMetricsF(font(), this).lineSpacing();
    int linhas = 0;
    layout.beginLayout();
    for (QTextLine linha = layout.createLine(); linha.isValid(); linha = layout.createLine()) {
        linha.setLineWidth(std::max(1, largura));
        linha.setPosition(QPointF(0, linhas * altura));
        ++linhas;
    }
    layout.endLayout();
    if (p) layout.draw(p, origem);
    return std::max(1, linhas);
}

int TextoQuebrado::linhasPara(int largura) const { return dispor(largura); }

int TextoQuebrado::heightForWidth(int largura) const {
    const QMargins m = contentsMargins();
    const int linhas = std::max(linhasReservadas_, linhasPara(largura - m.left() - m.right() - 2 * margin()));
    return m.top() + m.bottom() + 2 * margin() + qCeil(linhas * QFontMetricsF(font(), this).lineSpacing());
}

QSize TextoQuebrado::sizeHint() const {
    // As wide as the text on one line; the layout gives it the column's width.
    const QMargins m = contentsMargins();
    const int largura = qCeil(QFontMetricsF(font(), this).horizontalAdvance(text())) + m.left() + m.right() +
                        2 * margin();
    return {largura, heightForWidth(largura)};
}

QSize TextoQuebrado::minimumSizeHint() const {
    // Any width will do: the text wraps to fit it.
    return {0, heightForWidth(QWIDGETSIZE_MAX)};
}

void TextoQuebrado::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    dispor(r.width(), &p, r.topLeft());
}
