#!/usr/bin/env bash
# Starts the standalone app under Xvfb with a JACK dummy server, takes a
# screenshot and counts how often the audio callback reaches processBlock.
# Usage: smoke-standalone.sh [seconds] [screenshot.png]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shot=${2:-build/morvane-screenshot.png}
app=build/Morvane_artefacts/RelWithDebInfo/Standalone/Morvane
home=$(mktemp -d)
export HOME=$home

jackd -d dummy -r 48000 -p 512 >"$home/jackd.log" 2>&1 &
jack=$!
Xvfb :97 -screen 0 1280x800x24 >"$home/xvfb.log" 2>&1 &
xvfb=$!
sleep 2
DISPLAY=:97 "$app" >"$home/app.log" 2>&1 &
app_pid=$!
sleep 4

if command -v gdb >/dev/null; then
    # Count processBlock calls for two seconds without touching the program.
    cat >"$home/count.gdb" <<'GDB'
set pagination off
break morvane::MorvaneVSTProcessor::processBlock
ignore 1 100000000
continue
info breakpoints
GDB
    timeout -s INT 2 gdb -q -p "$app_pid" -batch -x "$home/count.gdb" 2>/dev/null | grep -E "already hit" | sed 's/^/processBlock: /'
fi

DISPLAY=:97 xwd -root -silent | convert xwd:- "$shot" && echo "screenshot: $shot"
sleep "$((seconds > 6 ? seconds - 6 : 0))"
alive=no
kill -0 "$app_pid" 2>/dev/null && alive=yes
kill "$app_pid" "$xvfb" "$jack" 2>/dev/null
wait 2>/dev/null
echo "app still running at the end: $alive"
[ "$alive" = yes ]
