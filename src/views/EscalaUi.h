#pragma once

#include <optional>

#include <QByteArray>

// The UI scale factor: NORTAVO_UI_SCALE, trimmed, becomes the toolkit's scale
// factor. Every size of the window is in logical pixels (fonts included), so
// this one factor scales all of it.
class EscalaUi {
public:
    // The factor to use for a value of the variable; none when it is unset or blank.
    static std::optional<QByteArray> fator(const QByteArray& valor);

    // Applies the variable; must run before the application object exists.
    static void aplicar();
};
