# Sourced by the scripts that start helper processes (an X server, a smart-card service): each one
# handed to stop_at_exit is ended, newest first, when the calling script exits.
if [ -z "${keystead_processes_sourced:-}" ]; then
    keystead_processes_sourced=1
    started_pids=()
    stop_at_exit() {
        started_pids+=("$1")
    }
    stop_started_processes() {
        local i
        for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
            kill "${started_pids[i]}" 2>/dev/null || true
        done
    }
    trap stop_started_processes EXIT
    # Ended by a signal, the script still ends what it started.
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
fi
