#!/usr/bin/env bash
# Runs every fuzz target built in the sanitizer build (build-asan, see
# tools/asan-tests.sh) for the given number of seconds each, starting from the
# seed corpora in fuzz/corpus/<target>. New inputs go to a working corpus in
# the build folder, never into the repository. Fails when any target finds a
# crash, a sanitizer report, a leak, a timeout or an out-of-memory; the input
# is then in build-asan/fuzz/artifacts/<target>/.
#
# Usage: fuzz/run.sh [seconds per target, default 60] [target ...]
#   FUZZ_BUILD  the build folder (default build-asan)
#   FUZZ_JOBS   how many targets run at once (default 1)
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${FUZZ_BUILD:-build-asan}
jobs=${FUZZ_JOBS:-1}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for t in midi_reader_fuzzer state_fuzzer score_fuzzer; do
        [ -x "$build/fuzz/$t" ] && targets+=("$t")
    done
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz/run.sh: no fuzz targets in $build/fuzz (configure with -DMORVANE_FUZZ=ON)" >&2
    exit 1
fi

# Seed folder, dictionary and input size limit of each target.
seeds() { case $1 in midi_reader_fuzzer) echo midi ;; state_fuzzer) echo state ;; score_fuzzer) echo score ;; esac; }
options() {
    case $1 in
        midi_reader_fuzzer) echo "-dict=fuzz/midi.dict -max_len=65536" ;;
        state_fuzzer) echo "-dict=fuzz/state.dict -max_len=262144" ;;
        score_fuzzer) echo "-dict=fuzz/score.dict -max_len=4096" ;;
    esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}

run_one() {
    local t=$1
    local work=$build/fuzz/corpus/$t artifacts=$build/fuzz/artifacts/$t log=$build/fuzz/$t.log
    mkdir -p "$work" "$artifacts"
    # shellcheck disable=SC2046
    "$build/fuzz/$t" $(options "$t") -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$(seeds "$t")" >"$log" 2>&1
    local status=$?
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        echo "$t: ${runs:-?} executions in ${seconds} s, no findings"
    else
        echo "$t: FAILED (exit $status) after ${runs:-?} executions; log $log, input in $artifacts/" >&2
        grep -E "ERROR|runtime error|broken:|SUMMARY|Test unit written" "$log" | head -n 20 >&2
    fi
    return "$status"
}

failed=0
running=0
pids=()
for t in "${targets[@]}"; do
    run_one "$t" &
    pids+=($!)
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done

[ "$failed" -eq 0 ] || { echo "fuzz/run.sh: a target failed" >&2; exit 1; }
echo "fuzz/run.sh: ${#targets[@]} targets, no findings"
