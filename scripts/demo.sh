#!/usr/bin/env bash
# Builds the installer and opens it (under Xvfb when there is no display).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
install_packages
configure_and_build
cd "$BUILD_DIR"
if [ -z "${DISPLAY:-}" ]; then
    echo "No display: running the installer under Xvfb (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1280x800x24" ./src/nortavo-instalador "$@"
fi
exec ./src/nortavo-instalador "$@"
