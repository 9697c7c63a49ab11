#pragma once

#include <QFont>

// The window's two font families at the sizes the layout was drawn for. A size
// counts one logical pixel per point (the layout's own unit), so the UI scale
// factor scales text and lengths alike.
class Fontes {
public:
    static QFont texto(int tamanho, bool negrito = false);
    static QFont mono(int tamanho);
};
