#!/usr/bin/env bash
# Runs the benchmarks and prints one table: processBlock per block, MIDI file
# import, score conversion, and painting the arrangement and the piano roll,
# with the goals beside them; where Debian's midicsv and abc2midi are
# installed, they run on the same MIDI file and on an ABC tune with the same
# notes, and the table shows Morvane's time as a ratio of theirs. All times
# are CPU times (a whole process's user + system time for the command-line
# tools), so that other work on the machine does not inflate them.
# Usage: tools/bench-table.sh [build folder, default build]
#   (builds morvane_bench, morvane_score_bench, morvane and morvane_demo_state
#   there first; the standalone CPU figure needs the standalone built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

nice cmake --build "$build" --target morvane_bench morvane morvane_score_bench morvane_demo_state >/dev/null
bench=$build/bench/morvane_bench
filter='sequencer/(100|100000)$|orchestrator/(100|100000)$|importOrdered|importLegato|paintArrangement|paintPianoRoll/notes:10000/zoom:1/|paintPianoRollWithChildren/10000'
"$bench" --benchmark_filter="$filter" --benchmark_format=json --benchmark_out="$work/bench.json" \
    --benchmark_out_format=json >/dev/null 2>"$work/bench.err" || { cat "$work/bench.err" >&2; exit 1; }

score_inputs=""
if [ -x "$build/bench/morvane_score_bench" ]; then
    "$build/bench/morvane_score_bench" --write-inputs="$work" >/dev/null 2>&1 && score_inputs=$work
fi

score_json=""
if [ -n "$score_inputs" ] && "$build/bench/morvane_score_bench" --benchmark_filter=parseAndWriteToFile \
        --benchmark_out="$work/score.json" --benchmark_out_format=json >/dev/null 2>&1; then
    score_json=$work/score.json
fi

