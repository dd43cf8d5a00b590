#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

# ctest names the tests it skipped but not why; GoogleTest's reason is in each test's output, which
# ctest keeps in its log. Once ctest has run, each skipped test is printed with its reason, then
# ctest's summary line again, so that it stays the run's last line; the script's exit status stays
# ctest's. (ctest below is this function: it runs ctest and keeps what it printed.) Where that copy
# cannot be made (no temporary file, a full disk) the reasons are left out, never ctest's status.
CTEST_PRINTED=$(mktemp 2>/dev/null) || CTEST_PRINTED=
ctest() {
    if [ -z "$CTEST_PRINTED" ]; then
        command ctest "$@"
        return
    fi
    local statuses
    # Each side's status, whichever failed (set -e would end the script on a failed pipeline).
    command ctest "$@" | tee "$CTEST_PRINTED" && statuses=("${PIPESTATUS[@]}") || statuses=("${PIPESTATUS[@]}")
    if [ "${statuses[1]}" -ne 0 ]; then
        echo "test.sh: ctest's output could not be kept in $CTEST_PRINTED: the skip reasons are left out" >&2
        rm -f "$CTEST_PRINTED" || true
        CTEST_PRINTED=
    fi
    return "${statuses[0]}"
}
printSkipReasons() {
    local log=Testing/Temporary/LastTest.log
    if [ -z "$CTEST_PRINTED" ] || [ ! -s "$CTEST_PRINTED" ] || [ ! -f "$log" ]; then
        return 0
    fi
    local skipped
    skipped=$(awk '
        /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
        /: Skipped$/ { reading = 1; reason = ""; next }
        reading && /^\[  SKIPPED \] / {
            print "  " name ": " (reason == "" ? "(no reason given)" : reason)
            reading = 0
            next
        }
        reading { reason = reason == "" ? $0 : reason " " $0 }
    ' "$log" | sort)
    if [ -n "$skipped" ]; then
        echo
        echo "Skipped, with the reason:"
        echo "$skipped"
        grep -E '^[0-9]+% tests passed' "$CTEST_PRINTED" | tail -n 1 || true
    fi
}
trap 'status=$?; printSkipReasons; [ -z "$CTEST_PRINTED" ] || rm -f "$CTEST_PRINTED"; exit $status' EXIT

bash scripts/install-deps.sh
# No CA folder, whatever an earlier configure of the folder gave it: the suite checks that the
# production resources embed no trust anchor (the demo's build, scripts/run.sh, has a folder of its
# own for the demo's CA).
bash scripts/build.sh -DKEYSTEAD_BUILD_TESTS=ON -DKEYSTEAD_CA_CERTIFICATES_DIR=
BUILD_DIR=${KEYSTEAD_BUILD_DIR:-build}
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 300
