#!/usr/bin/env bash
# Sets up and starts keystead on its embedded default: installs the Debian packages, builds, makes
# a demo installation in a per-user folder (kept and reused by later runs) and starts keystead on
# it. Without a display keystead runs under Xvfb.
#
# Environment: KEYSTEAD_DEMO_DIR (default $XDG_DATA_HOME/keystead-demo, i.e.
# ~/.local/share/keystead-demo), KEYSTEAD_BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=$(cd "${KEYSTEAD_BUILD_DIR:-build}" && pwd)

demo=${KEYSTEAD_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/keystead-demo}
umask 077
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
installation=$demo/installation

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

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program"
fi

# No display: a private X server of our own, ended together with keystead.
source "$source_dir/scripts/lib/xvfb.sh"
start_private_xvfb run
echo "run: no display found, so keystead runs under Xvfb on $DISPLAY (nothing is shown; Ctrl+C ends it)"
set +e
QT_QPA_PLATFORM=xcb "$program"
status=$?
set -e
echo "run: keystead ended with exit status $status"
exit "$status"
