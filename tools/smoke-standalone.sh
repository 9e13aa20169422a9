#!/usr/bin/env bash
# Starts the standalone app under Xvfb with a JACK dummy server, takes a
# screenshot and says whether the app has its JACK ports. Never hangs: each
# outside tool has a hard time limit.
# Usage: smoke-standalone.sh [seconds] [screenshot.png]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shot=${2:-build/morvane-screenshot.png}
app=build/Morvane_artefacts/RelWithDebInfo/Standalone/Morvane
home=$(mktemp -d)
export HOME=$home

# A JACK server and a display of our own, so that nothing else running is touched.
server=morvane-smoke-$$
display=:${DISPLAY_NUMBER:-97}
export JACK_DEFAULT_SERVER=$server
jackd -n "$server" -d dummy -r 48000 -p 512 >"$home/jackd.log" 2>&1 &
jack=$!
Xvfb "$display" -screen 0 1280x800x24 >"$home/xvfb.log" 2>&1 &
xvfb=$!
sleep 2
DISPLAY=$display "$app" >"$home/app.log" 2>&1 &
app_pid=$!
sleep 4

# Whether the app has its JACK ports, without a debugger: attaching one on a
# loaded machine once took long enough to hang here. Every outside tool runs
# under a hard time limit.
if command -v jack_lsp >/dev/null; then
    ports=$(timeout -k 1 3 jack_lsp 2>/dev/null | grep -ci morvane || true)
    echo "JACK ports of the app: ${ports:-0}"
fi

timeout -k 1 10 sh -c "DISPLAY=$display xwd -root -silent | convert xwd:- '$shot'" && echo "screenshot: $shot"
sleep "$((seconds > 6 ? seconds - 6 : 0))"
alive=no
kill -0 "$app_pid" 2>/dev/null && alive=yes
kill "$app_pid" 2>/dev/null
# An app that does not quit on TERM is killed after three seconds.
timeout 3 tail --pid="$app_pid" -f /dev/null 2>/dev/null || kill -9 "$app_pid" 2>/dev/null
kill "$xvfb" "$jack" 2>/dev/null
wait "$app_pid" "$xvfb" "$jack" 2>/dev/null
echo "app still running at the end: $alive"
[ "$alive" = yes ]
