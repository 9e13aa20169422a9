# Shared by the host checks (sourced): a work folder that is also $HOME, the
# processes to end on exit, failure reports with the logs, and a JACK dummy
# server and a virtual display of the check's own, so parallel runs do not meet.
# KEEP_WORK=1 keeps the work folder for a look afterwards.

require_tools() { # hint tool...
    local hint=$1 tool
    shift
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIPPED: $tool is not installed (needs $hint)"
            exit 77
        fi
    done
}

work=$(mktemp -d)
export HOME=$work
pids=()
running() { # pid: alive and not a zombie
    [ -r "/proc/$1/stat" ] && ! awk '{ exit $3 == "Z" ? 0 : 1 }' "/proc/$1/stat" 2>/dev/null
}
cleanup() {
    # Last started first, so the JACK server goes last: a server that goes
    # down under its clients leaves its entry in JACK's registry, which holds
    # 8 servers, and then no server starts on the machine any more.
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        [ "$i" = 0 ] && sleep 0.5 # the server sees its clients go first
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 50); do running "$pid" || break; sleep 0.1; done
        running "$pid" && kill -9 "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    if [ -n "${KEEP_WORK:-}" ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; }
    done
    exit 1
}

start_jack_and_display() { # name period
    export JACK_DEFAULT_SERVER=morvane-$1-$$
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$2" >"$work/jackd.log" 2>&1 &
    pids+=($!)
    exec 5>"$work/display"
    Xvfb -displayfd 5 -screen 0 1400x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    jack_lsp >/dev/null 2>&1 || fail "jackd did not start"
    export DISPLAY=:$(head -n 1 "$work/display")
}

wait_window() { # name-regex
    win=""
    for _ in $(seq 60); do
        win=$(xdotool search --name "$1" 2>/dev/null | head -n 1)
        [ -n "$win" ] && return 0
        sleep 0.5
    done
    return 1
}
