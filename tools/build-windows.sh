#!/usr/bin/env bash
# Cross-builds Morvane for 64-bit Windows with Debian's MinGW-w64 into
# build-windows/: the CLI (build-windows/morvane.exe), the Standalone app, the
# VST3 plug-in, the core test binary (tests/morvane_core_tests.exe) and
# build-windows/Morvane-windows.zip. libpng, libjpeg and GoogleTest are
# cross-built once from Debian's source packages into build-windows-deps/.
# Installs the packages it needs (Debian 12). Leaves build/ alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build-windows-deps
prefix=$deps/prefix
out=$root/build-windows
jobs=${JOBS:-2}
toolchain=$root/cmake/mingw-w64.cmake
export MORVANE_WINDOWS_DEPS=$prefix

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

timed() { # name command...: runs a sub-step and prints its time
    local name=$1 t0=$SECONDS
    shift
    echo "--- $name"
    "$@"
    echo "--- $name: $((SECONDS - t0)) s"
}

packages=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
    wine wine64 dpkg-dev googletest juce-modules-source juce-tools cmake ninja-build
    xvfb xauth imagemagick zip)

install_packages() {
    if dpkg -s "${packages[@]}" > /dev/null 2>&1 && apt-get source --print-uris libpng1.6 > /dev/null 2>&1; then
        echo "packages present"
        return
    fi
    # `apt-get source` needs deb-src lines for the archive the binaries come from.
    local src=/etc/apt/sources.list.d/debian-src.sources
    if [ ! -e $src ] && [ -e /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee $src > /dev/null
    elif [ ! -e $src ] && [ -e /etc/apt/sources.list ]; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $SUDO tee /etc/apt/sources.list.d/debian-src.list > /dev/null
    fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get -o DPkg::Lock::Timeout=600 update
    $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${packages[@]}"
}

# A static library from a Debian source package, built with the toolchain.
cross_cmake() { # source dir, build dir, cmake options...
    local s=$1 b=$2
    shift 2
    cmake -S "$s" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" "$@" > "$b.log"
    cmake --build "$b" -j"$jobs" >> "$b.log"
    cmake --install "$b" >> "$b.log"
}

# The newest source version the mirror still serves (an index can name a
# security update whose files are gone).
fetch_source() { # package
    local v
    for v in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -rV); do
        apt-get source --download-only "$1=$v" > /dev/null 2>&1 && return
        rm -f "${1}_"*
    done
    echo "cannot fetch the source of $1" >&2
    return 1
}

build_deps() {
    if [ -e "$prefix/.complete" ]; then
        echo "cached in $prefix"
        return
    fi
    rm -rf "$deps"
    mkdir -p "$deps/src" "$prefix"
    (cd "$deps/src" && fetch_source libjpeg-turbo && fetch_source libpng1.6 &&
        for d in *.dsc; do dpkg-source --no-check -x "$d" > /dev/null; done)

    local jpeg png
    jpeg=$(find "$deps/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*')
    png=$(find "$deps/src" -maxdepth 1 -type d -name 'libpng1.6-*')

    cross_cmake "$jpeg" "$deps/jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    # JUCE defines JPEG_INTERNALS, which needs jpegint.h. It also includes
    # jpeglib.h inside a namespace after <windows.h>, where this jconfig.h
    # would skip its `boolean` typedef: declare it unconditionally.
    cp "$jpeg/jpegint.h" "$prefix/include/"
    sed -i 's|^#ifndef __RPCNDR_H__.*$|#if 1 /* always: JUCE includes this in a namespace of its own */|' \
        "$prefix/include/jconfig.h"
    ! grep -q __RPCNDR_H__ "$prefix/include/jconfig.h"

    cross_cmake "$png" "$deps/png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_ROOT=/usr/x86_64-w64-mingw32

    cross_cmake /usr/src/googletest "$deps/googletest" -DBUILD_GMOCK=OFF -Dgtest_force_shared_crt=ON

    touch "$prefix/.complete"
}

build_morvane() {
    local launcher=()
    if command -v ccache > /dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 -DMORVANE_BUILD_BENCH=OFF "${launcher[@]}"
    nice cmake --build "$out" -j"$jobs" --target morvane Morvane_Standalone Morvane_VST3 morvane_core_tests
}

# Windows file names ignore case, so Morvane.exe and morvane.exe go into
# folders of their own.
make_zip() {
    local stage=$out/zip/Morvane art=$out/Morvane_artefacts/Release
    rm -rf "$out/zip" "$out/Morvane-windows.zip"
    mkdir -p "$stage/App" "$stage/CLI"
    cp -r "$art/VST3/Morvane.vst3" "$stage/"
    cp "$art/Standalone/Morvane.exe" "$stage/App/"
    cp "$out/morvane.exe" "$stage/CLI/"
    sed 's/$/\r/' "$root/docs/windows/README.txt" > "$stage/README.txt"
    (cd "$out/zip" && zip -qr "$out/Morvane-windows.zip" Morvane)
    unzip -l "$out/Morvane-windows.zip"
}

timed "packages" install_packages
timed "libjpeg, libpng, GoogleTest for MinGW" build_deps
timed "cross-build" build_morvane
timed "zip" make_zip
