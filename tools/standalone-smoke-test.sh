#!/usr/bin/env bash
# The standalone app used the way a person uses it, under a virtual display
# with a JACK dummy server: it opens a saved document (tracks, clips, SEQUENCER
# mode) from its settings file, ">" is clicked, two seconds later the play head
# must have moved to the right, "[]" is clicked, the window is closed with its
# close button, and the settings file must still hold the same document.
#
# Usage: standalone-smoke-test.sh APP DEMO_STATE_TOOL [OUTPUT_FOLDER]
# Screenshots go to OUTPUT_FOLDER (default: a temporary folder). Exits 77
# (skipped) when Xvfb, xdotool, jackd, xwd, ImageMagick or python3 is missing.
set -uo pipefail
app=${1:?usage: standalone-smoke-test.sh APP DEMO_STATE_TOOL [OUTPUT_FOLDER]}
demo=${2:?usage: standalone-smoke-test.sh APP DEMO_STATE_TOOL [OUTPUT_FOLDER]}
out=${3:-}

for tool in Xvfb xdotool jackd xwd convert python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (needs xvfb, xdotool, jackd2, x11-apps, imagemagick, python3)"
        exit 77
    fi
done

work=$(mktemp -d)
[ -n "$out" ] || out=$work
mkdir -p "$out"
export HOME=$work
settings=$HOME/.config/Morvane.settings
pids=()

cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; } >&2
    done
    exit 1
}

"$demo" sequencer "$settings" >/dev/null || fail "could not write the demo document"
"$demo" --print "$settings" >"$out/document-before.txt" || fail "could not read the demo document back"

# A JACK server and a display of our own, so parallel runs do not meet.
export JACK_DEFAULT_SERVER=morvane-smoke-$$
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1400x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")
sleep 1

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

win=""
for _ in $(seq 60); do
    win=$(xdotool search --name '^Morvane$' 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the app exited at start"
    sleep 0.5
done
[ -n "$win" ] || fail "no Morvane window after 30 s"
sleep 3 # the editor restores the document and paints

eval "$(xdotool getwindowgeometry --shell "$win")"
# Without a window manager the window is JUCE's own: a 1-pixel border, a
# 26-pixel title bar with the close button at its right end, then the editor.
ex=$((X + 1))
ey=$((Y + 1 + 26))

shot() { xwd -root -silent | convert xwd:- "$out/$1.png" || fail "screenshot $1"; }

# The x of the play head: the screen column inside the window with the most
# pure red (0xffff0000) pixels, the colour only the play head uses.
playhead_x() {
    convert "$out/$1.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -depth 8 rgb:- | python3 -c '
import sys
w = int(sys.argv[1])
pixels = sys.stdin.buffer.read()
counts = [0] * w
for i in range(0, len(pixels) - 2, 3):
    if pixels[i] == 255 and pixels[i + 1] == 0 and pixels[i + 2] == 0:
        counts[(i // 3) % w] += 1
best = max(range(w), key=lambda x: counts[x])
print(best if counts[best] >= 10 else -1)' "$WIDTH"
}

click() { xdotool mousemove "$1" "$2" click 1; }

shot before
before=$(playhead_x before)
[ "$before" -ge 0 ] || fail "no play head in the first screenshot ($out/before.png)"

# The transport sits at editor (210, 15), 120 x 30: four buttons of 29 px
# after a 2-pixel margin: "<<", "[]", ">", "L".
click $((ex + 210 + 2 + 29 * 2 + 14)) $((ey + 15 + 15))
sleep 2
shot playing
after=$(playhead_x playing)
echo "play head: x $before before play, x $after two seconds later"
[ "$after" -gt "$before" ] || fail "the play head did not move to the right ($out/before.png, $out/playing.png)"

click $((ex + 210 + 2 + 29 + 14)) $((ey + 15 + 15))
sleep 1
shot stopped

# The close button: 31 px wide at the right end of the title bar.
click $((X + WIDTH - 1 - 15)) $((Y + 1 + 13))
for _ in $(seq 40); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.25
done
kill -0 "$app_pid" 2>/dev/null && fail "the app did not quit after its close button was clicked"
wait "$app_pid"
status=$?
[ "$status" -eq 0 ] || fail "the app exited with status $status"

"$demo" --print "$settings" >"$out/document-after.txt" || fail "no document in the settings file after closing"
if ! diff -u "$out/document-before.txt" "$out/document-after.txt"; then
    fail "the document in the settings file changed on closing"
fi
echo "standalone smoke test passed: played, stopped, closed, document kept ($(grep -c '^clip' "$out/document-after.txt") clips)"
