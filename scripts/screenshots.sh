#!/usr/bin/env bash
# Renders the access-password dialog, each of the five wizard cards of the real
# window and its close question to PNG files below the build folder
# ($BUILD_DIR/capturas): the first screen exactly as start-up shows it, the
# download card also at 37 %.
#   scripts/screenshots.sh            offscreen rendering
#   scripts/screenshots.sh --xvfb     the same under a virtual X server
#   scripts/screenshots.sh --wine     the Windows build under Wine (its windows platform, on a
#                                     virtual X server) into $BUILD_DIR/capturas-windows
#   NORTAVO_UI_SCALE=2 scripts/screenshots.sh   at another UI scale
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

saida="$BUILD_DIR/capturas"
# The close question, with Qt's own buttons as start-up translates them.
FECHAR=TraducaoQt.CloseQuestionAnswersSimOrNao
[ "${1:-}" = "--wine" ] && saida="$BUILD_DIR/capturas-windows"
rm -rf "$saida"
export NORTAVO_CAPTURAS="$saida"
if [ -n "${NORTAVO_UI_SCALE:-}" ]; then export QT_SCALE_FACTOR="$(echo "$NORTAVO_UI_SCALE" | xargs)"; fi

if [ "${1:-}" = "--wine" ]; then
    # Wine hands the scale to the program only under the WINE-prefixed name.
    [ -n "${QT_SCALE_FACTOR:-}" ] && export WINEQT_SCALE_FACTOR="$QT_SCALE_FACTOR"
    WINEQT_QPA_PLATFORM=windows bash "$ROOT/scripts/test-windows.sh" -R "^(Capturas[.]|$FECHAR\$)" > /dev/null
    ls -1 "$saida"/*.png
    exit
fi

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j8 --target CapturasTest TraducaoQtTest

if [ "${1:-}" = "--xvfb" ]; then
    QT_QPA_PLATFORM=xcb xvfb-run -a sh -c "$BUILD_DIR/tests/CapturasTest && $BUILD_DIR/tests/TraducaoQtTest --gtest_filter=$FECHAR"
else
    QT_QPA_PLATFORM=offscreen "$BUILD_DIR/tests/CapturasTest"
    QT_QPA_PLATFORM=offscreen "$BUILD_DIR/tests/TraducaoQtTest" --gtest_filter="$FECHAR"
fi
ls -1 "$saida"/*.png
