#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# Builds Brisvane for the bundled local service and starts both, with a demo
# account. Closing the program (and every copy it restarts into) stops the service.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-demo
dispatch_port=31863 ns_port=31864 https_port=31443

# Before anything is installed or built: without a display there is nothing to show.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No graphical display found (DISPLAY is not set): run this from a desktop session, or under Xvfb with: xvfb-run -a scripts/demo.sh" >&2
  exit 1
fi

scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRISVANE_DISPATCH_HOST=127.0.0.1 -DBRISVANE_DISPATCH_PORT=$dispatch_port \
  -DBRISVANE_NEXUS_HOST=127.0.0.1:$https_port -DBRISVANE_CA_FILE="$root/localservice/certs/ca.pem" \
  -DBRISVANE_LOCALSERVICE=ON -DBRISVANE_TESTS=OFF -DBRISVANE_BENCH=OFF -DBRISVANE_FUZZ=OFF >/dev/null
cmake --build "$build" -j2 --target brisvane brisvane-localservice

app=$build/brisvane
service=$build/localservice/brisvane-localservice
# What an earlier run may have left behind.
pkill -f "^$service " 2>/dev/null || true
pkill -x -f "$app" 2>/dev/null || true

log=$(mktemp -t brisvane-demo-service.XXXXXX.log)
ready=$(mktemp -t brisvane-demo-ready.XXXXXX)
"$service" --dispatch-port $dispatch_port --ns-port $ns_port --https-port $https_port >"$ready" 2>"$log" &
service_pid=$!
cleanup() {
  kill "$service_pid" 2>/dev/null || true
  pkill -x -f "$app" 2>/dev/null || true
  rm -f "$ready"
}
trap cleanup EXIT INT TERM
for _ in $(seq 100); do grep -q READY "$ready" && break; sleep 0.1; done
grep -q READY "$ready" || { echo "The local service did not start; see $log" >&2; exit 1; }

cat <<TXT

  Brisvane is running against the bundled local service.
    E-mail address: demo@brisvane.test
    Password:       brisvane
  Close the window to stop both. (Service log: $log)

TXT
"$app" &
# The program restarts itself as a new process, so wait for every copy.
sleep 1
while pgrep -x -f "$app" >/dev/null; do sleep 1; done
