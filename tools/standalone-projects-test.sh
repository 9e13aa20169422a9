#!/usr/bin/env bash
# Project files and crash recovery of the standalone app, used as a person
# would under a virtual display with a JACK dummy server:
#  1. a demo document is saved with Options > "Save Project..." (the title
#     then names the project) and the app is closed;
#  2. another document is put in the settings file, the app is started, and
#     Options > "Open Project..." brings the first document back at once:
#     saving it again writes the same bytes, and after closing, the settings
#     file holds the first document;
#  3. a track is added, the app is killed with SIGKILL a few seconds later,
#     and the next start offers the edit back; "Restore" brings it;
#  4. "Save current state...", "Reset to default state", then "Load a saved
#     state..." shows the saved document at once (closing keeps it);
#  5. a project named on the command line is opened at start.
# The file dialogs are not driven: the app takes the chosen file from
# MORVANE_FILE_CHOICE.
#
# Usage: standalone-projects-test.sh APP DEMO_STATE_TOOL [OUTPUT_FOLDER]
# Screenshots go to OUTPUT_FOLDER (default: a temporary folder). Exits 77
# (skipped) when Xvfb, xdotool, jackd, xwd, ImageMagick or python3 is missing.
set -uo pipefail
app=${1:?usage: standalone-projects-test.sh APP DEMO_STATE_TOOL [OUTPUT_FOLDER]}
demo=${2:?usage: standalone-projects-test.sh APP DEMO_STATE_TOOL [OUTPUT_FOLDER]}

. "$(dirname "$0")/standalone-test-lib.sh"
require_tools
init_work "${3:-}"
recovery=$HOME/.config/Morvane
songs=$work/songs
mkdir -p "$songs"

# menu_item N: clicks the Nth item of the Options menu (at the title bar's
# left): 1 "Open Project...", 2 "Save Project...", 3 "Save Project As...",
# 4 "Audio/MIDI Settings...", 5 "Save current state...", 6 "Load a saved
# state...", 7 "Reset to default state". The menu opens below the button;
# item rows (window coordinates) as JUCE's default look draws them.
menu_rows=(0 25 48 70 101 134 156 187)
menu_item() {
    local shown=""
    for _ in 1 2 3; do
        click $((X + 8 + 30)) $((Y + 6 + 9))
        if wait_until 5 xdotool search --onlyvisible --name '^menu$'; then shown=yes; break; fi
    done
    [ -n "$shown" ] || fail "the Options menu did not open"
    sleep 0.5
    xdotool mousemove $((X + 106)) $((Y + ${menu_rows[$1]}))
    sleep 0.3
    xdotool click 1
    wait_until 5 no_window '^menu$' || fail "the Options menu did not close"
    sleep 1
}

"$demo" sequencer "$settings" >/dev/null || fail "could not write the demo document"
"$demo" --print "$settings" >"$out/document-a.txt" || fail "could not read the demo document back"
start_display_and_jack

echo "--- 1. Save Project"
export MORVANE_FILE_CHOICE=$songs/mysong
start_app "$app" app1.log
find_window '^Morvane$'
sleep 3
menu_item 2
project=$songs/mysong.morvane
wait_until 10 test -f "$project" || fail "Save Project wrote no $project"
find_window '^Morvane - mysong$'
shot saved
head -n 1 "$project" | grep -q '^<?xml version="1.0" encoding="UTF-8"?>' || fail "$project is not XML text"
grep -q '<MorvaneVSTState' "$project" || fail "$project holds no document"
ls -A "$songs" | grep -v '^mysong.morvane$' && fail "files other than the project in $songs"
cp "$project" "$work/saved-copy.morvane"
[ -f "$recovery/session.running" ] || fail "no session marker while the app runs"
close_app
[ -e "$recovery/session.running" ] && fail "the session marker is left after a clean quit"
[ -e "$recovery/recovery.morvane" ] && fail "the recovery copy is left after a clean quit"

echo "--- 2. Open Project"
"$demo" orchestrator "$settings" >/dev/null || fail "could not write the second document"
"$demo" --print "$settings" >"$out/document-b.txt"
cmp -s "$out/document-a.txt" "$out/document-b.txt" && fail "the two demo documents are the same"
export MORVANE_FILE_CHOICE=$project
start_app "$app" app2.log
find_window '^Morvane - mysong$'
sleep 3
shot before-open
menu_item 1
sleep 1
shot opened
menu_item 2
cmp "$work/saved-copy.morvane" "$project" || fail "saving the opened project changed its bytes"
close_app
"$demo" --print "$settings" >"$out/document-opened.txt" || fail "no document after opening the project"
diff -u "$out/document-a.txt" "$out/document-opened.txt" || fail "the opened project is not the saved document"

echo "--- 3. Crash recovery"
unset MORVANE_FILE_CHOICE
start_app "$app" app3.log
find_window '^Morvane - mysong$'
sleep 3
click $((ex + 10 + 45)) $((ey + 15 + 15)) # "+" adds a track
# The copy is written within ~2 s.
wait_until 10 grep -q 'numTracks="5"' "$recovery/recovery.morvane" || fail "no recovery copy with the added track"
shot edited
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null
start_app "$app" app4.log
find_window '^Restore unsaved work'
sleep 1
shot restore-offer
xdotool key Return # "Restore" is the default button (the box has the keyboard focus)
wait_until 10 no_window '^Restore unsaved work' || fail "the restore box is still open"
sleep 1
find_window '^Morvane - mysong$'
shot restored
close_app
"$demo" --print "$settings" >"$out/document-restored.txt" || fail "no document after restoring"
grep -q '^tracks 5$' "$out/document-restored.txt" || fail "the restored document does not have the added track"
# The clips are as before; the new track brings its settings and arpeggiator.
clips() { grep -v '^tracks\|^orchestrator\|^arpeggiator' "$1"; }
diff -u <(clips "$out/document-a.txt") <(clips "$out/document-restored.txt") || fail "the restored clips differ"
grep -q '^arpeggiator 4 ' "$out/document-restored.txt" || fail "the restored document lacks the new track's arpeggiator"
[ -e "$recovery/recovery.morvane" ] && fail "the recovery copy is left after a clean quit"

echo "--- 4. Load a saved state"
export MORVANE_FILE_CHOICE=$work/state.bin
start_app "$app" app5.log
find_window '^Morvane - mysong$'
sleep 3
menu_item 5 # Save current state...
wait_until 10 test -s "$work/state.bin" || fail "Save current state wrote nothing"
menu_item 7 # Reset to default state
find_window '^Morvane$'
sleep 1
shot reset
menu_item 6 # Load a saved state...
sleep 1
shot state-loaded
close_app
"$demo" --print "$settings" >"$out/document-loaded.txt" || fail "no document after loading the state"
diff -u "$out/document-restored.txt" "$out/document-loaded.txt" || fail "the loaded state did not take effect at once"

echo "--- 5. A project named on the command line"
unset MORVANE_FILE_CHOICE
"$demo" orchestrator "$settings" >/dev/null || fail "could not write the second document"
start_app "$app" app6.log "$project"
find_window '^Morvane - mysong$'
sleep 3
close_app
"$demo" --print "$settings" >"$out/document-argument.txt" || fail "no document after opening from the command line"
diff -u "$out/document-a.txt" "$out/document-argument.txt" || fail "the project named on the command line was not opened"

echo "standalone projects test passed: saved, opened the same document (same bytes), restored the edit after SIGKILL, loaded a state at once, opened from the command line"
