#!/usr/bin/env bash
# Builds the tests with clang's RealtimeSanitizer in build-rtsan and runs the
# engine's offline rendering tests under it. Every function marked
# MORVANE_NONBLOCKING (processBlock and the engine, orchestrator, arpeggiator
# and port calls it makes) is checked: an allocation, free, lock, sleep or
# blocking system call made while one of them runs is reported, and any
# report fails this script.
#
# Needs clang 20 or later with its sanitizer runtimes (Debian 12:
# clang-22 and libclang-rt-22-dev from bookworm-security).
# Usage: rtsan-check.sh        (RTSAN_CC / RTSAN_CXX choose the compiler)
set -euo pipefail
cd "$(dirname "$0")/.."
cc=${RTSAN_CC:-clang-22}
cxx=${RTSAN_CXX:-clang++-22}
out=build-rtsan

if ! command -v "$cxx" >/dev/null; then
    echo "rtsan-check: $cxx not found (install clang-22 and libclang-rt-22-dev)" >&2
    exit 1
fi

CC=$cc CXX=$cxx cmake -S . -B "$out" -G Ninja -DMORVANE_RTSAN=ON -DMORVANE_BUILD_PLUGINS=OFF \
    -DMORVANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(morvane_tests)
if [ -f tests/realtime/AllocationTest.cpp ]; then targets+=(morvane_realtime_tests); fi
nice cmake --build "$out" --target "${targets[@]}"

export RTSAN_OPTIONS="halt_on_error=1"
symbolizer=$(command -v "llvm-symbolizer-${cxx##*-}" || command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)
if [ -n "$symbolizer" ]; then RTSAN_OPTIONS="$RTSAN_OPTIONS:external_symbolizer_path=$symbolizer"; fi

# The offline rendering tests: blocks processed and rendered one after the
# other on the test's thread, with real schedules, chords and arpeggiators.
# RealtimeSanitizerDeathTest checks that those paths really are under the
# sanitizer.
log=$out/rtsan-check.log
status=0
./$out/tests/morvane_tests --gtest_filter='ProcessorBlock*:PlaybackEngine*:RealtimeSanitizer*' >"$log" 2>&1 || status=$?

# The allocation-counting binary's processBlock runs (many block sizes and
# sample rates, live input, arpeggiators). It replaces malloc and the lock
# functions with its own counting ones, which take precedence over the
# sanitizer's: there the sanitizer checks the other blocking calls (sleeps,
# file and socket calls, ...) while the binary counts allocations and locks.
if [ "$status" -eq 0 ] && [ -x $out/tests/morvane_realtime_tests ]; then
    ./$out/tests/morvane_realtime_tests --gtest_filter='RealtimeProcessBlock*:RealtimeMidiOutput*' >>"$log" 2>&1 || status=$?
fi
cat "$log"

# The death tests' own reports stay inside their child processes (gtest
# shows them only when a death test fails), so any report in the log fails.
if [ "$status" -ne 0 ] || grep -q "ERROR: RealtimeSanitizer" "$log"; then
    echo "rtsan-check: failed (exit $status)" >&2
    exit 1
fi
if ! grep -q "^\[  PASSED  \] [1-9]" "$log"; then
    echo "rtsan-check: no test ran" >&2
    exit 1
fi
echo "rtsan-check: no RealtimeSanitizer reports from the audio path"
