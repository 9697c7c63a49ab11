#pragma once

class QApplication;
class QPalette;

// The installer's flat dark look: Fusion, a dark palette and the style sheet
// resource ":/tema/tema.qss". Installed once on the UI thread, before the first
// window is built.
class Tema {
public:
    static void instalar(QApplication& app);

    static QPalette paletaEscura();
};
