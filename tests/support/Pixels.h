#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <ostream>

#include "views/theme/Tema.h"

// Helpers for widget tests that render real widgets and probe their pixels.
namespace pixels {

// Installs the installer's theme once for the test program.
inline void garantirTema() {
    static bool instalado = false;
    if (!instalado) {
        Tema::instalar(*qApp);
        instalado = true;
    }
}

// The widget and its children painted on a transparent image of its own size.
inline QImage renderizar(QWidget& w) {
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// The same, with the widget's own background painted.
inline QImage renderizarOpaco(QWidget& w) {
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    w.render(&img);
    return img;
}

// The device pixel ratio the run was started for (NORTAVO_ESCALA_ESPERADA, set
// beside the scale factor by tests/CMakeLists.txt), or none. A test that adapts
// to whatever ratio it gets checks it against this one, so a run meant for 1.5
// that got 1.0 fails instead of repeating the 1.0 run.
inline std::optional<qreal> escalaEsperada() {
    bool ok = false;
    const qreal escala = qEnvironmentVariable("NORTAVO_ESCALA_ESPERADA").toDouble(&ok);
    return ok ? std::optional<qreal>(escala) : std::nullopt;
}

inline bool perto(const QColor& a, const QColor& b, int tolerancia = 12) {
    return std::abs(a.red() - b.red()) <= tolerancia && std::abs(a.green() - b.green()) <= tolerancia &&
           std::abs(a.blue() - b.blue()) <= tolerancia;
}

// Of the pixels inside r (logical coordinates of the image's widget), the one
// that differs most from the background: the colour of a text's strokes.
inline QColor tinta(const QImage& img, const QRect& r, const QColor& fundo) {
    const qreal dpr = img.devicePixelRatio();
    const QRect px = QRect(QPoint(qRound(r.left() * dpr), qRound(r.top() * dpr)), r.size() * dpr) & img.rect();
    QColor melhor = fundo;
    int maior = -1;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const int d = std::abs(c.red() - fundo.red()) + std::abs(c.green() - fundo.green()) +
                          std::abs(c.blue() - fundo.blue());
            if (d > maior) maior = d, melhor = c;
        }
    return melhor;
}

inline std::string texto(const QColor& c) {
    return c.name(QColor::HexArgb).toStdString();
}

}  // namespace pixels
