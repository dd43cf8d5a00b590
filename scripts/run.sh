#!/usr/bin/env bash
# Sets up and starts keystead on its embedded default: installs the Debian packages, builds, makes
# a demo installation in a per-user folder (kept and reused by later runs) and starts keystead on
# it. Without a display keystead runs under Xvfb.
#
# It also starts the demo's loopback enrolment server with one order for the demo token and prints
# its request ID and password. The build is a demo build: it embeds the demo's own CA as the
# enrolment server's trust anchor (a production build is configured without
# KEYSTEAD_CA_CERTIFICATES_DIR pointing there, and without KEYSTEAD_BUILD_DEMO).
#
# Environment: KEYSTEAD_DEMO_DIR (default $XDG_DATA_HOME/keystead-demo, i.e.
# ~/.local/share/keystead-demo), KEYSTEAD_BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

bash scripts/install-deps.sh

demo=${KEYSTEAD_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/keystead-demo}
umask 077
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
installation=$demo/installation

# The demo's enrolment PKI, made once: a CA of its own that issues the enrolled certificates, and
# the loopback server's identity. Only the CA's certificate is embedded in the build.
if [ ! -f "$demo/pki/keystead-test-ca.pem" ]; then
    rm -rf "$demo/pki"
    bash tests/support/make-test-pki.sh "$demo/pki" "keystead demo enrolment CA"
fi
mkdir -p "$demo/ca"
cp "$demo/pki/keystead-test-ca.pem" "$demo/ca/keystead-demo-enrolment-ca.pem"

bash scripts/build.sh -DKEYSTEAD_BUILD_DEMO=ON -DKEYSTEAD_CA_CERTIFICATES_DIR="$demo/ca"
build_dir=$(cd "${KEYSTEAD_BUILD_DIR:-build}" && pwd)

# The installation's files: made once, then left as the user may have edited them.
if [ ! -f "$installation/configuration.ini" ]; then
    echo "run: making the demo installation in $demo"
    mkdir -p "$installation"
    cp -R "$source_dir/scripts/demo-installation/." "$installation/"
fi
mkdir -p "$demo/registry"
if [ ! -f "$demo/registry/HKEY_LOCAL_MACHINE.reg" ]; then
    # REGEDIT4 text: a backslash or a quote in the folder's name is escaped.
    escaped=$(printf '%s' "$installation" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g')
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0]\n"InstallationDirectory"="%s"\n' \
        "$escaped" > "$demo/registry/HKEY_LOCAL_MACHINE.reg"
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

program=$build_dir/app/entry/keystead
echo "run: starting keystead on the demo installation $demo"
echo "run: demo tokens: user PIN 123456, SO PIN 12345678; the log is written to $PUBLIC"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # No display: a private X server of our own, ended together with keystead.
    source "$source_dir/scripts/lib/xvfb.sh"
    start_private_xvfb run
    export QT_QPA_PLATFORM=xcb
    echo "run: no display found, so keystead runs under Xvfb on $DISPLAY (nothing is shown; Ctrl+C ends it)"
fi

# The demo order's enrolment server, on the port of the installation's address for the prefix 10;
# ended together with keystead.
request_id=10-1234-5678
order_password=order-pw
port=$(sed -n 's|^10_CERT="\{0,1\}https://localhost:\([0-9]*\)/.*|\1|p' "$installation/configuration.ini" | head -n1)
server_log=$demo/public/enrolment-server.log
"$build_dir/tests/support/keystead_fake_enrolment_server" --pki "$demo/pki" --port "${port:-28443}" \
    --request-id "$request_id" --password "$order_password" >"$server_log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; rm -f "$xvfb_displayfd"; fi' EXIT
for _ in $(seq 50); do
    grep -q '^https://' "$server_log" 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
if grep -q '^https://' "$server_log" 2>/dev/null; then
    echo "run: demo enrolment server at $(head -n1 "$server_log"); self-enrolment order: request ID $request_id, password $order_password"
else
    echo "run: the demo enrolment server did not start ($(cat "$server_log")); self-enrolment is not available" >&2
fi

set +e
"$program"
status=$?
set -e
echo "run: keystead ended with exit status $status"
exit "$status"
