/*
 * Keeps the full path apart from the text shown and works the shown text out again from it, so a
 * label that grows gets the hidden part back.
 */
#include "RotuloCaminho.h"

#include <QEvent>

RotuloCaminho::RotuloCaminho(const QString& caminho, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setCaminho(caminho);
}

void RotuloCaminho::setCaminho(const QString& caminho) {
    caminho_ = caminho;
    encurtar();
}

QSize RotuloCaminho::sizeHint() const {
    // The width of a single "…" is asked for whatever the path, so a long path never widens the
    // window and changing the text doesn't change the width wanted.
    return {fontMetrics().horizontalAdvance(QChar(0x2026)), QLabel::sizeHint().height()};
}

QSize RotuloCaminho::minimumSizeHint() const { return sizeHint(); }

void RotuloCaminho::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    encurtar();
}

void RotuloCaminho::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    // Either change may alter the letter widths without any resize.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) encurtar();
}

void RotuloCaminho::encurtar() {
    const QMargins m = contentsMargins();
    const int largura = width() - m.left() - m.right() - 2 * margin();
    const QString visivel = fontMetrics().elidedText(caminho_, Qt::ElideMiddle, largura);
    setText(visivel);
    setToolTip(visivel == caminho_ ? QString() : caminho_);
}
