#!/usr/bin/env bash
# Opens the standalone app on a demo document under Xvfb (with a JACK dummy
# server), optionally clicks into the ruler to move the play head, and saves a
# screenshot. Usage: screenshot-demo.sh [orchestrator|sequencer] [out.png] [ruler-x]
set -uo pipefail
cd "$(dirname "$0")/.."
mode=${1:-orchestrator}
shot=${2:-build/morvane-demo.png}
rulerx=${3:-}
app=build/Morvane_artefacts/RelWithDebInfo/Standalone/Morvane
home=$(mktemp -d)
export HOME=$home
display=:${DISPLAY_NUMBER:-96}

./build/morvane_demo_state "$mode" >/dev/null || exit 1
jackd -d dummy -r 48000 -p 512 >"$home/jackd.log" 2>&1 &
jack=$!
Xvfb "$display" -screen 0 1400x900x24 >"$home/xvfb.log" 2>&1 &
xvfb=$!
sleep 2
DISPLAY=$display "$app" >"$home/app.log" 2>&1 &
app_pid=$!
sleep 4

if [ -n "$rulerx" ] && command -v xdotool >/dev/null; then
    win=$(DISPLAY=$display xdotool search --name '^Morvane$' | head -n 1)
    eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$win")"
    # The ruler strip is 25 px above the arrangement area (editor y 105-130);
    # the editor starts below the window's title bar (about 28 px).
    DISPLAY=$display xdotool mousemove $((X + 210 + rulerx)) $((Y + 28 + 115)) click 1
    sleep 1
fi

DISPLAY=$display xwd -root -silent | convert xwd:- "$shot" && echo "screenshot: $shot"
kill "$app_pid" "$xvfb" "$jack" 2>/dev/null
wait 2>/dev/null
