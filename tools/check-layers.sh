#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own:
# core < engine < gui < app. Prints each wrong-way include with its line.
set -uo pipefail
src=${1:-"$(dirname "$0")/../src"}
status=0
check() { # layer, forbidden layers (regex)
    local layer=$1 forbidden=$2 hits
    hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($forbidden)/" "$src/$layer" \
        --include='*.h' --include='*.cpp' || true)
    if [ -n "$hits" ]; then
        echo "$layer includes a layer above it:"
        echo "$hits"
        status=1
    fi
}
check core 'engine|gui|app'
check engine 'gui|app'
check gui 'app'
[ $status -eq 0 ] && echo "layers ok: core < engine < gui < app"
exit $status
