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
    stop_at_exit $!
    for _ in $(seq 100); do
        [ -s "$displayfd" ] && break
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
