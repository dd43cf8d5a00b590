#!/usr/bin/env bash
# Takes review pictures of the main window and the log-in dialog over the demo tokens, left-to-right
# and in Arabic (right-to-left), under a private Xvfb server. The pictures go to the folder given
# (default build/screenshots) and are not part of the repository.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=$(cd "${KEYSTEAD_BUILD_DIR:-build}" && pwd)
out=${1:-$build_dir/screenshots}
mkdir -p "$out"
cmake --build "$build_dir" --target ui_screenshots >/dev/null

displayfd=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$displayfd" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$displayfd"' EXIT
for _ in $(seq 100); do
    [ -s "$displayfd" ] && break
    sleep 0.1
done
if [ ! -s "$displayfd" ]; then
    echo "screenshots: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=:$(head -n1 "$displayfd")
for direction in ltr rtl; do
    QT_QPA_PLATFORM=xcb "$build_dir/tests/ui/ui_screenshots" "$out" "$direction"
done
