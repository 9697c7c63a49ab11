#pragma once

#include <QColor>

// The window's fixed colours, shared by the window and every widget it is made of.
struct Paleta {
    static inline const QColor COR_TEAL{0x1D, 0x9E, 0x75};
    static inline const QColor COR_FUNDO{0x22, 0x26, 0x2F};
    static inline const QColor COR_CHROME{0x12, 0x16, 0x1E};
    static inline const QColor COR_LATERAL{0x1C, 0x20, 0x28};
    static inline const QColor COR_BORDA_LATERAL{0x2D, 0x34, 0x41};
    static inline const QColor COR_CONTEUDO{0x16, 0x1A, 0x23};
    static inline const QColor COR_RODAPE{0x0F, 0x13, 0x1C};
    static inline const QColor COR_TEXTO{0xFF, 0xFF, 0xFF};
    static inline const QColor COR_MUTED{0xA0, 0xAA, 0xB9};
    static inline const QColor COR_CAMPO_BG{0x1E, 0x22, 0x2E};
    static inline const QColor COR_CAMPO_BORDA{0x37, 0x3E, 0x50};
    static inline const QColor COR_ERRO{0xF8, 0x71, 0x71};
    static inline const QColor COR_SUCESSO_TEXTO{0x4A, 0xDE, 0x80};

    // Rules between the chrome, the footer and the content.
    static inline const QColor COR_REGRA{0x28, 0x2E, 0x3A};
};
