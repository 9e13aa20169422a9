#!/usr/bin/env bash
# Undo and redo in the standalone app, used as a person would under a
# virtual display with a JACK dummy server:
#  1. a clip is drawn with the Draw tool; Ctrl+Z takes it away and
#     Ctrl+Shift+Z brings it back;
#  2. a score is typed into the parser panel and converted over the
#     hand-drawn clip; Ctrl+Z brings the hand-drawn clip back.
# Each step is checked through the crash-recovery copy the app writes a
# couple of seconds after every change, and shown in a screenshot.
#
# Usage: standalone-undo-test.sh APP [OUTPUT_FOLDER]
# Exits 77 (skipped) when Xvfb, xdotool, jackd, xwd, ImageMagick or python3
# is missing.
set -uo pipefail
app=${1:?usage: standalone-undo-test.sh APP [OUTPUT_FOLDER]}

. "$(dirname "$0")/standalone-test-lib.sh"
require_tools
init_work "${2:-}"
recovery=$HOME/.config/Morvane/recovery.morvane

# clips_are TEXT: the recovery copy's clips, one "track start length" line
# each, in document order, are TEXT.
clip_lines() {
    python3 - "$recovery" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for c in root.iter('Clip'):
    print(c.get('track'), c.get('startQ'), c.get('lengthQ'))
PY
}
clips_are() { [ "$(clip_lines 2>/dev/null)" = "$1" ]; }
expect_clips() {
    wait_until 10 clips_are "$1" || fail "$2: the document's clips are '$(clip_lines 2>/dev/null | tr '\n' ';')', not '$(tr '\n' ';' <<<"$1")'"
}

start_display_and_jack
start_app "$app" app.log
find_window '^Morvane$'
sleep 3

# The editor's geometry: the grid starts at (210, 130), rows are 50 high and
# 32 bars (128 quarters) share the grid's width.
grid_w=$((WIDTH - 2 - 220))
qx() { echo $((ex + 210 + grid_w * $1 / 128 + 3)); }
row_y() { echo $((ey + 130 + 50 * $1 + 25)); }

echo "--- 1. Draw, undo, redo"
click $((ex + 210 + 95 + 35)) $((ey + 80 + 15)) # Draw tool
xdotool mousemove "$(qx 4)" "$(row_y 1)" mousedown 1
sleep 0.2
xdotool mousemove "$(qx 6)" "$(row_y 1)"
sleep 0.2
xdotool mousemove "$(qx 7)" "$(row_y 1)"
sleep 0.2
xdotool mouseup 1
# One clip on track 2 (its quarters depend on the window's width).
wait_until 10 eval '[ -n "$(clip_lines 2>/dev/null)" ]' || fail "no clip in the document after drawing"
drawn=$(clip_lines)
grep -qx '2 [0-9]* [0-9]*' <<<"$drawn" || fail "the drawn clip is '$drawn', not one clip on track 2"
shot undo-1-drawn
xdotool key ctrl+z
expect_clips "" "after Ctrl+Z"
shot undo-2-undone
xdotool key ctrl+shift+z
expect_clips "$drawn" "after Ctrl+Shift+Z"
shot undo-3-redone

echo "--- 2. Convert a score over the hand-drawn clip, then undo"
click $((ex + 210 + 10 + 35)) $((ey + 80 + 15)) # Select tool
parser_y=$((ey + 130 + 4 * 50 + 45))
click $((ex + 210 + 100)) $((parser_y + 60)) # the score box
cat >"$work/score.txt" <<'SCORE'
tempo: 100
time_signature: 4/4
total_bars: 1

instrument: Cellos
cell: 1/1
start_bar: 0
end_bar: 1
voice: 1
| C3 |
SCORE
# Line by line: xdotool types a newline as Linefeed, which is no Return.
while IFS= read -r line; do
    [ -n "$line" ] && xdotool type --delay 20 "$line"
    xdotool key Return
done <"$work/score.txt"
sleep 1
shot undo-4-typed
click $((ex + 210 + grid_w - 5 - 100 - 75)) $((parser_y + 5 + 17)) # "Convert to MIDI"
expect_clips "1 0 4" "after Convert to MIDI"
sleep 1
shot undo-5-converted
# Keys go to the arrangement again (the score box has its own Ctrl+Z).
click "$(qx 100)" "$(row_y 3)"
xdotool key ctrl+z
expect_clips "$drawn" "after Ctrl+Z of the conversion"
sleep 1
shot undo-6-conversion-undone
close_app

echo "standalone undo test passed: a drawn clip went with Ctrl+Z and came back with Ctrl+Shift+Z; Ctrl+Z after Convert to MIDI brought the hand-drawn clip back"
