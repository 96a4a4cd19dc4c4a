#!/usr/bin/env bash
# Measures the real program on a desktop of its own: copy-to-disk latency,
# bursts of copies, memory, and start-up with a 50 MB capture file. Prints
# one line per figure. Run: bash scripts/measure.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${GRABNOTE_MEASURING:-} ]]; then
    bash scripts/install-deps.sh
    bash scripts/build.sh >/dev/null
    GRABNOTE_MEASURING=1 exec bash scripts/with-desktop.sh bash "$0"
fi

build=$(pwd)/build
work=$(mktemp -d)
trap 'kill "$app" 2>/dev/null; rm -rf "$work"' EXIT

start() { # folder
    cp "$build/app/grabnote" "$1/"
    local t0; t0=$(date +%s%N)
    (cd "$1" && exec ./grabnote 2>/dev/null) &
    app=$!
    until xdotool search --all --pid "$app" --onlyvisible --name '^ Grabnote$' >/dev/null 2>&1; do
        sleep 0.02
    done
    echo "start-up to a shown window: $(( ($(date +%s%N) - t0) / 1000000 )) ms"
    sleep 1
}
memory() { # what
    echo "memory $1: $(awk '/VmRSS/ {print $2 / 1024 " MB"}' /proc/$app/status) (peak $(awk '/VmHWM/ {print $2 / 1024 " MB"}' /proc/$app/status))"
}
stop() {
    wmctrl -c ' Grabnote'
    wait "$app" || true
}

echo "== empty capture file"
mkdir "$work/empty"
start "$work/empty"
memory "idle"
"$build/tools/clipbench" latency "$work/empty/Grab_All.txt" 100
"$build/tools/clipbench" burst "$work/empty/Grab_All.txt" 200 5
stop

echo "== 50 MB capture file"
mkdir "$work/big"
{ yes "Une ligne de texte copiée, comme tant d'autres : 0123456789" || true; } |
    head -c 52428800 | sed 's/$/\r/' >"$work/big/Grab_All.txt"
chmod 600 "$work/big/Grab_All.txt"
start "$work/big"
memory "with a 50 MB pane"
"$build/tools/clipbench" latency "$work/big/Grab_All.txt" 100
"$build/tools/clipbench" burst "$work/big/Grab_All.txt" 200 5
memory "after the captures"
stop
