# Sourced by run.sh: a private PC/SC service (pcscd) with virtual readers of the vpcd driver and a
# card in two of them, so that keystead's card checks on the demo's readers get answers. pcscd
# always serves /run/pcscd, so it runs in a mount namespace of its own with the folder's run/ as
# its /run; keystead reaches its socket through PCSCLITE_CSOCK_NAME. Everything is ended when the
# calling script exits.
#
# Readers: "Virtual Reader 00 00" holds the demo card (its ATR is registered in the demo's
# registry), "Virtual Reader 00 01" a card that no registered card matches.
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

demo_card_atr=3B:88:80:01:4B:53:44:45:4D:4F:30:31:13
unknown_card_atr=3B:88:80:01:4B:53:42:4C:41:4E:4B:30:6B
vpcd_driver=/usr/lib/pcsc/drivers/serial/libifdvpcd.so

# Two consecutive free TCP ports on the loopback interface: vpcd listens on one per reader. A port
# found free stays free only until vpcd listens on it, so each run starts looking at a place of its
# own (from its process number): two runs starting together (two demos, the run script's tests)
# would otherwise pick the same ports and take each other's cards.
free_port_base() {
    python3 - "$$" <<'PY'
import socket, sys
first = 35963 + 2 * (int(sys.argv[1]) % 500)
for base in list(range(first, 36963, 2)) + list(range(35963, first, 2)):
    try:
        sockets = []
        for port in range(base, base + 2):
            s = socket.socket()
            s.bind(("127.0.0.1", port))
            sockets.append(s)
        print(base)
        break
    except OSError:
        pass
PY
}

# The number of readers that hold a card, as opensc-tool lists them.
cards_present() {
    opensc-tool --list-readers 2>/dev/null | awk '$2 == "Yes" { n++ } END { print n + 0 }'
}

# start_virtual_readers CALLER FOLDER: false (with a note) when the service cannot be started here.
start_virtual_readers() {
    local caller=$1 folder=$2
    local missing="" pcscd
    # pcscd is a daemon: Debian puts it in /usr/sbin, which is on root's search path but not on an
    # ordinary user's.
    pcscd=$(PATH=$PATH:/usr/sbin:/sbin command -v pcscd) || missing=" pcscd"
    for program in unshare python3 opensc-tool; do
        command -v "$program" >/dev/null || missing="$missing $program"
    done
    [ -f "$vpcd_driver" ] || missing="$missing vsmartcard-vpcd"
    if [ -n "$missing" ]; then
        echo "$caller: no virtual card readers (missing:$missing)"
        return 1
    fi
    rm -rf "$folder"
    mkdir -p "$folder/run" "$folder/readers"
    local base
    base=$(free_port_base)
    printf 'FRIENDLYNAME "Virtual Reader"\nDEVICENAME /dev/null:%s\nLIBPATH %s\nCHANNELID %s\n' \
        "$base" "$vpcd_driver" "$base" >"$folder/readers/vpcd"

    local namespace=(unshare --mount --propagation private)
    if [ "$(id -u)" -ne 0 ]; then
        namespace=(unshare --user --map-root-user --mount --propagation private)
    fi
    setsid "${namespace[@]}" sh -c 'mount --bind "$1" /run && exec "$3" --foreground --config "$2"' \
        sh "$folder/run" "$folder/readers" "$pcscd" >"$folder/pcscd.log" 2>&1 &
    stop_at_exit $!
    local socket=$folder/run/pcscd/pcscd.comm
    for _ in $(seq 50); do
        [ -S "$socket" ] && break
        sleep 0.1
    done
    if [ ! -S "$socket" ]; then
        echo "$caller: no virtual card readers (pcscd did not start, see $folder/pcscd.log)"
        return 1
    fi
    export PCSCLITE_CSOCK_NAME=$socket

    local here
    here=$(dirname "${BASH_SOURCE[0]}")
    setsid python3 "$here/virtual-card.py" "$base" "$demo_card_atr" >"$folder/card-00-00.log" 2>&1 &
    stop_at_exit $!
    setsid python3 "$here/virtual-card.py" "$((base + 1))" "$unknown_card_atr" >"$folder/card-00-01.log" 2>&1 &
    stop_at_exit $!
    # pcscd notices a card at its next look at the reader; on a busy machine that can take a while.
    for _ in $(seq 300); do
        [ "$(cards_present)" -ge 2 ] && return 0
        sleep 0.1
    done
    echo "$caller: the virtual cards did not reach their readers (see $folder)"
    return 0
}
