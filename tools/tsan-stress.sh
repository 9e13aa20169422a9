#!/usr/bin/env bash
# Builds the test binary with ThreadSanitizer in build-tsan and runs the
# concurrency stress tests: an audio thread processing blocks while the
# message thread changes settings, schedules, ports and arpeggiators.
# Fails on any ThreadSanitizer report or failed test.
# Usage: tsan-stress.sh [seconds]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}

cmake -S . -B build-tsan -G Ninja -DMORVANE_TSAN=ON -DMORVANE_BUILD_PLUGINS=OFF \
    -DMORVANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
nice cmake --build build-tsan --target morvane_tests

log=build-tsan/tsan-stress.log
options="halt_on_error=1 second_deadlock_stack=1"
if [ -f tools/tsan.supp ]; then
    options="$options suppressions=$PWD/tools/tsan.supp"
fi

run() {
    MORVANE_STRESS_SECONDS=$seconds TSAN_OPTIONS="$options" "$@" \
        ./build-tsan/tests/morvane_tests --gtest_filter='ConcurrencyStress*' >"$log" 2>&1
}

status=0
run || status=$?

# Kernels with more mmap randomisation than this ThreadSanitizer knows about
# make it refuse to start; it runs fine with address randomisation off.
if [ "$status" -ne 0 ] && grep -q "unexpected memory mapping" "$log"; then
    status=0
    run setarch "$(uname -m)" -R || status=$?
fi

cat "$log"

if grep -q "WARNING: ThreadSanitizer" "$log"; then
    echo "tsan-stress: ThreadSanitizer reported a problem" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "tsan-stress: the stress test failed (exit $status)" >&2
    exit "$status"
fi
echo "tsan-stress: no ThreadSanitizer reports"
