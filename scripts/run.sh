#!/usr/bin/env bash
# Installs what is missing, builds and starts Grabnote. Its files
# (Grab_All.txt, Grabnote.ini) are kept beside the program, in build/app/.
#   --headless   run it on a hidden X server instead, save a screenshot of
#                its window to grabnote-screenshot.png, and stop.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the program is built; the tests and what they need come with the
# test command.
if [[ ${1:-} == --headless ]]; then
    bash scripts/install-deps.sh --headless
else
    bash scripts/install-deps.sh
fi
bash scripts/build.sh --program

if [[ ${1:-} == --headless ]]; then
    bash scripts/with-desktop.sh --no-printer bash -c '
        build/app/grabnote & app=$!
        for _ in $(seq 600); do
            xdotool search --onlyvisible --name "^ Grabnote$" >/dev/null 2>&1 && break
            sleep 0.1
        done
        if ! xdotool search --onlyvisible --name "^ Grabnote$" >/dev/null 2>&1; then
            echo "Grabnote showed no window within a minute." >&2
            kill $app; wait $app 2>/dev/null
            exit 1
        fi
        # Time for the first drawing of the window.
        sleep 1
        import -window root grabnote-screenshot.png
        kill $app; wait $app 2>/dev/null || true'
    echo "Screenshot saved: $(pwd)/grabnote-screenshot.png"
    exit 0
fi

if [[ -z ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
    echo "There is no display to show Grabnote on; to try it headless, run: bash scripts/run.sh --headless (it saves a screenshot of the window)." >&2
    exit 1
fi
exec build/app/grabnote
