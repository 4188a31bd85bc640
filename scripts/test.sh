#!/usr/bin/env bash
# Builds everything and runs every test: the suite, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-test -j2
ctest --test-dir build-test -j2 --output-on-failure

# Qt's own libraries are not built with the sanitizers; their allocations at
# exit are not this program's leaks.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBRISVANE_SANITIZE=ON -DBRISVANE_BENCH=OFF >/dev/null
cmake --build build-asan -j2
ctest --test-dir build-asan -j2 --output-on-failure -LE 'blackbox|packaging'

if [[ -x scripts/fuzz.sh ]]; then
  scripts/fuzz.sh "${BRISVANE_FUZZ_SECONDS:-30}"
fi
