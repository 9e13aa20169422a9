#!/usr/bin/env bash
# Installs the packages, builds Morvane and starts the standalone app. Without
# a display it says so, converts the example score with the `morvane` tool and
# lists the clips it gives, then starts the app under a virtual display with a
# JACK dummy server for a few seconds and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target Morvane_Standalone morvane
app=build/Morvane_artefacts/RelWithDebInfo/Standalone/Morvane
if [ -n "${DISPLAY:-}" ]; then
    exec "$app"
fi
echo "No display found: converting the example score with the command-line tool."
build/morvane convert examples/example-score.txt -o build/example.mid
build/morvane inspect build/example.mid
echo "Running Morvane under Xvfb with a JACK dummy server for 10 seconds."
./tools/smoke-standalone.sh 10 build/morvane-screenshot.png
