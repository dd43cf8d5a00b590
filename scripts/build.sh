#!/usr/bin/env bash
# Configures and builds keystead into ./build (or $KEYSTEAD_BUILD_DIR).
# Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${KEYSTEAD_BUILD_DIR:-build}

# Let ccache share results between checkouts in different folders (CI clones afresh each run).
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
BUILD_TYPE=${KEYSTEAD_BUILD_TYPE:-Debug}

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "$@"
elif [ $# -gt 0 ]; then
    cmake -S . -B "$BUILD_DIR" "$@"
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
