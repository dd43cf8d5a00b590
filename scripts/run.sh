#!/usr/bin/env bash
# Sets up and starts keystead on its embedded default: installs the Debian packages, builds, makes
# a demo installation in a per-user folder (kept and reused by later runs) and starts keystead on
# it, with virtual card readers (a private pcscd) for its card checks. Without a display keystead
# runs under Xvfb. Ctrl+C ends keystead, then what was started for it.
#
# It also starts the demo's loopback enrolment server with the demo's orders (an enrolment onto a
# token, the renewal of what it issues, an enrolment into the software store) and prints each
# order's request ID, password and section; when the installation's port for it is taken, the
# server takes a free one, which is written into the installation's configuration. The build is a
# demo build: it embeds the demo's own CA as the enrolment server's trust anchor (a production
# build is configured without KEYSTEAD_CA_CERTIFICATES_DIR pointing there, and without
# KEYSTEAD_BUILD_DEMO). Renewal terms are signed under the demo's own signature policy, a document
# that the demo's CA signs, whose digest and URL go into the installation's configuration.
#
# The demo build has a folder of its own, build-demo, beside the test suite's build (scripts/test.sh):
# each keeps its configuration, so running one after the other rebuilds neither.
#
# Environment: KEYSTEAD_DEMO_DIR (default $XDG_DATA_HOME/keystead-demo, i.e.
# ~/.local/share/keystead-demo), KEYSTEAD_DEMO_BUILD_DIR (default build-demo), KEYSTEAD_DEBUG_OUTPUT=1
# to see keystead's debug output on the terminal (otherwise it goes to debug-output.txt beside the
# log), KEYSTEAD_RUN_PREBUILT=1 to start the build folder's keystead without configuring or building.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

bash scripts/install-deps.sh

demo=${KEYSTEAD_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/keystead-demo}
umask 077
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
installation=$demo/installation
source "$source_dir/scripts/lib/virtual-readers.sh"

# The demo's enrolment PKI, made once: a CA of its own that issues the enrolled certificates, and
# the loopback server's identity. Only the CA's certificate is embedded in the build.
if [ ! -f "$demo/pki/keystead-test-ca.pem" ]; then
    rm -rf "$demo/pki" "$demo/policy"
    bash tests/support/make-test-pki.sh "$demo/pki" "keystead demo enrolment CA"
fi
# Copied only when it changed: a fresh copy would make the build embed it again and relink keystead.
mkdir -p "$demo/ca"
if ! cmp -s "$demo/pki/keystead-test-ca.pem" "$demo/ca/keystead-demo-enrolment-ca.pem"; then
    cp "$demo/pki/keystead-test-ca.pem" "$demo/ca/keystead-demo-enrolment-ca.pem"
fi

# The demo's signature policy: a short document that the demo's CA signs (a CMS SignedData, DER),
# made once; renewal terms name it by its SHA-256 digest and its URL.
policy=$demo/policy/PA_AD_RB_v2_1.der
if [ ! -f "$policy" ]; then
    mkdir -p "$demo/policy"
    printf 'keystead demo signature policy\nRenewal terms of the keystead demo are signed under this policy.\n' \
        >"$demo/policy/policy.txt"
    openssl cms -sign -binary -nodetach -in "$demo/policy/policy.txt" -signer "$demo/pki/keystead-test-ca.pem" \
        -inkey "$demo/pki/keystead-test-ca.key" -outform DER -out "$policy"
fi

build_dir=${KEYSTEAD_DEMO_BUILD_DIR:-build-demo}
# KEYSTEAD_RUN_PREBUILT=1 runs what the build folder holds as it is: the suite's own run of this
# script must not reconfigure the folder its other tests are running from.
if [ "${KEYSTEAD_RUN_PREBUILT:-0}" != 1 ]; then
    KEYSTEAD_BUILD_DIR=$build_dir bash scripts/build.sh -DKEYSTEAD_BUILD_DEMO=ON \
        -DKEYSTEAD_CA_CERTIFICATES_DIR="$demo/ca"
fi
build_dir=$(cd "$build_dir" && pwd)

