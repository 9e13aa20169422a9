#!/usr/bin/env bash
# Checks what the morvane CLI must do the same on every platform and what a
# platform can get wrong: "inspect -" reads standard input as bytes (MIDI
# files holding 0x1A and CR LF), and file names outside ASCII work in
# convert, inspect and the messages.
# Usage: cli-platform-check.sh SCRATCH_DIR CLI [CLI_ARGS...]
#   e.g. cli-platform-check.sh /tmp/x build/morvane
#        cli-platform-check.sh /tmp/x /usr/lib/wine/wine64 build-windows/morvane.exe
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
scratch=$1
shift
cli=("$@")
[ -e "${cli[0]}" ] && cli[0]=$(realpath "${cli[0]}")
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
export LC_ALL=C.UTF-8
failures=0
ok() { echo "ok: $1"; }
bad() { echo "FAIL: $1"; failures=$((failures + 1)); }
run() { "${cli[@]}" "$@" | tr -d '\r'; } # Windows writes text with CR LF

# Velocity 26 puts byte 0x1A (where a text-mode stream ends) into the file,
# expression 13 and 10 the bytes CR and LF.
cat > bytes.txt <<'SCORE'
tempo: 120
time_signature: 4/4
total_bars: 1

instrument: 1st Violins
cell: 1/4
start_bar: 0
end_bar: 1
voice: 1
| C4 D4 E4 F4 |
velocity1
| 26 | 13 | 10 | 26 |
expression
| 13 | 10 | 13 | 10 |
SCORE
cp "$repo/fuzz/corpus/midi/restruck-and-far.mid" restruck.mid

run convert bytes.txt -o bytes.mid > /dev/null
for f in bytes.mid restruck.mid; do
    if ! grep -q $'\x1a' "$f"; then
        bad "$f holds no byte 0x1A"
    elif by_name=$(run inspect "$f") && by_stdin=$(run inspect - < "$f") && [ -n "$by_name" ] &&
        [ "$by_name" = "$by_stdin" ]; then
        ok "inspect - reads $f as inspect $f does"
    else
        bad "inspect - on $f: got '${by_stdin:-}', want '${by_name:-}'"
    fi
done

name="Sérénade für Streicher – 弦楽 №1"
cp "$repo/examples/example-score.txt" plain.txt
cp "$repo/examples/example-score.txt" "$name.txt"
run convert plain.txt > /dev/null
if run convert "$name.txt" > /dev/null && [ -f "$name.mid" ] && cmp -s plain.mid "$name.mid"; then
    ok "convert reads and writes a non-ASCII file name"
else
    bad "convert '$name.txt' did not give '$name.mid' equal to plain.mid"
fi
if [ -f "$name.mid" ] && [ "$(run inspect "$name.mid")" = "$(run inspect plain.mid)" ]; then
    ok "inspect reads a non-ASCII file name"
else
    bad "inspect '$name.mid'"
fi
message=$("${cli[@]}" inspect "Ünbekannt $name.mid" 2>&1 > /dev/null | tr -d '\r')
if [ "$message" = "morvane: cannot read 'Ünbekannt $name.mid': no such file" ]; then
    ok "a message names a non-ASCII file as given"
else
    bad "message for a missing non-ASCII file: '$message'"
fi

[ $failures -eq 0 ] && echo "CLI platform check passed" || echo "CLI platform check: $failures failed"
exit $((failures > 0))
