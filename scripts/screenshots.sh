#!/usr/bin/env bash
# Takes review pictures of the main window, the token dialogs and the unknown-card notice over the
# demo tokens, of the Firefox dialog with its wait dialog and result boxes, of the proxy dialog with
# its test, of the renewal and enrolment dialogs, of the renewal flow against the fake server, of
# the attribute-certificate viewer, the expiry warning and the import dialogs, of the Digital IDs
# section and a token's attribute certificates, of the self-enrolment and renewal pages with the
# flows they start, of the token's objects and the Digital IDs section as the demo's walk (README)
# fills them, and of every kind of box (the boxes and dialogs from the whole screen, with
# ImageMagick's import), in English (suffix ltr), Arabic (rtl, right-to-left), Brazilian Portuguese
# (br) and Portuguese (pt), under a private Xvfb server with openbox, a window manager without
# compositing. The pictures go to the folder given (default build/screenshots) and are not part of
# the repository. The picture programs belong to the test tree: they are configured in and built,
# whatever state the build folder ($KEYSTEAD_BUILD_DIR, default build) is in.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build-folder.sh

bash scripts/install-deps.sh
build_dir=${KEYSTEAD_BUILD_DIR:-build}
tests=()
grep -qx 'KEYSTEAD_BUILD_TESTS:BOOL=ON' "$build_dir/CMakeCache.txt" 2>/dev/null || tests=(-DKEYSTEAD_BUILD_TESTS=ON)
configure_build_folder "$build_dir" "${tests[@]}"
cmake --build "$build_dir" --parallel "$(nproc)" --target ui_screenshots firefox_screenshots proxy_dialog_screenshots \
    renewal_screenshots renewal_flow_screenshots enrolment_screenshots certificate_dialog_screenshots \
    digital_ids_screenshots pages_screenshots demo_walk_screenshots
build_dir=$(cd "$build_dir" && pwd)
out=${1:-$build_dir/screenshots}
mkdir -p "$out"

source scripts/lib/xvfb.sh
start_private_xvfb screenshots
start_window_manager
# English and Arabic keep the suffixes ltr and rtl; both Portuguese languages are named by their code.
for language in ltr rtl br pt; do
    QT_QPA_PLATFORM=xcb "$build_dir/tests/ui/ui_screenshots" "$out" "$language"
    QT_QPA_PLATFORM=xcb "$build_dir/tests/firefox/firefox_screenshots" "$out" "$language"
    QT_QPA_PLATFORM=xcb "$build_dir/tests/ui/enrolment/proxy_dialog_screenshots" "$out" "$language"
    QT_QPA_PLATFORM=xcb "$build_dir/tests/ui/enrolment/renewal_screenshots" "$out" "$language"
    QT_QPA_PLATFORM=xcb "$build_dir/tests/ui/enrolment/enrolment_screenshots" "$out" "$language"
    QT_QPA_PLATFORM=xcb "$build_dir/tests/flows/renewal_flow_screenshots" "$out" "$language"
    QT_QPA_PLATFORM=xcb "$build_dir/tests/ui/certificates/certificate_dialog_screenshots" "$out" "$language"
    QT_QPA_PLATFORM=xcb "$build_dir/tests/ui/digital_ids_screenshots" "$out" "$language"
    QT_QPA_PLATFORM=xcb "$build_dir/tests/ui/pages_screenshots" "$out" "$language"
    QT_QPA_PLATFORM=xcb "$build_dir/tests/ui/demo_walk_screenshots" "$out" "$language"
done
