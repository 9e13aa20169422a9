#!/usr/bin/env bash
# Installs what building, running and testing Morvane needs on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build pkg-config git \
    juce-modules-source juce-tools \
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev \
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    xvfb xauth jackd2 x11-apps imagemagick xdotool \
    python3-mido abcmidi midicsv \
    jalv lilv-utils sordi lv2-dev ardour \
    clang-14 libclang-rt-14-dev llvm-14
# RealtimeSanitizer needs clang 20 or later: Debian 12 has clang 22 in
# bookworm-security.
$SUDO apt-get install -y --no-install-recommends clang-22 libclang-rt-22-dev
