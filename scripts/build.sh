#!/usr/bin/env bash
# Fetches the text pane's component (once), then configures and builds
# Grabnote, its tests and benchmarks in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash third_party/fetch-scintilla.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
