#!/usr/bin/env bash
# The one test command: installs what is missing, builds, runs the whole suite.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
install_packages
configure_and_build
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" --timeout 600
