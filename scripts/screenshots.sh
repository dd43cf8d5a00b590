#!/usr/bin/env bash
# Takes review pictures of the main window and the token dialogs over the demo tokens, of the Firefox
# dialog with its wait dialog and result boxes, of the proxy dialog with its test, of the renewal
# and enrolment dialogs, and of every kind of box (the boxes and dialogs from the whole screen, with
# ImageMagick's import), left-to-right and in Arabic (right-to-left), under a private Xvfb server.
# The pictures go to the folder given (default build/screenshots) and are not part of the repository.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=$(cd "${KEYSTEAD_BUILD_DIR:-build}" && pwd)
out=${1:-$build_dir/screenshots}
mkdir -p "$out"
cmake --build "$build_dir" --target ui_screenshots firefox_screenshots proxy_dialog_screenshots \
    renewal_screenshots enrolment_screenshots >/dev/null

source scripts/lib/xvfb.sh
start_private_xvfb screenshots
for direction in ltr rtl; do
    QT_QPA_PLATFORM=xcb "$build_dir/tests/ui/ui_screenshots" "$out" "$direction"
    QT_QPA_PLATFORM=xcb "$build_dir/tests/firefox/firefox_screenshots" "$out" "$direction"
    QT_QPA_PLATFORM=xcb "$build_dir/tests/ui/proxy_dialog_screenshots" "$out" "$direction"
    QT_QPA_PLATFORM=xcb "$build_dir/tests/ui/enrolment/renewal_screenshots" "$out" "$direction"
    QT_QPA_PLATFORM=xcb "$build_dir/tests/enrolment/flows/enrolment_screenshots" "$out" "$direction"
done
