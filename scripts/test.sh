#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: the suite, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then under ThreadSanitizer
# with the receive fuzzer's corpus replayed, and a short fuzzing run.
# A compiler warning, a test without a timeout or area label, a test program
# that registers no tests, a test that is skipped or disabled, or a missing fuzz
# script fails the run (scripts/check-tests.py checks before and after ctest).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests
export QT_QPA_PLATFORM=offscreen

# Every suite is named on each configure, so a cached build directory that once
# had one turned off cannot quietly run fewer tests.
suites=(-DBRISVANE_TESTS=ON -DBRISVANE_LOCALSERVICE=ON -DBRISVANE_FUZZ=OFF -DBRISVANE_WERROR=ON)

check_and_run() { # build directory, extra ctest arguments
  local build=$1
  shift
  /usr/bin/python3 scripts/check-tests.py "$build"
  # ctest itself exits 0 for skipped and disabled tests; its JUnit file says
  # what became of each one. The output kept per test is GoogleTest's whole
  # report (its end names skipped and disabled tests), not the first 1 KiB.
  local results=$PWD/$build/test-results.xml status=0
  rm -f "$results"
  ctest --test-dir "$build" -j2 --output-on-failure --no-tests=error --output-junit "$results" \
    --test-output-size-passed 1048576 --test-output-size-failed 1048576 --test-output-truncation middle \
    "$@" || status=$?
  /usr/bin/python3 scripts/check-tests.py --results "$results" || status=1
  return "$status"
}

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo "${suites[@]}" \
  -DBRISVANE_BENCH=ON -DBRISVANE_SANITIZE=OFF -DBRISVANE_TSAN=OFF >/dev/null
cmake --build build-test -j2
check_and_run build-test

# Qt's own libraries are not built with the sanitizers; their allocations at
# exit are not this program's leaks.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug "${suites[@]}" \
  -DBRISVANE_BENCH=OFF -DBRISVANE_SANITIZE=ON -DBRISVANE_TSAN=OFF >/dev/null
cmake --build build-asan -j2
# The black-box and package tests run the same program unsanitized above.
check_and_run build-asan -LE 'blackbox|packaging'

# ThreadSanitizer in a build of its own (its shadow memory excludes
# AddressSanitizer's). Any report ends the test it comes from and fails it;
# the suppressions name only Qt's own code, whose locks and atomics
# ThreadSanitizer cannot see.
tsan_started=$SECONDS
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:exitcode=66:suppressions=$PWD/tests/tsan.supp"
# Qt's threads run GLib main contexts; GLib's slice allocator passes whole
# pages between threads under its own futex locks, which ThreadSanitizer
# cannot see. GLib's switch for memory checkers makes each slice a malloc.
export G_SLICE=always-malloc
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo "${suites[@]}" \
  -DBRISVANE_BENCH=OFF -DBRISVANE_SANITIZE=OFF -DBRISVANE_TSAN=ON >/dev/null
cmake --build build-tsan -j2
check_and_run build-tsan -LE 'blackbox|packaging'
echo "ThreadSanitizer stage: $((SECONDS - tsan_started)) s"

if [[ ! -x scripts/fuzz.sh ]]; then
  echo "scripts/fuzz.sh is missing or not executable" >&2
  exit 1
fi
BRISVANE_WERROR=ON scripts/fuzz.sh "${BRISVANE_FUZZ_SECONDS:-30}"
