# Shared by the standalone app's Xvfb tests (source it): a display and a JACK
# dummy server of the test's own, starting and finding the app's window,
# clicks, screenshots and failure reports.
#
# init_work OUTPUT_FOLDER: a temporary folder as HOME (work), the folder for
# screenshots (out; work when none is given), the settings file's path
# (settings), and the clean-up at exit.

pids=()

init_work() {
    work=$(mktemp -d)
    out=${1:-$work}
    mkdir -p "$out"
    export HOME=$work
    settings=$HOME/.config/Morvane.settings
    trap cleanup EXIT
}

# Exits 77 (skipped) when a tool is missing.
require_tools() {
    for tool in Xvfb xdotool jackd xwd convert python3 "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIPPED: $tool is not installed (needs xvfb, xdotool, jackd2, x11-apps, imagemagick, python3)"
            exit 77
        fi
    done
}

# SIGTERM, not SIGKILL: a killed jackd leaves its entry in JACK's shared
# server registry, and a machine takes only a few of those.
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}

fail() {
    echo "FAILED: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; } >&2
    done
    exit 1
}

# A JACK server and a display of our own, so parallel runs do not meet.
start_display_and_jack() {
    export JACK_DEFAULT_SERVER=morvane-test-$$
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
    pids+=($!)
    exec 5>"$work/display"
    Xvfb -displayfd 5 -screen 0 1400x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=:$(head -n 1 "$work/display")
    sleep 1
}

# start_app APP LOG [ARGS...]: starts the app, sets app_pid.
start_app() {
    local app=$1 log=$2
    shift 2
    "$app" "$@" >"$work/$log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
}

# find_window NAME_REGEX: waits up to 30 s for a window whose name matches;
# sets win and, from its geometry, X Y WIDTH HEIGHT and the editor's origin
# (ex, ey). Without a window manager the window is JUCE's own: a 1-pixel
# border and a 26-pixel title bar above the editor.
find_window() {
    win=""
    for _ in $(seq 60); do
        win=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$win" ] && break
        kill -0 "$app_pid" 2>/dev/null || fail "the app exited while waiting for a window named '$1'"
        sleep 0.5
    done
    [ -n "$win" ] || fail "no window named '$1' after 30 s"
    # A window just mapped may not be in its place yet.
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$win")"
    ex=$((X + 1))
    ey=$((Y + 1 + 26))
}

# wait_until SECONDS COMMAND...: polls the command every 0.2 s.
wait_until() {
    local tries=$(($1 * 5))
    shift
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    return 1
}

# no_window NAME_REGEX: true when no visible window has such a name.
no_window() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

shot() { xwd -root -silent | convert xwd:- "$out/$1.png" || fail "screenshot $1"; }

click() { xdotool mousemove "$1" "$2" click 1; }

# close_app: the close button (31 px wide at the right end of the title bar),
# then the app must end with status 0.
close_app() {
    click $((X + WIDTH - 1 - 15)) $((Y + 1 + 13))
    for _ in $(seq 40); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.25
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the app did not quit after its close button was clicked"
    wait "$app_pid"
    local status=$?
    [ "$status" -eq 0 ] || fail "the app exited with status $status"
}
