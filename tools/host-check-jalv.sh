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
