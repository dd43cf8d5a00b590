# Sourced by the scripts that need an X display without one: starts a private Xvfb server, points
# DISPLAY at it and ends it when the calling script exits. $1 names the caller in messages.
start_private_xvfb() {
    local caller=$1
    xvfb_displayfd=$(mktemp)
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$xvfb_displayfd" 2>/dev/null &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$xvfb_displayfd"' EXIT
    for _ in $(seq 100); do
        [ -s "$xvfb_displayfd" ] && break
        sleep 0.1
    done
    if [ ! -s "$xvfb_displayfd" ]; then
        echo "$caller: Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=:$(head -n1 "$xvfb_displayfd")
}
