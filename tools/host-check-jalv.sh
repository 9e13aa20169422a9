#!/usr/bin/env bash
# The LV2 plug-in in Debian's jalv host, under a JACK dummy server of our own:
# 1. sord_validate finds no error in our Turtle files, lilv lists the plug-in
#    under its URI;
# 2. jalv (console) instantiates it; controllers sent into its MIDI input come
#    out unchanged (SEQUENCER mode), notes do not;
# 3. jalv.gtk3 under Xvfb (the editor applies the document) with an
#    ORCHESTRATOR document as state: a held C-E-G with a modulation-wheel move
#    becomes notes and controllers on the tracks' channels, released with
#    all-notes-off; the same notes come out of the plug-in's own JACK ports;
# 4. jalv's own File > Save (driven by xdotool) writes the state to a folder;
#    a fresh jalv.gtk3 loads that folder, plays the chord to the same bytes
#    and saves again: the two state.ttl files are byte-identical, and the
#    document in them is the one first loaded.
#
# Usage: host-check-jalv.sh LV2_BUNDLE PROBE DEMO_STATE_TOOL
# Exits 77 (skipped) when jalv, lilv-utils, sordi, jackd, Xvfb or xdotool is
# missing.
set -uo pipefail
bundle=$(cd "${1:?usage: host-check-jalv.sh LV2_BUNDLE PROBE DEMO_STATE_TOOL}" && pwd) || { echo "FAILED: no bundle $1"; exit 1; }
probe=${2:?usage: host-check-jalv.sh LV2_BUNDLE PROBE DEMO_STATE_TOOL}
demo=${3:?usage: host-check-jalv.sh LV2_BUNDLE PROBE DEMO_STATE_TOOL}
uri=http://morvane.audio/plugins/morvane

. "$(dirname "$0")/host-check-env.sh"
require_tools "jalv, lilv-utils, sordi, lv2-dev, jackd2, xvfb, xdotool" jalv jalv.gtk3 lv2info sord_validate jackd jack_lsp Xvfb xdotool python3

