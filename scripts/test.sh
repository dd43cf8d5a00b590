#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# No CA folder, whatever an earlier configure of the folder gave it: the suite checks that the
# production resources embed no trust anchor (the demo's build, scripts/run.sh, has a folder of its
# own for the demo's CA).
bash scripts/build.sh -DKEYSTEAD_BUILD_TESTS=ON -DKEYSTEAD_CA_CERTIFICATES_DIR=
BUILD_DIR=${KEYSTEAD_BUILD_DIR:-build}
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 300