# The installation's files: made once, then left as the user may have edited them.
if [ ! -f "$installation/configuration.ini" ]; then
    echo "run: making the demo installation in $demo"
    mkdir -p "$installation"
    cp -R "$source_dir/scripts/demo-installation/." "$installation/"
fi
mkdir -p "$demo/registry"
hive=$demo/registry/HKEY_LOCAL_MACHINE.reg
# The middleware's product key: the installation folder and the product values that the version
# information shows.
product_key='[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Brondel\Tarnwick\2.0]'
product_values='"ProductVersion"="2.0.0"\n"ProductBuild"="4201"\n"ProductDistributor"="Demo"\n"ProductDistributorVersion"=dword:00000001\n'
if [ ! -f "$hive" ]; then
    # REGEDIT4 text: a backslash or a quote in the folder's name is escaped.
    escaped=$(printf '%s' "$installation" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g')
    printf "REGEDIT4\n\n%s\n\"InstallationDirectory\"=\"%s\"\n\"ProductName\"=\"Tarnwick\"\n$product_values" \
        "$product_key" "$escaped" >"$hive"
elif ! grep -q '^"ProductVersion"=' "$hive"; then
    # A hive made before the demo carried the product values gets them; values set by hand stay.
    printf "\n%s\n$product_values" "$product_key" >>"$hive"
fi
# The demo card is a registered card; the other virtual card is not, so keystead asks about it.
if ! grep -q 'Calais\\SmartCards\\Keystead Demo Card\]' "$hive"; then
    hex() { printf '%s' "$1" | tr 'A-F:' 'a-f,'; }
    printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards\\Keystead Demo Card]\n"ATR"=hex:%s\n"ATRMask"=hex:%s\n' \
        "$(hex "$demo_card_atr")" "$(hex "${demo_card_atr//[0-9A-F][0-9A-F]/FF}")" >>"$hive"
fi
if [ ! -f "$demo/tokens/brondelp11.ini" ]; then
    rm -rf "$demo/tokens"
    bash scripts/make-demo-tokens.sh "$demo/tokens"
fi
# A demo installation made before the enrolment server was part of the demo gets its address.
if ! grep -q '^\[PREFIXES_CV\]' "$installation/configuration.ini"; then
    printf '\n' >> "$installation/configuration.ini"
    sed -n '/^\[PREFIXES_CV\]/,$p' "$source_dir/scripts/demo-installation/configuration.ini" \
        >> "$installation/configuration.ini"
