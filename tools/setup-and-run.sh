#!/usr/bin/env bash
# Installs the packages, builds Morvane and starts the standalone app. Without
# a display it says so and starts the app under a virtual display with a JACK
# dummy server instead, for a few seconds, and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target Morvane_Standalone
app=build/Morvane_artefacts/RelWithDebInfo/Standalone/Morvane
if [ -n "${DISPLAY:-}" ]; then
    exec "$app"
fi
echo "No display found: running Morvane under Xvfb with a JACK dummy server for 10 seconds."
./tools/smoke-standalone.sh 10 build/morvane-screenshot.png
