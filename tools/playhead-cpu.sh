#!/usr/bin/env bash
# CPU time of the standalone app over 10 s, idle and while it plays a dense
# arrangement (16 tracks x 32 clips x 16 notes), under a virtual display and a
# JACK dummy server: the share of one core that the moving play head costs.
# Prints "PLAYING IDLE" (percent of one core) and writes them to OUT when given.
# Usage: playhead-cpu.sh APP DEMO_STATE_TOOL [OUT]
# With MORVANE_CPU_THREADS=1 it also prints, for each phase, the CPU ticks of
# each of the app's threads (by name), to see what runs when nothing should.
# Exits 77 (skipped) when Xvfb, xdotool or jackd is missing.
set -uo pipefail
app=${1:?usage: playhead-cpu.sh APP DEMO_STATE_TOOL [OUT]}
demo=${2:?usage: playhead-cpu.sh APP DEMO_STATE_TOOL [OUT]}
result=${3:-}
seconds=10

. "$(dirname "$0")/standalone-test-lib.sh"
init_work
require_tools

# Last started, first ended, and each waited for: a JACK server ended before
# its clients leaves its entry in JACK's server registry, which holds only 8.
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
        [ "$i" = 0 ] && sleep 0.5 # the server sees its clients go first
        kill "${pids[i]}" 2>/dev/null
        wait "${pids[i]}" 2>/dev/null
    done
    rm -rf "$work"
}

"$demo" dense "$settings" >/dev/null || fail "could not write the dense document"

# The editor is taller than the usual test screen: a screen that holds it all,
# on the display given in MORVANE_DISPLAY or a free one.
export JACK_DEFAULT_SERVER=morvane-cpu-$$
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
if [ -n "${MORVANE_DISPLAY:-}" ]; then
    Xvfb "$MORVANE_DISPLAY" -screen 0 1600x1400x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    export DISPLAY=$MORVANE_DISPLAY
else
    exec 5>"$work/display"
    Xvfb -displayfd 5 -screen 0 1600x1400x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(head -n 1 "$work/display")
fi
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
start_app "$app" app.log
find_window '^Morvane$'
sleep 3

# User + system ticks of the app so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }

# "TID NAME TICKS" for each thread of the app.
thread_ticks() {
    for t in /proc/"$app_pid"/task/*; do
        awk -v tid="${t##*/}" -v name="$(tr " " _ <"$t/comm" 2>/dev/null)" '{ print tid, name, $14 + $15 }' "$t/stat" 2>/dev/null
    done
}

percent_over() {
    local t0 t1 before
    [ -n "${MORVANE_CPU_THREADS:-}" ] && before=$(thread_ticks)
    t0=$(ticks)
    sleep "$seconds"
    t1=$(ticks)
    if [ -n "${MORVANE_CPU_THREADS:-}" ]; then
        # To stderr: the figures on stdout stay one line.
        join <(echo "$before" | sort) <(thread_ticks | sort) | awk '{ d = $NF - $3; if (d > 0) printf "  thread %s %s: %d ticks\n", $1, $2, d }' >&2
    fi
    awk -v d=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * d / hz / s }'
}

idle=$(percent_over)
click $((ex + 210 + 2 + 29 * 2 + 14)) $((ey + 15 + 15)) # ">"
sleep 1
playing=$(percent_over)
kill -0 "$app_pid" 2>/dev/null || fail "the app exited"

echo "$playing $idle"
[ -n "$result" ] && echo "$playing $idle" >"$result"
exit 0
