#pragma once

#include <QColor>
#include <QString>

// The access-password gate shown before the wizard window exists. No instances:
// each call builds a new modal dialog.
class GateSenha {
public:
    // UI thread only. True when the typed password matches the expected one (or
    // none is expected); false when the dialog was cancelled or closed.
    static bool autenticar();
    // The same gate against a given expected password.
    static bool autenticar(const QString& esperada);

    // Own colours, independent of the window's palette.
    static inline const QColor COR_TEAL{0x1D, 0x9E, 0x75};
    static inline const QColor COR_DARK{0x20, 0x26, 0x2E};
    static inline const QColor COR_BORDA{0x2A, 0x32, 0x3D};
    static inline const QColor COR_MUTED{0xCB, 0xD5, 0xE1};
    static inline const QColor COR_ERRO{0xF8, 0x71, 0x71};
    static inline const QColor COR_LOGO{0x0F, 0x6E, 0x56};
};
