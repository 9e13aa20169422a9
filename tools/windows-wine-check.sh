#!/usr/bin/env bash
# Checks the Windows build (tools/build-windows.sh) under Wine against the
# Linux build (build/): the artefacts import only Windows system DLLs; the
# CLI gives byte-for-byte the Linux CLI's MIDI files, text and exit codes on
# the examples, the test scores and the test MIDI files; the CLI platform
# check; the core test binary; and the standalone on a virtual display, with
# a screenshot in docs/screenshots/windows-standalone-wine.png.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
win=$root/build-windows
linux_cli=${LINUX_CLI:-$root/build/morvane}
work=$win/wine-check
wine=/usr/lib/wine/wine64 # not on PATH in Debian 12
export WINEPREFIX=$win/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY
failures=0
ok() { echo "ok: $1"; }
bad() { echo "FAIL: $1"; failures=$((failures + 1)); }

for f in "$linux_cli" "$win/morvane.exe" "$win/tests/morvane_core_tests.exe"; do
    [ -f "$f" ] || { echo "missing $f: build Linux (build/) and Windows (tools/build-windows.sh) first"; exit 1; }
done

t0=$SECONDS
"$wine" wineboot --init > /dev/null 2>&1
echo "--- Wine prefix ready: $((SECONDS - t0)) s"

# Static linking: nothing beside the programs but Windows' own DLLs.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|shlwapi|version|winmm|imm32|ws2_32|wsock32|wininet|rpcrt4|msvcrt|dwmapi|opengl32|uxtheme|crypt32|setupapi|winhttp|iphlpapi|dxgi|d2d1|dwrite|d3d11|avrt|mfplat|mf|mfreadwrite|mfuuid|propsys|api-ms-win-.*)\.dll$'
for f in "$win/morvane.exe" "$win/tests/morvane_core_tests.exe" "$win"/Morvane_artefacts/Release/Standalone/Morvane.exe \
    "$win"/Morvane_artefacts/Release/VST3/Morvane.vst3/Contents/x86_64-win/Morvane.vst3; do
    others=$(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | grep -Ev "$system_dlls")
    if [ -z "$others" ]; then ok "${f#"$root"/} imports only Windows system DLLs"; else bad "${f#"$root"/} imports $others"; fi
done

# The same command on both builds, run in $work with paths relative to it:
# exit code, standard output and standard error (CR LF made LF: Windows
# writes text lines with CR LF) must be equal. "@OUT" in an argument stands
# for the side's output folder; $input, when set, is standard input.
rm -rf "$work" && mkdir -p "$work/linux" "$work/windows" "$work/in"
input=
compare() { # label, command arguments...
    local label=$1 side part
    shift
    for side in linux windows; do
        local args=("${@//@OUT/$side}") cmd=("$linux_cli")
        [ $side = windows ] && cmd=("$wine" "$win/morvane.exe")
        (cd "$work" && "${cmd[@]}" "${args[@]}" < "${input:-/dev/null}" > $side.out 2> $side.err)
        echo $? > "$work/$side.code"
        tr -d '\r' < "$work/$side.out" > "$work/$side.out.lf"
        tr -d '\r' < "$work/$side.err" > "$work/$side.err.lf"
    done
    for part in code out.lf err.lf; do
        if ! cmp -s "$work/linux.$part" "$work/windows.$part"; then
            bad "$label: ${part%.lf} differs"
            diff "$work/linux.$part" "$work/windows.$part" | head -5
            return
        fi
    done
    ok "$label (exit $(cat "$work/linux.code"), $(wc -l < "$work/linux.out.lf") lines out)"
}

t0=$SECONDS
cp "$root"/examples/*.txt "$root"/fuzz/corpus/score/* "$root"/fuzz/corpus/midi/*.mid "$work/in/"
for s in "$work"/in/*.txt; do
    n=$(basename "$s" .txt)
    compare "convert $n.txt" convert "in/$n.txt" -o "@OUT/$n.mid"
    if [ -f "$work/linux/$n.mid" ] || [ -f "$work/windows/$n.mid" ]; then
        if cmp "$work/linux/$n.mid" "$work/windows/$n.mid"; then
            ok "  $n.mid is byte-for-byte the same"
        else
            bad "  $n.mid differs"
        fi
    fi
done
cp "$work"/linux/*.mid "$work/in/"
for m in "$work"/in/*.mid; do
    n=$(basename "$m")
    compare "inspect $n" inspect "in/$n"
    input=$m compare "inspect - < $n" inspect -
done
compare "--help" --help
compare "no arguments"
compare "unknown command" frobnicate
echo "--- CLI comparisons: $((SECONDS - t0)) s"

t0=$SECONDS
if ./tools/cli-platform-check.sh "$work/platform" "$wine" "$win/morvane.exe"; then ok "CLI platform check under Wine"; else bad "CLI platform check under Wine"; fi
echo "--- CLI platform check: $((SECONDS - t0)) s"

t0=$SECONDS
if (cd "$win/tests" && "$wine" morvane_core_tests.exe --gtest_brief=1); then ok "core tests under Wine"; else bad "core tests under Wine"; fi
echo "--- core tests: $((SECONDS - t0)) s"

# The standalone on a virtual display: started, left to draw, photographed.
t0=$SECONDS
shot=$root/docs/screenshots/windows-standalone-wine.png
display=:$((90 + RANDOM % 100))
Xvfb $display -screen 0 1400x900x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
sleep 2
DISPLAY=$display "$wine" "$win/Morvane_artefacts/Release/Standalone/Morvane.exe" > "$work/standalone.log" 2>&1 &
app=$!
for _ in $(seq 1 30); do
    sleep 2
    kill -0 $app 2> /dev/null || break
    # Done once something besides the black root window is drawn.
    colours=$(DISPLAY=$display import -window root -format '%k' info: 2> /dev/null || echo 0)
    # Wine may still move the window for a moment after its first paint.
    [ "${colours:-0}" -gt 20 ] && sleep 8 && break
done
# A crash leaves Wine's "serious problem" box on screen: not a running app.
if kill -0 $app 2> /dev/null && ! grep -q "Unhandled" "$work/standalone.log" \
    && DISPLAY=$display import -window root "$shot"; then
    ok "standalone runs under Wine; screenshot in ${shot#"$root"/}"
else
    bad "standalone under Wine (log: $work/standalone.log)"
fi
kill $app 2> /dev/null
"$wine"server -k 2> /dev/null
kill $xvfb 2> /dev/null
echo "--- standalone: $((SECONDS - t0)) s"

[ $failures -eq 0 ] && echo "Windows build under Wine: all checks passed" || echo "Windows build under Wine: $failures failed"
exit $((failures > 0))
