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
# 4. the state jalv saves, loaded again and saved again, is identical.
#
# Usage: host-check-jalv.sh LV2_BUNDLE PROBE DEMO_STATE_TOOL
# Exits 77 (skipped) when jalv, lilv-utils, sordi, jackd, Xvfb or xdotool is
# missing.
set -uo pipefail
bundle=$(cd "${1:?usage: host-check-jalv.sh LV2_BUNDLE PROBE DEMO_STATE_TOOL}" && pwd)
probe=${2:?usage: host-check-jalv.sh LV2_BUNDLE PROBE DEMO_STATE_TOOL}
demo=${3:?usage: host-check-jalv.sh LV2_BUNDLE PROBE DEMO_STATE_TOOL}
uri=http://morvane.audio/plugins/morvane

for tool in jalv jalv.gtk3 lv2info sord_validate jackd jack_lsp Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (needs jalv, lilv-utils, sordi, lv2-dev, jackd2, xvfb, xdotool)"
        exit 77
    fi
done

work=$(mktemp -d)
export HOME=$work
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*"
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; }
    done
    exit 1
}

# --- 1. metadata
specs=$(ls /usr/lib/*/lv2/{core,atom,midi,urid,state,options,buf-size,presets,ui,units,port-props,patch,time,worker,instance-access}.lv2/*.ttl /usr/lib/lv2/{core,atom,midi,urid,state,options,buf-size,presets,ui,units,port-props,patch,time,worker,instance-access}.lv2/*.ttl 2>/dev/null)
sord_validate $specs "$bundle"/*.ttl >"$work/sord.log" 2>&1
ours=$(grep -c "$(basename "$bundle")" "$work/sord.log")
echo "sord_validate: $ours messages about $(basename "$bundle")"
grep "$(basename "$bundle")" "$work/sord.log"
grep -q "error.*$(basename "$bundle")\|$(basename "$bundle").*error" "$work/sord.log" && fail "sord_validate reports errors in our Turtle files"

export LV2_PATH=$(dirname "$bundle")
lv2info "$uri" >"$work/lv2info.log" 2>&1 || fail "lilv does not find $uri"
grep -E "^\s*(Name|Class|Binary|Bundle):" "$work/lv2info.log"

# --- JACK and a display of our own
export JACK_DEFAULT_SERVER=morvane-jalv-$$
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1400x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")

wait_port() { # port-regex seconds
    for _ in $(seq $(($2 * 10))); do jack_lsp 2>/dev/null | grep -q "$1" && return 0; sleep 0.1; done
    return 1
}

# MIDI in/out ports of a jalv client (JUCE names them by bus).
midi_in() { jack_lsp -t "$1:" 2>/dev/null | paste - - | awk '/midi/ && /input|in/ {print $1; exit}'; }

# --- 2. console jalv, no state: controller pass-through
mkfifo "$work/stdin1"
jalv -n host1 "$uri" <"$work/stdin1" >"$work/jalv1.log" 2>&1 &
pids+=($!)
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
# The plug-in's document, as the state string jalv saved.
state_string() { python3 -c '
import re, sys
m = re.search(r"StateString>\s+\"([^\"]*)\"", open(sys.argv[1]).read())
print(m.group(1) if m else "")' "$1/state.ttl"; }

"$demo" orchestrator "$work/demo.settings" >/dev/null || fail "could not write the demo document"
write_state "$work/orchestrator" "$work/demo.settings" || fail "could not write the jalv state"

jalv.gtk3 -n host2 -l "$work/orchestrator" "$uri" >"$work/jalv2.log" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)
wait_port "^host2:" 20 || fail "jalv.gtk3 did not instantiate the plug-in"
win=""
for _ in $(seq 60); do
    win=$(xdotool search --name "Morvane" 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    sleep 0.5
done
[ -n "$win" ] || fail "jalv.gtk3 showed no window"
sleep 2 # the editor restores the document
jin=$(jack_lsp -t host2: | paste - - | awk '$NF=="midi" && ($1 ~ /in/) {print $1; exit}')
jout=$(jack_lsp -t host2: | paste - - | awk '$NF=="midi" && ($1 ~ /out/) {print $1; exit}')
echo "plug-in's own JACK ports:"; jack_lsp | grep ":Track " | sed 's/^/  /' | head -n 16
track1=$(jack_lsp | grep ":Track 1$" | grep -v "^Morvane probe" | head -n 1)
track2=$(jack_lsp | grep ":Track 2$" | head -n 1)

cat >"$work/chord.txt" <<'EOF2'
# C-E-G held for two seconds (4 quarters at 120 BPM), the wheel moved while held
0 90 3c 64
0 90 40 64
0 90 43 64
24000 b0 01 50
96000 80 3c 00
96000 80 40 00
96000 80 43 00
EOF2
"$probe" --send-to "$jin" --send "$work/chord.txt" --record "$jout" --record "$track1" --record "$track2" --seconds 2.6 >"$work/chord-out.txt" || fail "probe"
echo "jalv output while the chord is held (port frame bytes; port 0 the plug-in's output, 1 and 2 its JACK ports Track 1 and 2):"
sed 's/^/  /' "$work/chord-out.txt"
python3 - "$work/chord-out.txt" <<'PY' || fail "the orchestrated chord is not as expected"
import sys
events = [l.split() for l in open(sys.argv[1]) if l.strip()]
out = [(int(f), [int(b, 16) for b in bs]) for p, f, *bs in events if p == "0"]
ons = [(f, b) for f, b in out if b[0] & 0xF0 == 0x90 and b[2] > 0]
assert ons, "no notes"
channels = {b[0] & 0x0F for f, b in ons}
assert channels <= {0, 1, 2, 3}, f"notes on channels {channels}, not the 4 tracks'"
assert len(channels) >= 2, f"notes on one channel only: {channels}"
# The wheel, fanned out over the 4 tracks at one frame.
wheel = [(f, b) for f, b in out if b[0] & 0xF0 == 0xB0 and b[1] == 1]
assert sorted(b[0] & 0x0F for f, b in wheel) == [0, 1, 2, 3], f"wheel {wheel}"
assert len({f for f, b in wheel}) == 1
# Released: every note that started has ended (note-off or all-notes-off) on
# its channel, and nothing starts after the release.
release = max(f for f, b in ons if True)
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
assert stop and min(stop) >= 96000, f"all-notes-off at {stop}"
assert all(f <= min(stop) for f, b in ons)
# The plug-in's own port of track 1 and 2 carry the same notes as its output
# on channels 1 and 2, one JACK period later.
for port, ch in (("1", 0), ("2", 1)):
    mine = [(f, b) for f, b in out if b[0] & 0x0F == ch and b[0] & 0xE0 == 0x80]
    theirs = [(int(f), [int(x, 16) for x in bs]) for p, f, *bs in events if p == port]
    theirs = [(f, b) for f, b in theirs if b[0] & 0xE0 == 0x80]
    assert [b for f, b in mine] == [b for f, b in theirs], f"track {ch + 1}: {mine} vs {theirs}"
    lags = {g - f for (f, _), (g, _) in zip(mine, theirs)}
    assert len(lags) == 1, f"track {ch + 1} lags {lags}"
print(f"orchestrated: {len(ons)} notes on channels {sorted(c + 1 for c in channels)}, wheel on 4 tracks, all released")
PY

# --- 4. state round trip: jalv saves, loads what it saved, saves again
save_state() { # window dir
    xdotool key --window "$1" ctrl+s
    sleep 1.5
    xdotool type --delay 20 "$2"
    xdotool key Return
    for _ in $(seq 40); do [ -s "$2/state.ttl" ] && return 0; sleep 0.25; done
    return 1
}
save_state "$win" "$work/saved1" || fail "jalv did not save its state"
kill "$jalv_pid"; wait "$jalv_pid" 2>/dev/null
jalv.gtk3 -n host3 -l "$work/saved1" "$uri" >"$work/jalv3.log" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)
win=""
for _ in $(seq 60); do
    win=$(xdotool search --name "Morvane" 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    sleep 0.5
done
[ -n "$win" ] || fail "jalv.gtk3 showed no window for the saved state"
sleep 2
save_state "$win" "$work/saved2" || fail "jalv did not save the reloaded state"
first=$(state_string "$work/saved1")
second=$(state_string "$work/saved2")
echo "state: ${#first} characters saved, ${#second} after loading and saving again"
[ -n "$first" ] && [ "$first" = "$second" ] || fail "the state changed between save and reload"
echo "state round trip: identical"
echo "jalv host check: ok"
