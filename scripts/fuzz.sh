#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60)
# on a scratch copy of the seed corpus. Exits non-zero if any target finds a crash
# or an input that runs longer than BRISVANE_FUZZ_INPUT_TIMEOUT seconds (default 10).
# BRISVANE_WERROR=ON makes a compiler warning fail the build.
set -uo pipefail
SECONDS_PER_TARGET=${1:-60}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build-fuzz
TARGETS=(fuzz-receive fuzz-passport fuzz-md5)

# A single input that takes longer than this is reported as a hang.
INPUT_TIMEOUT=${BRISVANE_FUZZ_INPUT_TIMEOUT:-10}

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRISVANE_FUZZ=ON -DBRISVANE_TESTS=OFF -DBRISVANE_BENCH=OFF -DBRISVANE_LOCALSERVICE=OFF \
  -DBRISVANE_SANITIZE=OFF -DBRISVANE_TSAN=OFF -DBRISVANE_WERROR="${BRISVANE_WERROR:-OFF}" >/dev/null || exit 2
cmake --build "$BUILD" -j2 --target "${TARGETS[@]}" || exit 2

WORK=$BUILD/fuzz-run
rm -rf "$WORK"
mkdir -p "$WORK"
export QT_QPA_PLATFORM=offscreen
status=0
declare -A EXECS RESULT
for t in "${TARGETS[@]}"; do
  mkdir -p "$WORK/$t/corpus" "$WORK/$t/artifacts"
  cp -r "$ROOT/fuzz/corpus/$t/." "$WORK/$t/corpus/"
  echo "== $t: ${SECONDS_PER_TARGET}s"
  # Leak checking is off: Qt keeps process-wide caches that LeakSanitizer reports.
  ASAN_OPTIONS=detect_leaks=0 "$BUILD/fuzz/$t" -max_total_time="$SECONDS_PER_TARGET" -timeout="$INPUT_TIMEOUT" -detect_leaks=0 -print_final_stats=1 \
    -rss_limit_mb=4096 -max_len=65536 -artifact_prefix="$WORK/$t/artifacts/" "$WORK/$t/corpus" \
    >"$WORK/$t/log" 2>&1
  rc=$?
  EXECS[$t]=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$WORK/$t/log" | tail -1 | grep -o '[0-9]*$')
  if [ $rc -ne 0 ]; then
    status=1
    RESULT[$t]="FINDING (rc $rc): $(ls "$WORK/$t/artifacts" | head -3 | tr '\n' ' ')"
    grep -m1 -B2 -A25 'ERROR\|runtime error\|fuzz-[a-z0-9]*:' "$WORK/$t/log" | head -40
  else
    RESULT[$t]=ok
  fi
done
echo
echo "| target | executions | result |"
echo "|---|---|---|"
for t in "${TARGETS[@]}"; do
  echo "| $t | ${EXECS[$t]:-?} | ${RESULT[$t]} |"
done
echo "(logs and artifacts under $WORK)"
exit $status
