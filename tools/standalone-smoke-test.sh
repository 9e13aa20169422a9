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

. "$(dirname "$0")/standalone-test-lib.sh"
require_tools
init_work "${3:-}"

"$demo" sequencer "$settings" >/dev/null || fail "could not write the demo document"
"$demo" --print "$settings" >"$out/document-before.txt" || fail "could not read the demo document back"

start_display_and_jack
start_app "$app" app.log
find_window '^Morvane$'
sleep 3 # the editor restores the document and paints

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

close_app

"$demo" --print "$settings" >"$out/document-after.txt" || fail "no document in the settings file after closing"
if ! diff -u "$out/document-before.txt" "$out/document-after.txt"; then
    fail "the document in the settings file changed on closing"
fi
echo "standalone smoke test passed: played, stopped, closed, document kept ($(grep -c '^clip' "$out/document-after.txt") clips)"
