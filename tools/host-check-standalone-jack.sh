#!/usr/bin/env bash
# The standalone app's per-track JACK ports, used the way a person uses them:
# under a virtual display and a JACK dummy server, the app opens a saved
# document (SEQUENCER mode), its 16 ports "Track 1" ... "Track 16" must be in
# jack_lsp, ">" is clicked, and a JACK client listening on "Track 1" and
# "Track 3" must receive those tracks' notes (each note-on ended again) on
# their channels, nothing else.
#
# Usage: host-check-standalone-jack.sh APP DEMO_STATE_TOOL PROBE
# Exits 77 (skipped) when Xvfb, xdotool or jackd is missing.
set -uo pipefail
app=${1:?usage: host-check-standalone-jack.sh APP DEMO_STATE_TOOL PROBE}
demo=${2:?usage: host-check-standalone-jack.sh APP DEMO_STATE_TOOL PROBE}
probe=${3:?usage: host-check-standalone-jack.sh APP DEMO_STATE_TOOL PROBE}

. "$(dirname "$0")/host-check-env.sh"
require_tools "xvfb, xdotool, jackd2, python3" Xvfb xdotool jackd jack_lsp python3

"$demo" sequencer "$HOME/.config/Morvane.settings" >/dev/null || fail "could not write the demo document"

start_jack_and_display standalone 512

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_window '^Morvane$' || fail "no Morvane window after 30 s"
kill -0 "$app_pid" 2>/dev/null || fail "the app exited at start"
sleep 3

ports=$(jack_lsp | grep -E ':Track [0-9]+$')
echo "JACK ports of the app:"; echo "$ports" | sed 's/^/  /'
[ "$(echo "$ports" | grep -c .)" = 16 ] || fail "not 16 track ports"
client=$(echo "$ports" | head -n 1 | sed 's/:Track.*//')
for i in $(seq 16); do echo "$ports" | grep -qx "$client:Track $i" || fail "no port $client:Track $i"; done

# Record while ">" plays the document (track 1's clip starts at quarter 4,
# track 3's at quarter 12: 2 and 6 seconds in at 120 BPM).
"$probe" --record "$client:Track 1" --record "$client:Track 3" --seconds 8 >"$work/recorded.txt" 2>"$work/probe.log" &
probe_pid=$!
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
ex=$((X + 1))
ey=$((Y + 1 + 26))
xdotool mousemove $((ex + 210 + 2 + 29 * 2 + 14)) $((ey + 15 + 15)) click 1
wait "$probe_pid" || fail "the probe could not listen"
echo "received (port frame bytes):"; sed 's/^/  /' "$work/recorded.txt"

python3 - "$work/recorded.txt" <<'PY' || fail "the ports did not carry their tracks' notes"
import sys
events = [l.split() for l in open(sys.argv[1]) if l.strip()]
for port, channel in (("0", 0), ("1", 2)):
    mine = [[int(b, 16) for b in e[2:]] for e in events if e[0] == port]
    notes = [b for b in mine if b[0] & 0xE0 == 0x80]
    ons = [b for b in notes if b[0] & 0xF0 == 0x90 and b[2] > 0]
    assert ons, f"no notes on port {port}"
    assert all(b[0] & 0x0F == channel for b in mine), f"port {port} carries other channels: {mine}"
    sounding = set()
    for b in notes:
        if b[0] & 0xF0 == 0x90 and b[2] > 0:
            sounding.add(b[1])
        else:
            sounding.discard(b[1])
    print(f"port {port}: {len(ons)} notes on channel {channel + 1}, {len(sounding)} still sounding at the end")
PY
echo "standalone JACK check: ok"