fi
# Renewal signatures name the demo's signature policy; values changed by hand stay.
if ! grep -q '^\[Renewal\]' "$installation/configuration.ini"; then
    policy_digest=$(openssl dgst -sha256 -r "$policy" | cut -d' ' -f1)
    policy_url=$(python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$policy")
    printf '\n[Renewal]\n; The demo'"'"'s signature policy, a document signed by the demo'"'"'s CA (%s).\nPolicyDigest=%s\nPolicyURL="%s"\n' \
        "$policy" "$policy_digest" "$policy_url" >>"$installation/configuration.ini"
fi
# The token module's first two readers take the names of the virtual card readers, so that a card
# check on them finds the card in it; readers renamed by hand keep their names.
sed -i -e 's/^reader = Virtual Reader 0$/reader = Virtual Reader 00 00/' \
    -e 's/^reader = Virtual Reader 1$/reader = Virtual Reader 00 01/' "$demo/tokens/brondelp11.ini"

# The system directory holds the middleware stand-ins of this build, each as its versioned file
# with the links that name it, so the version information finds their versions.
mkdir -p "$demo/system" "$demo/public"
rm -f "$demo"/system/libbrondelp11.so* "$demo"/system/libbrondeljc1.so*
cp -P "$build_dir"/middleware/p11/libbrondelp11.so* "$build_dir"/middleware/jc/libbrondeljc1.so* "$demo/system/"

export KEYSTEAD_REGISTRY_DIR=$demo/registry
export KEYSTEAD_SYSTEM_DIR=$demo/system
export PUBLIC=$demo/public
export SIMP11_CONFIG=$demo/tokens/brondelp11.ini
export SOFTHSM2_CONF=$demo/tokens/softhsm2.conf
unset DEBUG_TW_DEV

start_virtual_readers run "$demo/pcsc" || true

program=$build_dir/app/entry/keystead
echo "run: starting keystead on the demo installation $demo"
echo "run: demo tokens: user PIN 123456, SO PIN 12345678; the log is written to $PUBLIC"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # No display: a private X server of our own, ended after keystead.
    source "$source_dir/scripts/lib/xvfb.sh"
    start_private_xvfb run
    export QT_QPA_PLATFORM=xcb
    echo "run: no display found, so keystead runs under Xvfb on $DISPLAY (Ctrl+C ends it)"
    echo "run: to look at its window, take a picture of that screen from another terminal:"
    echo "       DISPLAY=$DISPLAY import -window root keystead.png"
fi

# The demo's enrolment server, on the port of the installation's address for the prefix 10; ended
# together with keystead. What changes in its orders (a renewal's pass phrase, a key pair associated
# with an order) stays in the demo folder from one run to the next.
source "$source_dir/scripts/lib/processes.sh"
server_log=$demo/public/enrolment-server.log
server_state=$demo/enrolment-server-state.json
# start_enrolment_server PORT: true once the server listens (its URL and orders are in the log),
# false once it has ended without (the port is taken) or it does not answer in time.
start_enrolment_server() {
    "$build_dir/tests/support/keystead_fake_enrolment_server" --pki "$demo/pki" --port "$1" --demo-orders \
        --state "$server_state" >"$server_log" 2>&1 &
    server_pid=$!
    stop_at_exit "$server_pid"
    for _ in $(seq 300); do
        grep -q '^order' "$server_log" 2>/dev/null && return 0
        kill -0 "$server_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
port_line='^\(10_CERT="\{0,1\}https://localhost:\)\([0-9]*\)\(/.*\)'
port=$(sed -n "s|$port_line|\2|p" "$installation/configuration.ini" | head -n1)
port=${port:-28443}
if ! start_enrolment_server "$port" && ! kill -0 "$server_pid" 2>/dev/null; then
    # The port is taken (a second demo, another program): a free one, and keystead is told of it.
    refusal=$(cat "$server_log")
    if start_enrolment_server 0; then
        free=$(sed -n 's|^https://localhost:\([0-9]*\)/.*|\1|p' "$server_log" | head -n1)
        sed -i "s|$port_line|\1$free\3|" "$installation/configuration.ini"
        echo "run: port $port of the demo enrolment server cannot be used ($refusal), so it listens on port $free;"
        echo "     written into $installation/configuration.ini ([PREFIXES_CV] 10_CERT)"
    fi
fi
if grep -q '^order' "$server_log" 2>/dev/null; then
    # What the server says of its orders' state, such as a state file it could not read.
    grep -v -e '^https://' -e '^order' "$server_log" | sed 's/^/run: enrolment server: /' || true
    echo "run: demo enrolment server at $(grep -m1 '^https://' "$server_log"), with these orders:"
    while IFS=$'\t' read -r _ request_id order_password section what; do
        echo "run:   request ID $request_id, password $order_password, in the section \"$section\": $what"
    done < <(grep '^order' "$server_log")
else
    echo "run: the demo enrolment server did not start ($(cat "$server_log")); self-enrolment is not available" >&2
fi

debug_output=/dev/stderr
if [ "${KEYSTEAD_DEBUG_OUTPUT:-0}" != 1 ]; then
    debug_output=$PUBLIC/debug-output.txt
    echo "run: keystead's debug output goes to $debug_output (KEYSTEAD_DEBUG_OUTPUT=1 shows it here)"
fi

# keystead runs in the background, so a Ctrl+C only reaches this script, which then ends keystead
# before anything it runs on: keystead takes the SIGTERM as a request to end, as when its window is
# closed, and ends with status 0.
"$program" 2>>"$debug_output" &
keystead=$!
stopped=0
trap 'stopped=1; kill -TERM "$keystead" 2>/dev/null || true' INT TERM
status=0
wait "$keystead" || status=$?
while kill -0 "$keystead" 2>/dev/null; do
    status=0
    wait "$keystead" || status=$?
done
if [ "$stopped" -eq 1 ]; then
    echo "run: keystead ended on request"
    exit 0
fi
echo "run: keystead ended with exit status $status"
exit "$status"
