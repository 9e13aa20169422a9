#!/usr/bin/env bash
# Installs the packages, builds Morvane and its tests, and runs every test:
# CTest on the normal build, then the ThreadSanitizer stress test, the tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, the RealtimeSanitizer
# check of the audio path and every fuzz target for FUZZ_SECONDS (default 60)
# each. Prints how long each step took.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${FUZZ_SECONDS:-60}

steps=()
step() { # name command...
    local name=$1 t0=$SECONDS
    shift
    echo "=== $name"
    "$@"
    steps+=("$(printf '%-34s %4d s' "$name" $((SECONDS - t0)))")
}

step "install packages" ./tools/install-deps.sh
step "configure and build" sh -c 'cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build'
step "ctest" ctest --test-dir build --output-on-failure -j2 -E '^HostCheck'
# Speed figures beside their goals and peers: printed, never failing the run
# (shared machines are noisy).
step "bench table (printed only)" sh -c './tools/bench-table.sh build || echo "bench table: not run"'
step "host checks (jalv, Ardour, standalone on JACK)" ctest --test-dir build -R '^HostCheck' -V
step "Windows cross-build" ./tools/build-windows.sh
step "Windows build under Wine" ./tools/windows-wine-check.sh
step "ThreadSanitizer stress" ./tools/tsan-stress.sh
step "ASan + UBSan build and tests" ./tools/asan-tests.sh
step "RealtimeSanitizer check" ./tools/rtsan-check.sh
step "fuzz targets, ${fuzz_seconds} s each" ./fuzz/run.sh "$fuzz_seconds"

echo "=== times"
printf '%s\n' "${steps[@]}"
echo "total                              $SECONDS s"
