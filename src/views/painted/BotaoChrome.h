#pragma once

#include <QAbstractButton>

// The minimise and close buttons of the title bar: a hover fill and a glyph,
// nothing of the theme's button painting.
class BotaoChrome : public QAbstractButton {
public:
    enum class Tipo { Minimizar, Fechar };

    explicit BotaoChrome(Tipo tipo, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {32, 28}; }
    Tipo tipo() const { return tipo_; }
    bool sobre() const { return sobre_; }

    static QColor corHover(Tipo tipo);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Tipo tipo_;
    bool sobre_ = false;
};
