#!/usr/bin/env bash
# Fetches the text pane's component (once), then configures and builds in
# build/:
#   scripts/build.sh             Grabnote, its tests, tools and benchmarks
#   scripts/build.sh --program   Grabnote alone
set -euo pipefail
cd "$(dirname "$0")/.."
bash third_party/fetch-scintilla.sh
tests=ON
[[ ${1:-} == --program ]] && tests=OFF
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRABNOTE_TESTS=$tests >/dev/null
cmake --build build
