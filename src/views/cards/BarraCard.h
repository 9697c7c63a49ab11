#pragma once

#include <QProgressBar>

// The progress bar of the download and import cards: a thin rounded track and,
// while the percentage is shown, the percentage beside it at its right end, as
// the toolkit lays out a horizontal bar with its text. The widget is as high
// as a line of its font so the text is never cut; the track keeps its height.
class BarraCard : public QProgressBar {
public:
    static constexpr int ALTURA_TRILHO = 8;

    explicit BarraCard(QWidget* parent = nullptr);

    // Where the track and the percentage are painted, in the bar's coordinates;
    // the percentage's rect is empty while the text is hidden.
    QRect retanguloTrilho() const;
    QRect retanguloTexto() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ajustarAltura();
};
