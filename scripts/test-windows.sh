#!/usr/bin/env bash
# The Windows lane: builds the project for Windows x86-64 with MinGW-w64 against the cached
# sysroot (building that first when the cache lacks it) and runs its suite under Wine.
# Arguments go to ctest, e.g. scripts/test-windows.sh -R Plataforma.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

WINDOWS_BUILD_DIR="${NORTAVO_WINDOWS_BUILD_DIR:-$ROOT/build/windows}"
# What the lane runs besides the sysroot's tools: the fonts that stand in for Windows' ones and
# their writer; Qt's translations, which the program embeds.
WINDOWS_LANE_PACKAGES=(fonts-dejavu-core fonts-dejavu-extra python3 python3-fonttools qt6-translations-l10n)
# Tests that need the MariaDB server or a real Windows program stay on the Linux lane.
EXCLUDED_LABEL=linux-only

install_missing "${WINDOWS_LANE_PACKAGES[@]}"

# NORTAVO_WINDOWS_SYSROOT names a sysroot to use as it is; by default the recipe's cached one.
SYSROOT=${NORTAVO_WINDOWS_SYSROOT:-$(bash "$ROOT/scripts/sysroot-windows.sh" | tail -n 1)}
echo "Sysroot: $SYSROOT"

# "Z:\usr\lib" for /usr/lib: Wine maps the host's root to drive Z:.
windows_path() { local p=$1; echo "Z:${p//\//\\}"; }

GCC_RUNTIME=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
# The DLLs of Qt, libstdc++/libgcc and winpthread, for every program Wine starts.
export WINEPATH="$(windows_path "$SYSROOT/bin");$(windows_path "$GCC_RUNTIME");$(windows_path /usr/x86_64-w64-mingw32/lib)"
export WINEPREFIX="$WINDOWS_BUILD_DIR/wine" WINEDEBUG=-all
# No Mono or Gecko installer dialogs on the prefix's first start; no debugger for a program that
# crashes (it would hang the test until its time-out instead of failing it at once).
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# Wine hands no QT_* variable to Windows programs; WINEQT_* ones reach them without the WINE.
export WINEQT_QPA_PLATFORM="${WINEQT_QPA_PLATFORM:-offscreen}"
# On Windows the offscreen platform reads the font files of one folder (FreeType, no GDI), here
# the prefix's own C:\windows\Fonts, which the windows platform's GDI lists as well.
export WINEQT_QPA_FONTDIR='C:\windows\Fonts'

mkdir -p "$WINDOWS_BUILD_DIR"
# A build folder configured against another sysroot keeps that one's paths in its cache.
CACHE="$WINDOWS_BUILD_DIR/CMakeCache.txt"
if [ -f "$CACHE" ] && grep -o "$(dirname "$SYSROOT")/sysroot-[0-9a-f]*" "$CACHE" | grep -qvxF "$SYSROOT"; then
    echo "The sysroot changed: configuring $WINDOWS_BUILD_DIR afresh"
    rm -rf "$CACHE" "$WINDOWS_BUILD_DIR/CMakeFiles"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    wineboot --init
    wineserver -w
fi
# Wine has neither Segoe UI nor Consolas, the families the program asks for on Windows, and a
# Qt font resolves only to a family some file names: DejaVu Sans and Sans Mono stand in under
# those names.
"$ROOT/scripts/stand-in-fonts.py" /usr/share/fonts/truetype/dejavu "$WINEPREFIX/drive_c/windows/Fonts"
# A display for the tests that show a real window (the Windows platform plugin), from here on,
# as Wine's desktop below is made on it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$WINDOWS_BUILD_DIR/xvfb-display" 2> /dev/null &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WINDOWS_BUILD_DIR/xvfb-display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$WINDOWS_BUILD_DIR/xvfb-display")"
# Wine's server and system processes (services, the desktop's explorer) outlive the program that
# started them and keep its output open, so that CTest would wait for them to the time-out: start
# them here, without output, for the whole run.
wineserver -p
trap 'wineserver -k; kill "$XVFB_PID"' EXIT
# Wine closes the desktop a second after the last program on it ends, and the next program that
# needs one starts a new explorer holding that program's error output: keep a program on it for
# the whole run, cmd.exe reading from a pipe that only this script writes to, and wait until it
# has answered (by then it is on the desktop).
KEEPER="$WINDOWS_BUILD_DIR/desktop-keeper"
rm -f "$KEEPER.in" "$KEEPER.out"
mkfifo "$KEEPER.in"
wine cmd.exe < "$KEEPER.in" > "$KEEPER.out" 2> /dev/null &
exec 8> "$KEEPER.in"
echo "echo desktop-kept" >&8
for _ in $(seq 300); do grep -q desktop-kept "$KEEPER.out" 2> /dev/null && break; sleep 0.1; done
grep -q desktop-kept "$KEEPER.out" || { echo "Wine's desktop did not start (see $KEEPER.out)" >&2; exit 1; }

cmake -S "$ROOT" -B "$WINDOWS_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" \
    -DNORTAVO_WINDOWS_SYSROOT="$SYSROOT" -DCMAKE_PREFIX_PATH="$SYSROOT" \
    -DCMAKE_INSTALL_PREFIX="$WINDOWS_BUILD_DIR/dist" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DOPENSSL_USE_STATIC_LIBS=ON  # the sysroot's OpenSSL is static: links ws2_32 and crypt32 too
# Building runs the test programs under Wine once, to list their cases.
cmake --build "$WINDOWS_BUILD_DIR" -j "${NORTAVO_JOBS:-$(nproc)}"

cd "$WINDOWS_BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" --timeout 600 -LE "$EXCLUDED_LABEL" "$@"
