#!/usr/bin/env bash
# Screenshots of the standalone app at a given editor size under Xvfb (with a
# JACK dummy server of its own): the main window, the MIDI settings panel,
# the arpeggiator panel and the piano roll, into docs/screenshots.
# Usage: screenshot-layout.sh WIDTH HEIGHT [display-number]
set -uo pipefail
cd "$(dirname "$0")/.."
W=${1:?width}
H=${2:?height}
display=:${3:-93}
out=docs/screenshots
app=build/Morvane_artefacts/RelWithDebInfo/Standalone/Morvane
home=$(mktemp -d)
export HOME=$home
server=morvane-shots-$$
export JACK_DEFAULT_SERVER=$server

./build/morvane_demo_state orchestrator >/dev/null || exit 1
jackd -n "$server" -d dummy -r 48000 -p 512 >"$home/jackd.log" 2>&1 &
jack=$!
Xvfb "$display" -screen 0 2200x1400x24 >"$home/xvfb.log" 2>&1 &
xvfb=$!
sleep 2
export DISPLAY=$display
"$app" >"$home/app.log" 2>&1 &
app_pid=$!
sleep 5

win=$(timeout -k 1 5 xdotool search --name '^Morvane$' | head -n 1)
# The window's own title bar is about 28 px above the editor.
bar=28
timeout -k 1 5 xdotool windowmove "$win" 0 0 windowsize "$win" "$W" $((H + bar))
sleep 2
eval "$(timeout -k 1 5 xdotool getwindowgeometry --shell "$win")"
ex=$X
ey=$((Y + bar))

shot() { timeout -k 1 10 import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$out/$1" && echo "$out/$1 (${WIDTH}x${HEIGHT})"; }
click() { timeout -k 1 5 xdotool mousemove $((ex + $1)) $((ey + $2)) click "${3:-1}"; sleep 1; }

shot "layout-${W}x${H}-main.png"

# "MIDI Settings": right-aligned in the second header row.
click $((W - 100)) 60
shot "layout-${W}x${H}-midi-settings.png"
click $(((W - 500) / 2 + 500 - 65)) $(((H - 340) / 2 + 22)) # its "Close"

if [ "$W" -lt 1065 ]; then top=165; else top=130; fi

# Double click the first clip (track 1, quarters 4-12) to open the piano roll.
area=$((W - 220))
qx=$((210 + area * 6 / 128))
timeout -k 1 5 xdotool mousemove $((ex + qx)) $((ey + top + 25)) click --repeat 2 --delay 80 1
sleep 2
shot "layout-${W}x${H}-piano-roll.png"
click $((W - 30)) 20 # the roll's "X"

# Track 1's arpeggiator button in its header (shown in ORCHESTRATOR mode).
click 107 $((top + 10))
shot "layout-${W}x${H}-arpeggiator.png"

kill "$app_pid" 2>/dev/null
timeout 3 tail --pid="$app_pid" -f /dev/null 2>/dev/null || kill -9 "$app_pid" 2>/dev/null
kill "$xvfb" "$jack" 2>/dev/null
wait "$app_pid" "$xvfb" "$jack" 2>/dev/null
