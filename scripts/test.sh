#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests and
# the end-to-end tests on a desktop of their own (Xvfb, openbox, trayer).
# Then a second build, with clang and AddressSanitizer and
# UndefinedBehaviorSanitizer (build-sanitize/), runs each fuzzer once over
# its inputs of fuzz/corpus/ and runs the unit tests again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
bash scripts/build.sh
(cd build && bash ../scripts/with-desktop.sh ctest --output-on-failure --timeout 600)

echo "Build with sanitizers (build-sanitize/)"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DGRABNOTE_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-sanitize
export UBSAN_OPTIONS=print_stacktrace=1
for corpus in fuzz/corpus/*/; do
    fuzzer=build-sanitize/fuzz/fuzz_$(basename "$corpus")
    # -runs=0: every input of the folder runs once, nothing new is tried.
    if ! log=$("$fuzzer" -runs=0 -artifact_prefix=build-sanitize/ "$corpus" 2>&1); then
        echo "$log"
        echo "$fuzzer failed on an input of $corpus"
        exit 1
    fi
    echo "$fuzzer: $(find "$corpus" -type f | wc -l) inputs of $corpus passed"
done
cd build-sanitize
QT_QPA_PLATFORM=offscreen ctest -L unit --output-on-failure --timeout 600
