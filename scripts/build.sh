#!/usr/bin/env bash
# Configures and builds keystead into ./build (or $KEYSTEAD_BUILD_DIR).
# Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build-folder.sh

BUILD_DIR=${KEYSTEAD_BUILD_DIR:-build}
configure_build_folder "$BUILD_DIR" "$@"
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
