#!/usr/bin/env bash
# Builds the tests and the fuzz targets with clang's AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan, everything (JUCE included, compiled
# once) also instrumented for libFuzzer, and runs the core and engine tests
# there. Any sanitizer report fails. The fuzz targets are then run by
# fuzz/run.sh.
# Usage: asan-tests.sh [gtest filter]   (CC / CXX default to clang-14)
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-*}
out=build-asan

CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S . -B "$out" -G Ninja -DMORVANE_ASAN=ON -DMORVANE_FUZZ=ON \
    -DMORVANE_BUILD_PLUGINS=OFF -DMORVANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice cmake --build "$out" --target morvane_tests fuzzers

# The undefined-behaviour checks stop the run at their first report, like
# AddressSanitizer does.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}
symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
[ -z "$symbolizer" ] || export ASAN_SYMBOLIZER_PATH=$symbolizer

log=$out/asan-tests.log
status=0
./$out/tests/morvane_tests --gtest_filter="$filter" >"$log" 2>&1 || status=$?
tail -n 40 "$log"

if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$log"; then
    echo "asan-tests: sanitizer report (full log: $log)" >&2
    grep -nE -A15 "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$log" | head -n 60 >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "asan-tests: the tests failed (exit $status, full log: $log)" >&2
    exit "$status"
fi
echo "asan-tests: no AddressSanitizer or UndefinedBehaviorSanitizer reports"
