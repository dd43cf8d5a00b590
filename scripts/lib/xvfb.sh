# Sourced by the scripts that need an X display without one: starts a private Xvfb server, points
# DISPLAY at it and ends it when the calling script exits. The server runs in a session of its own,
# so a Ctrl+C on the terminal reaches the program on it and not the server under it. $1 names the
# caller in messages.
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

start_private_xvfb() {
    local caller=$1
    local displayfd
    displayfd=$(mktemp)
    setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$displayfd" 2>/dev/null &
    local server=$!
    stop_at_exit "$server"
    # A loaded machine may take far longer than an idle one: waited for while the server lives, up
    # to five minutes, which only a hung server reaches.
    for _ in $(seq 3000); do
        [ -s "$displayfd" ] && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$displayfd" ]; then
        rm -f "$displayfd"
        echo "$caller: Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=:$(head -n1 "$displayfd")
    rm -f "$displayfd"
}

# Starts openbox, a window manager without compositing, on the private server: windows get frames and
# are placed as many users' desktops place them, and a translucent window shows as such a screen
# shows it. Ended when the calling script exits. Without openbox installed the server stays bare.
start_window_manager() {
    command -v openbox >/dev/null || return 0
    openbox --sm-disable >/dev/null 2>&1 &
    stop_at_exit $!
    # Up once it has taken the screen's window-manager selection (its check window is named).
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
}
