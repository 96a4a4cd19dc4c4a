#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests and
# the end-to-end tests on a desktop of their own (Xvfb, openbox, trayer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
cd build
bash ../scripts/with-desktop.sh ctest --output-on-failure --timeout 600
