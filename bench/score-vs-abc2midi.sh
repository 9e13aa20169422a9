#!/usr/bin/env bash
# Times `morvane convert` on the generated 16-part x 512-bar score against
# Debian's abc2midi on an ABC tune with the same notes (both whole processes,
# reading text and writing a MIDI file), checks with python3-mido that both
# files hold the same notes, and prints the medians and their ratio.
# Usage: bench/score-vs-abc2midi.sh [runs]   (after building morvane and
#        morvane_score_bench in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build/bench/morvane_score_bench --write-inputs="$work"

median_ms() { # command...
    local times=()
    for _ in $(seq "$runs"); do
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        times+=($(( (t1 - t0) / 1000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }'
}

ours=$(median_ms build/morvane convert "$work/bench-score.txt" -o "$work/ours.mid")
abc=$(median_ms abc2midi "$work/bench-score.abc" -o "$work/abc.mid")

/usr/bin/python3 - "$work/ours.mid" "$work/abc.mid" <<'PY'
import sys, mido
from fractions import Fraction

def notes(path):
    """Per track with notes: sorted (start, length, pitch) in sixteenths,
    rounded, since abc2midi starts each note a tick late."""
    f = mido.MidiFile(path)
    tracks = []
    for track in f.tracks:
        t, sounding, out = 0, {}, []
        for m in track:
            t += m.time
            if m.type == 'note_on' and m.velocity > 0:
                sounding.setdefault((m.channel, m.note), []).append(t)
            elif m.type in ('note_off', 'note_on') and sounding.get((m.channel, m.note)):
                s = sounding[(m.channel, m.note)].pop(0)
                q = lambda ticks: round(Fraction(ticks * 4, f.ticks_per_beat))
                out.append((q(s), q(t - s), m.note))
        if out:
            tracks.append(sorted(out))
    return tracks

ours, abc = notes(sys.argv[1]), notes(sys.argv[2])
print('notes: morvane %d in %d tracks, abc2midi %d in %d tracks'
      % (sum(map(len, ours)), len(ours), sum(map(len, abc)), len(abc)))
if ours != abc:
    sys.exit('the two files hold different notes')
print('same notes in both files')
PY

echo "morvane convert: ${ours} ms (median of $runs)"
echo "abc2midi:        ${abc} ms (median of $runs)"
awk -v a="$ours" -v b="$abc" 'BEGIN { printf "ratio morvane / abc2midi: %.2f\n", a / b }'