# The standalone's CPU while playing, when it is built and a virtual display
# can be had (needs Xvfb, xdotool, jackd; about 25 s).
standalone=$(ls "$build"/Morvane_artefacts/*/Standalone/Morvane 2>/dev/null | head -n 1 || true)
if [ -z "${MORVANE_PLAYHEAD_CPU:-}" ] && [ -n "$standalone" ] && [ -x "$build/morvane_demo_state" ]; then
    tools/playhead-cpu.sh "$standalone" "$build/morvane_demo_state" "$work/playhead.txt" >/dev/null 2>&1 \
        && export MORVANE_PLAYHEAD_CPU=$work/playhead.txt
fi

python3 - "$work/bench.json" "$build" "$score_inputs" "$score_json" <<'PY'
import json, os, resource, shutil, statistics, subprocess, sys

results = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type", "iteration") == "iteration"}
build, score_inputs, score_json = sys.argv[2], sys.argv[3], sys.argv[4]

def ms(name):
    b = results.get(name)
    if b is None:
        return None
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["cpu_time"] * scale

def median_ms(cmd, runs=7):
    """Median CPU time (user + system) of a whole process, start-up included."""
    times = []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        times.append((after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1e3)
    return statistics.median(times)

def fmt(v, unit="ms"):
    if v is None:
        return "-"
    if unit == "us":
        return "%.2f us" % (v * 1e3)
    return "%.2f ms" % v if v < 100 else "%.0f ms" % v

rows = []

for mode in ("sequencer", "orchestrator"):
    small, large = ms(mode + "/100"), ms(mode + "/100000")
    if small is not None and large is not None:
        rows.append(("processBlock, %s, 512 samples" % mode, "100 notes: %s" % fmt(small, "us"),
                     "100,000 notes: %s" % fmt(large, "us"), "100k / 100 = %.2f" % (large / small), "<= 2"))

imp100k, imp1m = ms("importOrdered/100000"), ms("importOrdered/1000000")
if imp100k is not None and imp1m is not None:
    rows.append(("import MIDI file", "100k events: %s" % fmt(imp100k), "1M events: %s" % fmt(imp1m),
                 "1M / 100k = %.1f" % (imp1m / imp100k), "about 10 (linear)"))
    label = results["importOrdered/1000000"].get("label", "")
    cli = os.path.join(build, "morvane")
    for events, ours in (("100000", imp100k), ("1000000", imp1m)):
        path = label.replace("-1000000.mid", "-%s.mid" % events)
        if shutil.which("midicsv") and os.path.isfile(path):
            theirs = median_ms(["midicsv", path], runs=5)
            rows.append(("  midicsv on the same file", "%s events: %s" % (events, fmt(theirs)), "",
                         "Morvane / midicsv = %.2f" % (ours / theirs), "(reference)"))
            inspect = median_ms([cli, "inspect", path], runs=5)
            rows.append(("  morvane inspect (process)", "%s events: %s" % (events, fmt(inspect)), "midicsv: %s" % fmt(theirs),
                         "Morvane / midicsv = %.2f" % (inspect / theirs), "faster than midicsv"))

leg100k, leg1m = ms("importLegato/100000"), ms("importLegato/1000000")
if leg100k is not None and leg1m is not None:
    rows.append(("import MIDI file, legato", "100k events: %s" % fmt(leg100k), "1M events: %s" % fmt(leg1m),
                 "1M / 100k = %.1f" % (leg1m / leg100k), "<= 11"))

score = json.load(open(score_json))["benchmarks"] if score_json else []
score_ms = {b["name"]: b["cpu_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]] for b in score}

if score_inputs:
    txt, abc = os.path.join(score_inputs, "bench-score.txt"), os.path.join(score_inputs, "bench-score.abc")
    cli = os.path.join(build, "morvane")
    ours = median_ms([cli, "convert", txt, "-o", os.path.join(score_inputs, "ours.mid")])
    row = ["convert score 16 x 512 bars (process)", "morvane convert: %s" % fmt(ours), "", "", "faster than abc2midi"]
    if shutil.which("abc2midi"):
        theirs = median_ms(["abc2midi", abc, "-o", os.path.join(score_inputs, "abc.mid")])
        row[2] = "abc2midi: %s" % fmt(theirs)
        row[3] = "Morvane / abc2midi = %.2f" % (ours / theirs)
    rows.append(tuple(row))
    if "parseAndWriteToFile" in score_ms:
        inproc = score_ms["parseAndWriteToFile"]
        rows.append(("  the same in process, no start-up", "parse + write: %s" % fmt(inproc), "",
                     "Morvane / abc2midi = %.2f" % (inproc / theirs) if shutil.which("abc2midi") else "", ""))

paint, empty = ms("paintArrangement/2000"), ms("paintArrangement/0")
if paint is not None:
    rows.append(("paint arrangement, 2,000 clips", "%s" % fmt(paint), results["paintArrangement/2000"].get("label", "") + " pixels",
                 "" if empty is None else "no clips: %s" % fmt(empty), "< 16 ms"))

for lane, name in (("0/steps:0", "velocity"), ("1/steps:0", "CC1"), ("2/steps:1", "CC11 steps")):
    roll = ms("paintPianoRoll/notes:10000/zoom:1/lane:" + lane)
    if roll is not None:
        rows.append(("paint piano roll, 10,000 notes", "%s lane: %s" % (name, fmt(roll)), "whole clip in view", "", "< 16 ms"))
rollAll = ms("paintPianoRollWithChildren/10000")
if rollAll is not None:
    rows.append(("paint piano roll, 10,000 notes", "with controls: %s" % fmt(rollAll), "CC1 lane", "", "< 16 ms"))

# The standalone playing a dense arrangement under Xvfb, measured by
# tools/playhead-cpu.sh above (or given in MORVANE_PLAYHEAD_CPU).
cpu_file = os.environ.get("MORVANE_PLAYHEAD_CPU", "")
if cpu_file and os.path.isfile(cpu_file):
    playing, idle = open(cpu_file).read().split()[:2]
    rows.append(("standalone, 16 x 32 clips x 16 notes", "playing: %s %% of a core" % playing, "idle: %s %%" % idle, "", "< 5 %, idle < 2 %"))

header = ("benchmark", "measured", "", "ratio", "goal")
widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(5)]
line = lambda r: "| " + " | ".join(str(c).ljust(widths[i]) for i, c in enumerate(r)) + " |"
print(line(header))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print(line(r))
PY