# --- 1. metadata
# Our Turtle files against the LV2 specifications and schemas (package lv2-dev).
specs=$(dpkg -L lv2-dev 2>/dev/null | grep '\.ttl$')
[ -n "$specs" ] || { echo "SKIPPED: the LV2 specifications (lv2-dev) are not installed"; exit 77; }
sord_validate $specs "$bundle"/*.ttl >"$work/sord.log" 2>&1
# Errors that JUCE 7.0.5's Turtle generator makes for every plug-in and that
# our settings cannot change: doap:maintainer and doap:release on an
# lv2:Plugin (not declared a doap:Project), ui:noUserResize given as
# extension data and opts:interface as a feature of the UI, and the
# undeclared ":Program" property of its program presets.
python3 - "$work/sord.log" "$uri" <<'PY' || fail "sord_validate reports errors in our Turtle files"
import re, sys
text = open(sys.argv[1]).read()
uri = sys.argv[2]
blocks = re.split(r"\n(?=error: |warning: )", text)
juce = ("doap#maintainer", "doap#release", "ui#noUserResize", "options#interface", uri + ":Program")
ours = [b for b in blocks if b.startswith("error:") and (uri in b or "Morvane.lv2" in b)]
known = [b for b in ours if any(k in b for k in juce)]
other = [b for b in ours if b not in known]
print(f"sord_validate: {len(ours)} errors in our files, {len(known)} of them JUCE's generator's own")
for b in other:
    print(b)
sys.exit(1 if other else 0)
PY

export LV2_PATH=$(dirname "$bundle")
lv2info "$uri" >"$work/lv2info.log" 2>&1 || fail "lilv does not find $uri"
grep -E "^\s*(Name|Class|Binary|Bundle):" "$work/lv2info.log"

# --- JACK and a display of our own
start_jack_and_display jalv 256

wait_port() { # port-regex seconds
    for _ in $(seq $(($2 * 10))); do jack_lsp 2>/dev/null | grep -q "$1" && return 0; sleep 0.1; done
    return 1
}


# --- 2. console jalv, no state: controller pass-through
mkfifo "$work/stdin1"
jalv -n host1 "$uri" <"$work/stdin1" >"$work/jalv1.log" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)
exec 6>"$work/stdin1"
wait_port "^host1:" 20 || fail "jalv did not instantiate the plug-in"
echo "jalv ports:"; jack_lsp -t host1: | paste - - | sed 's/^/  /'
jin=$(jack_lsp -t host1: | paste - - | awk '$NF=="midi" && ($1 ~ /in/) {print $1; exit}')
jout=$(jack_lsp -t host1: | paste - - | awk '$NF=="midi" && ($1 ~ /out/) {print $1; exit}')
[ -n "$jin" ] && [ -n "$jout" ] || fail "no MIDI input and output port on jalv"

cat >"$work/passthrough.txt" <<'EOF'
# modulation wheel and expression on channel 5, a note that must not pass
1000 b4 01 40
1000 94 3c 64
3000 b4 0b 20
3500 84 3c 00
5000 e4 00 40
EOF
"$probe" --send-to "$jin" --send "$work/passthrough.txt" --record "$jout" --seconds 1 >"$work/pass-out.txt" || fail "probe"
echo "sent:"; grep -v '^#' "$work/passthrough.txt" | sed 's/^/  /'
echo "jalv output (port frame bytes):"; sed 's/^/  /' "$work/pass-out.txt"
got=$(awk '{print $3, $4, $5}' "$work/pass-out.txt" | tr '\n' ';')
[ "$got" = "b4 01 40;b4 0b 20;e4 00 40;" ] || fail "pass-through gave '$got'"
# The spacing of the events is kept to the sample.
spacing=$(awk 'NR==1 {f=$2} {print $2 - f}' "$work/pass-out.txt" | tr '\n' ' ')
[ "$spacing" = "0 2000 4000 " ] || fail "pass-through spacing '$spacing'"
exec 6>&-
kill "$jalv_pid" 2>/dev/null; wait "$jalv_pid" 2>/dev/null
echo "pass-through: ok"

# --- 3. jalv.gtk3 with the editor and an ORCHESTRATOR document as state
write_state() { # dir settings-file
    mkdir -p "$1"
    local blob
    blob=$(python3 -c '
import sys, xml.etree.ElementTree as E
r = E.parse(sys.argv[1]).getroot()
print([v.get("val") for v in r.iter("VALUE") if v.get("name") == "filterState"][0])' "$2") || return 1
    cat >"$1/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<> a pset:Preset ;
    lv2:appliesTo <$uri> ;
    state:state [ <$uri:StateString> "$blob" ] .
TTL
}
"$demo" orchestrator "$work/demo.settings" >/dev/null || fail "could not write the demo document"
write_state "$work/orchestrator" "$work/demo.settings" || fail "could not write the jalv state"

cat >"$work/chord.txt" <<'EOF2'
# C-E-G held for 7 seconds (14 quarters at 120 BPM: the clips of tracks 1
# to 3 begin in that time, whether the loop starts at 0 or at the first
# clip), the wheel moved while held
0 90 3c 64
0 90 40 64
0 90 43 64
24000 b0 01 50
336000 80 3c 00
336000 80 40 00
336000 80 43 00
EOF2
cat >"$work/chord-check.py" <<'PY'
import sys
events = [l.split() for l in open(sys.argv[1]) if l.strip()]
out = [(int(f), [int(b, 16) for b in bs]) for p, f, *bs in events if p == "0"]
ons = [(f, b) for f, b in out if b[0] & 0xF0 == 0x90 and b[2] > 0]
assert ons, "no notes"
channels = {b[0] & 0x0F for f, b in ons}
assert channels <= {0, 1, 2, 3}, f"notes on channels {channels}, not the 4 tracks'"
# In the held span only the clips of tracks 1 and 3 hold notes (track 2's is empty).
assert channels == {0, 2}, f"notes on channels {channels}"
assert {b[1] % 12 for f, b in ons} <= {0, 4, 7}, "a note outside the held C-E-G"
# The wheel, fanned out over the 4 tracks at one frame.
# (the first second: later the clip's own CC1 curve passes the same value)
wheel = [(f, b) for f, b in out if b[0] & 0xF0 == 0xB0 and b[1] == 1 and b[2] == 0x50 and f < 48000]
assert sorted(b[0] & 0x0F for f, b in wheel) == [0, 1, 2, 3], f"wheel {wheel}"
assert len({f for f, b in wheel}) == 1
# Released: every note that started has ended (note-off or all-notes-off) on
# its channel, and nothing starts after the release.
sounding = set()
for f, b in out:
    kind, ch = b[0] & 0xF0, b[0] & 0x0F
    if kind == 0x90 and b[2] > 0:
        sounding.add((ch, b[1]))
    elif kind == 0x80 or kind == 0x90:
        sounding.discard((ch, b[1]))
    elif kind == 0xB0 and b[1] == 123:
        sounding = {s for s in sounding if s[0] != ch}
assert not sounding, f"still sounding after the release: {sounding}"
stop = [f for f, b in out if b[0] & 0xF0 == 0xB0 and b[1] == 123]
assert stop and min(stop) >= 336000, f"all-notes-off at {stop}"
assert all(f <= min(stop) for f, b in ons)
# The plug-in's own ports of tracks 1 and 3 carry the same notes as its
# output on channels 1 and 3, at a constant lag.
for port, ch in (("1", 0), ("2", 2)):
    mine = [(f, b) for f, b in out if b[0] & 0x0F == ch and b[0] & 0xE0 == 0x80]
    theirs = [(int(f), [int(x, 16) for x in bs]) for p, f, *bs in events if p == port]
    theirs = [(f, b) for f, b in theirs if b[0] & 0xE0 == 0x80]
    assert [b for f, b in mine] == [b for f, b in theirs], f"track {ch + 1}: {mine} vs {theirs}"
    # The plug-in stamps each event with the cycle start JACK reports in
    # jalv's thread; read at a cycle boundary, JACK2's shared timer can still
    # give the previous cycle, so one event's lag can differ by one period
    # (256 frames). Content and order must be the same.
    lags = {g - f for (f, _), (g, _) in zip(mine, theirs)}
    assert mine and max(lags) - min(lags) <= 256, f"track {ch + 1} lags {lags}"
    print(f"track {ch + 1}: {len(mine)} note events, lags {sorted(lags)} frames")
print(f"orchestrated: {len(ons)} notes on channels {sorted(c + 1 for c in channels)}, wheel on 4 tracks, all released")
PY

start_gtk_host() { # name state-dir
    # From the work folder: jalv's save dialog opens there.
    (cd "$work" && exec jalv.gtk3 --jack-name "$1" -x -l "$2" "$uri") >"$work/$1.log" 2>&1 &
    jalv_pid=$!
    pids+=($jalv_pid)
    wait_port "^$1:" 20 || fail "jalv.gtk3 did not instantiate the plug-in"
    wait_window "^Morvane" || fail "jalv.gtk3 showed no window"
    host_win=$win
    sleep 2 # the document reaches the audio side
}

orchestrated_chord() { # name
    local jin jout track1 track3
    jin=$(jack_lsp -t "$1:" | paste - - | awk '$NF=="midi" && ($1 ~ /in/) {print $1; exit}')
    jout=$(jack_lsp -t "$1:" | paste - - | awk '$NF=="midi" && ($1 ~ /out/) {print $1; exit}')
    echo "plug-in's own JACK ports:"; jack_lsp | grep ":Track " | sed 's/^/  /' | head -n 16
    track1=$(jack_lsp | grep ":Track 1$" | head -n 1)
    track3=$(jack_lsp | grep ":Track 3$" | head -n 1)
    [ "$(jack_lsp | grep -c ':Track [0-9]*$')" = 16 ] || fail "the plug-in has not 16 JACK ports"
    "$probe" --send-to "$jin" --send "$work/chord.txt" --record "$jout" --record "$track1" --record "$track3" --seconds 7.6 >"$work/$1-chord.txt" || fail "probe"
    echo "$1 output while the chord is held (port frame bytes; port 0 the plug-in's output, 1 and 2 its JACK ports Track 1 and 3):"
    sed 's/^/  /' "$work/$1-chord.txt"
    python3 "$work/chord-check.py" "$work/$1-chord.txt" || fail "the orchestrated chord is not as expected"
}

# jalv's own File > Save (its lilv state code): the menu by mouse and
# keyboard, then the folder's name in the file chooser and its Save button.
save_through_menu() { # folder-name
    xdotool mousemove --window "$host_win" 18 12 click 1
    sleep 0.5
    xdotool key Down Return
    wait_window "^Save State$" || fail "jalv's File > Save opened no file chooser"
    local dialog=$win WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$dialog" | grep -E '^(WIDTH|HEIGHT)=')"
    xdotool mousemove --window "$dialog" 300 26 click 1
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
    sleep 0.3
    xdotool mousemove --window "$dialog" $((WIDTH - 50)) $((HEIGHT - 24)) click 1
    for _ in $(seq 50); do [ -s "$work/$1/state.ttl" ] && return 0; sleep 0.1; done
    fail "jalv saved no state into $1"
}

stop_host() {
    kill "$jalv_pid" 2>/dev/null
    wait "$jalv_pid" 2>/dev/null
}

# The plug-in's state property in a state folder, and the document it holds
# as the demo tool lists it.
state_string() { # dir
    sordi "$1/state.ttl" 2>/dev/null | grep -F "<$uri:StateString>" | python3 -c '
import sys, re
lines = sys.stdin.read().splitlines()
assert len(lines) == 1, f"{len(lines)} StateString properties"
m = re.search(r"> \"(.*)\"(\^\^<[^>]*>)? \.$", lines[0])
print(m.group(1))'
}
document_of() { # blob output-settings-file
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' "$1" >"$2"
    "$demo" --print "$2"
}

# A: our hand-written state in, the chord, jalv's save out.
start_gtk_host hostA "$work/orchestrator"
orchestrated_chord hostA
save_through_menu saved1
stop_host
# B: a fresh jalv loads what jalv saved, plays the same, saves again.
start_gtk_host hostB "$work/saved1"
orchestrated_chord hostB
save_through_menu saved2
stop_host

echo "state saved by jalv (saved1/state.ttl):"; sed 's/^/  /' "$work/saved1/state.ttl" | cut -c1-160
s1=$(state_string "$work/saved1") || fail "no plug-in state in saved1"
s2=$(state_string "$work/saved2") || fail "no plug-in state in saved2"
[ -n "$s1" ] || fail "empty plug-in state in saved1"
echo "StateString: saved1 ${#s1} bytes, saved2 ${#s2} bytes, sha256 $(printf %s "$s1" | sha256sum | cut -c1-16) and $(printf %s "$s2" | sha256sum | cut -c1-16)"
[ "$s1" = "$s2" ] || fail "the state jalv saved after loading its own save differs from that save"
cmp "$work/saved1/state.ttl" "$work/saved2/state.ttl" || fail "saved1/state.ttl and saved2/state.ttl differ"
document_of "$(python3 -c '
import sys, xml.etree.ElementTree as E
r = E.parse(sys.argv[1]).getroot()
print([v.get("val") for v in r.iter("VALUE") if v.get("name") == "filterState"][0])' "$work/demo.settings")" "$work/original.settings" >"$work/original-doc.txt" || fail "could not list the original document"
document_of "$s1" "$work/saved1.settings" >"$work/saved1-doc.txt" || fail "the state jalv saved holds no document"
diff "$work/original-doc.txt" "$work/saved1-doc.txt" || fail "the document jalv saved is not the one loaded"
echo "the document in jalv's save is the one loaded ($(wc -l <"$work/original-doc.txt") lines as listed by the demo tool); saved1 and saved2 state.ttl byte-identical"
# The same state plays the same notes. (Frames may shift by a JACK period
# under load, so the release may cut one more or one less note.)
python3 - "$work/hostA-chord.txt" "$work/hostB-chord.txt" <<'PY' || fail "the reloaded state plays differently"
import sys
def notes(path):
    return [l.split()[2:] for l in open(path) if l.startswith("0 ") and l.split()[2][0] in "89"]
a, b = notes(sys.argv[1]), notes(sys.argv[2])
n = min(len(a), len(b))
assert n >= 10 and abs(len(a) - len(b)) <= 2, f"{len(a)} and {len(b)} note events"
assert a[:n] == b[:n], f"A {a[:n]} B {b[:n]}"
print(f"reloaded state: the same note events ({n} of {len(a)} and {len(b)} in order, byte for byte)")
PY

echo "jalv host check: ok"
