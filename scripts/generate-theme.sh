#!/usr/bin/env bash
# Redraws the default theme's images into resources/defaulttheme and rewrites the resource list
# resources/defaulttheme.qrc. The results are committed; the program's build does not run this.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${KEYSTEAD_BUILD_DIR:-build}/themegen
cmake -S tools/themegen -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" >/dev/null

THEME=resources/defaulttheme
rm -rf "$THEME/ltr" "$THEME/rtl"
find "$THEME/common" -name '*.png' -delete
"$BUILD_DIR/keystead_themegen" "$THEME"

# The theme lives at ":/defaulttheme/" (the configuration's "://defaulttheme/"). Two forms name
# files by other paths; aliases keep those paths working without a second copy in the tree.
{
    echo '<!DOCTYPE RCC><RCC version="1.0">'
    echo '<qresource prefix="/defaulttheme">'
    (cd resources && find defaulttheme -type f \( -name '*.png' -o -name '*.ini' \) | LC_ALL=C sort) |
        while read -r file; do
            echo "    <file alias=\"${file#defaulttheme/}\">$file</file>"
        done
    echo '</qresource>'
    echo '<qresource prefix="/defaulttheme/defaulttheme/common">'
    echo '    <file alias="TarnwickKSU.png">defaulttheme/common/TarnwickKSU.png</file>'
    echo '</qresource>'
    echo '<qresource prefix="/ltr">'
    echo '    <file alias="step1of3.png">defaulttheme/ltr/other/step1of3.png</file>'
    echo '</qresource>'
    echo '</RCC>'
} > resources/defaulttheme.qrc
echo "resources/defaulttheme.qrc lists $(grep -c '<file' resources/defaulttheme.qrc) files"
