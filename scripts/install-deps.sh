#!/usr/bin/env bash
# Installs every Debian package that keystead's build, tests and demo need.
# Safe to run twice: packages already installed are skipped without touching apt.
set -euo pipefail

PACKAGES=(
    # build
    cmake ninja-build ccache pkg-config g++ clang libclang-rt-14-dev
    # Qt 5.15; Qt's own translations, for the texts Qt shows in the program's language (without
    # them those stay English)
    qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools libqt5svg5-dev libqt5x11extras5-dev
    qttranslations5-l10n
    # crypto and tokens
    libssl-dev openssl ca-certificates libp11-kit-dev softhsm2 opensc
    # PC/SC; the demo's virtual cards are a python3 script
    libpcsclite-dev pcscd vsmartcard-vpcd vsmartcard-vpicc python3 python3-pycryptodome
    # Firefox helper and NSS; Debian's own Firefox, whose first start makes the profile that the
    # helper's tests then find where that Firefox keeps it
    libwxgtk3.2-dev libnss3-dev libnss3-tools firefox-esr
    # tests and benchmarks; an ext4 image of the tests' own for a disk that fills up; strace for
    # what a start opens
    googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libxcb1-dev e2fsprogs strace
    # another allocator under the program (jemalloc; glibc's checking allocator comes with libc6)
    libjemalloc2
    # a peer program's own peak memory in the benchmarks
    time
    # the fake enrolment server's compressed replies
    zlib1g-dev
    # the theme's and the vendor's pictures, decoded by libpng and libjpeg themselves
    libpng-dev libjpeg62-turbo-dev
    # resources: the theme's fonts; fontconfig, in which Qt keeps them
    fonts-noto-core libfontconfig-dev
    # pictures of a private X server's screen (scripts/screenshots.sh, and run.sh's hint), taken
    # under a window manager without compositing, as many users run
    imagemagick openbox x11-utils
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all ${#PACKAGES[@]} packages present"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
